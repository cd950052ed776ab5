#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/Package.h"
#include "core/Status.h"

namespace skn::cli {

// A command's arguments split into the options it knows and its operands.
struct Options {
    std::set<std::string> flags;
    std::map<std::string, std::string> values;
    std::vector<std::string> operands;
};

// No upper bound on the number of operands, for ParseArgs.
inline constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

// Splits args into options and operands. Options stand before the first operand; "--" ends
// them, so operands may start with '-'. `flags` take no value, `valued` take the next
// argument. Returns false, after writing the problem to `err` (see UsageError), for an
// unknown option or a valued option without its value.
bool ParseOptions(const std::vector<std::string>& args, const std::set<std::string>& flags,
                  const std::set<std::string>& valued, Options& parsed, std::ostream& err);

// ParseOptions, then checks that the operands number from `least` to `most`; false, after
// writing the problem to `err`, when they do not.
bool ParseArgs(const std::vector<std::string>& args, const std::set<std::string>& flags,
               const std::set<std::string>& valued, std::size_t least, std::size_t most,
               Options& parsed, std::ostream& err);

// The text in double quotes, for naming names in messages.
std::string Quoted(const std::string& text);

// The package bytes of a name typed in UTF-8; false when no entry name could hold it.
bool EncodeName(const std::string& typed, std::string& bytes);

// Indexes, in package order, of the entries whose name is the typed name; empty when there
// is none or the name cannot be encoded.
std::vector<std::int32_t> EntriesNamed(const SkinPackage& package, const std::string& typed);

// The entries an operand names: with byIndex a 1-based index as `list -l` prints it (one
// entry, or none when it is not a number in range), otherwise EntriesNamed.
std::vector<std::int32_t> EntriesFor(const SkinPackage& package, const std::string& operand,
                                     bool byIndex);

// The NotFound failure for an operand that names no entry.
Status NoEntry(const std::string& operand, bool byIndex);

}  // namespace skn::cli
