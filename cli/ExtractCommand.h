#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace skn::cli {

// What extract takes besides the common options (ExtractOptions is the package library's).
struct ExtractCommandOptions : Options {
    bool noClobber = false;                // -n
    bool index = false;                    // -i
    std::optional<std::string> directory;  // -C
    bool toStdout = false;                 // -p
    bool sync = false;
    std::vector<std::string> exclude;
};

// "extract [-n] [-i] [-C DIR] [-p] [--sync] [--exclude PATTERN] PACKAGE [NAME...]": writes
// the entries into files, or their data to standard output.
Command ExtractCommand();

}  // namespace skn::cli
