#include "cli/CheckCommand.h"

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

int Check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options;
    if (!ParseArgs(args, {"--json"}, {}, 1, 1, options, err)) return kExitUsage;
    const std::string& path = options.operands[0];
    SkinPackage package;
    if (const Status loaded = LoadPackage(path, package); !loaded) {
        ReportFailure(err, path, loaded);
        return kExitFailure;
    }
    const std::vector<Finding> findings = CheckPackage(package);
    if (options.flags.contains("--json")) {
        out << FindingsJson(findings);
    } else {
        for (const Finding& finding : findings) out << FindingLine(path, finding) << "\n";
    }
    const bool anyError = std::any_of(findings.begin(), findings.end(), [](const Finding& f) {
        return f.severity == Severity::Error;
    });
    return anyError ? kExitFailure : kExitSuccess;
}

}  // namespace

std::string FindingLine(const std::string& package, const Finding& finding) {
    std::string line = package + ": " + finding.entryName;
    if (finding.line) line += ":" + std::to_string(*finding.line);
    line += std::string(": ") + SeverityName(finding.severity) + ": " + finding.message;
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
    return {"check", "[--json] PACKAGE",
            "reports references to missing entries, unused pictures, clashing names and "
            "entries that do not decode, one line each (--json: one JSON array); exit 1 when "
            "one is an error",
            Check};
}

}  // namespace skn::cli
