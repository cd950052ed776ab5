#include "cli/CheckCommand.h"

#include "core/Paths.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "cli/CommandHelpers.h"
#include "cli/Json.h"
#include "core/Package.h"
#include "core/PackageIo.h"

namespace skn::cli {

namespace {

ExitStatus Check(const CheckOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& path = options.operands[0];
    // The entries are read a few at a time, so memory follows the largest, not the package.
    SkinPackage package;
    const std::unique_ptr<EntryReader> reader = OpenInputReader(options, path, package, err);
    if (!reader) return kExitFailure;
    // Each finding is written as it is found: a text can hold millions of them.
    bool anyError = false;
    const std::string name = InputName(path);
    Status read;
    if (options.json) {
        // One object on one line, as list and info print theirs.
        JsonWriter json(out);
        json.BeginObject();
        json.Key("findings");
        json.BeginArray();
        read = CheckPackage(package, *reader, [&](Finding&& finding) {
            anyError = anyError || finding.severity == Severity::Error;
            WriteFindingJson(json, finding);
        });
        json.EndArray();
        json.EndObject();
        out << "\n";
    } else {
        read = CheckPackage(package, *reader, [&](Finding&& finding) {
            anyError = anyError || finding.severity == Severity::Error;
            out << FindingLine(name, finding) << "\n";
        });
    }
    if (!read) {
        // The file changed under the check: what was found before stands, but not as an answer.
        ReportFailure(err, name, read);
        return kExitFailure;
    }
    return anyError ? kExitFailure : kExitSuccess;
}

}  // namespace

std::string FindingLine(const std::string& package, const Finding& finding) {
    // Names and texts from the package, escaped as list escapes them, so that none can steer
    // the terminal.
    std::string line = package + ": " + EscapedForLine(finding.entryName);
    if (finding.line) line += ":" + std::to_string(*finding.line);
    line +=
        std::string(": ") + SeverityName(finding.severity) + ": " + EscapedForLine(finding.message);
    if (finding.suggestion) line += " (did you mean " + Quoted(*finding.suggestion) + "?)";
    return line;
}

std::string FindingsJson(const std::vector<Finding>& findings) {
    std::ostringstream text;
    JsonWriter json(text);
    json.BeginObject();
    json.Key("findings");
    json.BeginArray();
    for (const Finding& f : findings) WriteFindingJson(json, f);
    json.EndArray();
    json.EndObject();
    text << "\n";
    return text.str();
}

void WriteFindingJson(JsonWriter& json, const Finding& f) {
    json.BeginObject();
    json.Key("severity");
    json.String(SeverityName(f.severity));
    json.Key("entry");
    json.Number(f.entryIndex + 1);
    json.Key("name");
    json.String(f.entryName);
    json.Key("line");
    if (f.line) {
        json.Number(*f.line);
    } else {
        json.Null();
    }
    json.Key("message");
    json.String(f.message);
    json.Key("suggestion");
    if (f.suggestion) {
        json.String(*f.suggestion);
    } else {
        json.Null();
    }
    json.EndObject();
}

Command CheckCommand() {
    return Define<CheckOptions>(
        {.name = "check",
         .options = {JsonOption(&CheckOptions::json)},
         .operands = "PACKAGE",
         .leastOperands = 1,
         .mostOperands = 1,
         .summary = "reports references to missing entries, unused pictures, clashing names "
                    "and entries that do not decode, one line each; exit 1 when one is an "
                    "error",
         .run = Check});
}

}  // namespace skn::cli
