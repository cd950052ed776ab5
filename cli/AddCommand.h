#pragma once

#include <string>
#include <vector>

#include "cli/Cli.h"

namespace skn::cli {

// What add takes besides the common options.
struct AddOptions : Options {
    bool replace = false;
    std::vector<std::string> filesFrom;  // -T
    bool null = false;                   // -0
};

// "add [--replace] [-T FILE] [-0] PACKAGE [FILE...]": inserts the FILEs, then saves.
Command AddCommand();

}  // namespace skn::cli
