#include "cli/CommandHelpers.h"

#include "cli/Cli.h"
#include "core/CodePage.h"

namespace skn::cli {

bool ParseOptions(const std::vector<std::string>& args, const std::set<std::string>& flags,
                  const std::set<std::string>& valued, Options& parsed, std::ostream& err) {
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') break;
        if (flags.contains(arg)) {
            parsed.flags.insert(arg);
        } else if (valued.contains(arg)) {
            if (i + 1 == args.size()) {
                UsageError(err, "option " + arg + " needs a value");
                return false;
            }
            parsed.values[arg] = args[++i];
        } else {
            UsageError(err, "unknown option \"" + arg + "\"");
            return false;
        }
    }
    parsed.operands.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return true;
}

bool ParseArgs(const std::vector<std::string>& args, const std::set<std::string>& flags,
               const std::set<std::string>& valued, std::size_t least, std::size_t most,
               Options& parsed, std::ostream& err) {
    if (!ParseOptions(args, flags, valued, parsed, err)) return false;
    if (parsed.operands.size() < least) {
        UsageError(err, parsed.operands.empty() ? "a PACKAGE is needed" : "too few arguments");
        return false;
    }
    if (parsed.operands.size() > most) {
        UsageError(err, "too many arguments");
        return false;
    }
    return true;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool EncodeName(const std::string& typed, std::string& bytes) {
    Result<std::string> encoded = FromCharacterView(typed);
    if (!encoded) return false;
    bytes = std::move(encoded).value();
    return true;
}

std::vector<std::int32_t> EntriesNamed(const SkinPackage& package, const std::string& typed) {
    std::vector<std::int32_t> matches;
    std::string name;
    if (!EncodeName(typed, name)) return matches;
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        if (package.entries[i].name == name) matches.push_back(static_cast<std::int32_t>(i));
    }
    return matches;
}

std::vector<std::int32_t> EntriesFor(const SkinPackage& package, const std::string& operand,
                                     bool byIndex) {
    if (!byIndex) return EntriesNamed(package, operand);
    if (operand.empty() || operand.size() > 10 ||
        operand.find_first_not_of("0123456789") != std::string::npos) {
        return {};
    }
    const unsigned long long index = std::stoull(operand);
    if (index < 1 || index > package.entries.size()) return {};
    return {static_cast<std::int32_t>(index - 1)};
}

Status NoEntry(const std::string& operand, bool byIndex) {
    return {ErrorCode::NotFound,
            byIndex ? "there is no entry " + operand : "no entry named " + Quoted(operand)};
}

}  // namespace skn::cli
