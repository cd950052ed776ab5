#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "cli/Cli.h"

namespace skn::cli {

// Lists how the second package differs from the first, one line each (see DiffPackages):
//   id: "FIRST" / "SECOND"
//   only in PACKAGE: NAME
//   differs: NAME: SIZE1 / SIZE2 bytes[, W1 x H1 / W2 x H2[, N pixels differ]]
//   order: the entries that both hold stand in another order
// Names as the line output shows them (C-style escapes). Returns 0 when the packages hold
// the same ID and entries, 1 when they differ, kExitTrouble (exit 2) after a message when
// one cannot be read. One of the two may be "-", the package on `in` (standard input).
struct DiffOptions {
    // After each text entry whose data differ (IsTextEntry on both sides, neither damaged):
    // "--- PACKAGE1:NAME", "+++ PACKAGE2:NAME" and the hunks of a unified diff of its lines,
    // as the text editor shows them (the code page decoded as UTF-8), three lines of context.
    bool unified = false;
    // Instead of the lines, one JSON document on one line: {"same": bool, "differences":
    // [{"kind": "id"|"onlyInFirst"|"onlyInSecond"|"data"|"order", ...}]}, the keys of each
    // named after PackageDifference's fields, indexes from 1.
    bool json = false;
};

ExitStatus DiffPackageFiles(const std::string& first, const std::string& second, std::ostream& out,
                            std::ostream& err, std::istream* in = nullptr,
                            const DiffOptions& options = {});

// What diff takes besides the common options.
struct DiffCommandOptions : Options {
    bool unified = false;  // -u
    bool json = false;
};

// "diff [-u] [--json] PACKAGE1 PACKAGE2", running DiffPackageFiles.
Command DiffCommand();

}  // namespace skn::cli
