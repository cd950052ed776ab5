#pragma once

#include <string>
#include <vector>

#include "cli/Cli.h"

namespace skn::cli {

// What create takes besides the common options.
struct CreateOptions : Options {
    bool force = false;
    std::vector<std::string> filesFrom;  // -T
    bool null = false;                   // -0
};

// "create [--force] [-T FILE] [-0] PACKAGE [FILE...]": a new package holding the FILEs.
Command CreateCommand();

}  // namespace skn::cli
