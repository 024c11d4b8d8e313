// BLOCKLIB, the host command that browses a block library and inserts one of its members as a
// block reference: BROWSE, the library's path, the member, the insertion point, the scale and
// the rotation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host_commands.h"

namespace hostsim {

std::unique_ptr<HostCommand> NewBlockLibCommand(HostContext& c, const std::string& name);

// Where a library path is found: in the working directory, then in each of dirs in turn, as
// PATH and then as PATH.dxl. A path that is absolute or climbs with ".." is taken only when
// outside_allowed (the user typed it), and then only as it stands. Empty, with *problem saying
// why, when it is found nowhere.
std::string LocateBlockLibrary(const std::string& path, const std::vector<std::string>& dirs,
                               bool outside_allowed, std::string* problem);

}  // namespace hostsim
