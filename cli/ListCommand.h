#pragma once

#include <string>
#include <vector>

#include "cli/Cli.h"

namespace skn::cli {

// What list takes besides the common options.
struct ListOptions : Options {
    bool details = false;  // -l
    bool json = false;
    std::vector<std::string> exclude;
};

// "list [-l] [--json] [--exclude PATTERN] PACKAGE [NAME...]": the entries' names, or with -l
// their index and sizes too, or one JSON document.
Command ListCommand();

}  // namespace skn::cli
