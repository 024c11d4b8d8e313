// hostsim serve: the browser host. The server answers the page; each session's plug-ins run in
// a child process (hostsim started again with kServeChildArgument) that speaks to it over a pipe.
#pragma once

namespace hostsim {

// hostsim serve [options] PLUGIN.so...; argv[0] is "serve".
int ServeMain(int argc, char** argv);

// The child of a session: argv[0] is kServeChildArgument; it is not for users.
inline constexpr char kServeChildArgument[] = "--serve-session-child";
int ServeChildMain(int argc, char** argv);

}  // namespace hostsim
