#include "cli/CheckCommand.h"

#include "core/Paths.h"

#include <algorithm>
#include <cstdio>

#include "cli/CommandHelpers.h"
#include "core/Package.h"
#include "core/PackageIo.h"

namespace skn::cli {

namespace {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

int Check(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string& path = options.operands[0];
    SkinPackage package;
    if (!LoadInputPackage(options, path, package, err)) return kExitFailure;
    const std::vector<Finding> findings = CheckPackage(package);
    if (options.Has("--json")) {
        out << FindingsJson(findings);
    } else {
        for (const Finding& finding : findings) {
            out << FindingLine(InputName(path), finding) << "\n";
        }
    }
    const bool anyError = std::any_of(findings.begin(), findings.end(), [](const Finding& f) {
        return f.severity == Severity::Error;
    });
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
    if (findings.empty()) return "[]\n";
    std::string json = "[\n";
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = findings[i];
        json += std::string("  {\"severity\": \"") + SeverityName(f.severity) +
                "\", \"entry\": " + std::to_string(f.entryIndex + 1) +
                ", \"name\": " + JsonString(f.entryName) +
                ", \"line\": " + (f.line ? std::to_string(*f.line) : "null") +
                ", \"message\": " + JsonString(f.message) +
                ", \"suggestion\": " + (f.suggestion ? JsonString(*f.suggestion) : "null") + "}";
        json += i + 1 < findings.size() ? ",\n" : "\n";
    }
    return json + "]\n";
}

Command CheckCommand() {
    return {.name = "check",
            .options = {{0, "json", "", "prints one JSON array of the findings"}},
            .operands = "PACKAGE",
            .leastOperands = 1,
            .mostOperands = 1,
            .summary =
                "reports references to missing entries, unused pictures, clashing names "
                "and entries that do not decode, one line each; exit 1 when one is an "
                "error",
            .run = Check};
}

}  // namespace skn::cli
