#pragma once

#include <string>
#include <vector>

#include "cli/Cli.h"

namespace skn::cli {

// What remove takes besides the common options.
struct RemoveOptions : Options {
    bool index = false;  // -i
    std::vector<std::string> exclude;
};

// "remove [-i] [--exclude PATTERN] PACKAGE NAME...": removes the entries, then saves.
Command RemoveCommand();

}  // namespace skn::cli
