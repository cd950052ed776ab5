#pragma once

#include <string>
#include <vector>

#include "cli/Cli.h"

namespace skn::cli {

// What info takes besides the common options.
struct InfoOptions : Options {
    bool json = false;
};

// "info [--json] PACKAGE": the ID, entry count, directory size, file size and damaged
// entries.
Command InfoCommand();

}  // namespace skn::cli
