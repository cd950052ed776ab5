#pragma once

#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/Json.h"
#include "document/Checker.h"

namespace skn::cli {

// What check takes besides the common options.
struct CheckOptions : Options {
    bool json = false;
};

// "check [--json] PACKAGE": runs CheckPackage and prints every finding to the output, in its
// order. Without --json each is one line, "PACKAGE: ENTRY[:LINE]: error|warning: message",
// followed by ` (did you mean "NAME"?)` when it has a suggestion. With --json the findings
// are one JSON document (see FindingsJson). Exit 1 when a finding is an error or the package
// cannot be loaded (reported on the error stream), otherwise 0; 2 for wrong usage.
Command CheckCommand();

// One finding as a line of text, without the line break.
std::string FindingLine(const std::string& package, const Finding& finding);

// The findings as one JSON document on one line, as list and info print theirs, ending in a
// line break: an object whose key "findings" holds an array of objects with "severity"
// ("error" or "warning"), "entry" (1-based index), "name" (the character view), "line"
// (1-based, or null), "message", and "suggestion" (a name, or null).
std::string FindingsJson(const std::vector<Finding>& findings);

// One finding as an object of FindingsJson's array, written by `json`.
void WriteFindingJson(JsonWriter& json, const Finding& finding);

}  // namespace skn::cli
