// The page of hostsim serve (hostsim/web/), embedded at build time by embed.cmake.
#pragma once

namespace hostsim {

extern const char kIndexHtml[];
extern const char kAppJs[];
extern const char kStyleCss[];

}  // namespace hostsim
