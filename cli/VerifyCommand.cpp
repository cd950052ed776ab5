/*
 * Checks a package by unpacking its entries and reporting those whose stream fails. Verify opens a
 * reader along with the package's entry list, MarkDamage unpacks in parallel and records a damage
 * code in each entry, and DamagedEntries then gives the ones to report. A stream that cannot be
 * read ends the command before any damage is listed.
 */
#include "cli/VerifyCommand.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/CommandHelpers.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "core/Paths.h"
#include "document/NameRules.h"

namespace skn::cli {

namespace {

// Sets each entry's damage code as loading the package whole would; false after reporting a
// stream that could not be read.
bool MarkDamage(const EntryReader& reader, SkinPackage& package, const std::string& source,
                std::ostream& err) {
    // One slot an entry, so that parallel calls write to separate elements without a lock and the
    // report follows entry order, not finishing order.
    std::vector<Status> failures(package.entries.size());
    ParallelForBytes(
        package.entries.size(),
        [&](std::size_t i) {
            // An entry weighs its packed bytes plus its capacity: 1000 packed with a capacity of
            // 5000 counts as 6000.
            const DirectoryRecord& r = reader.layout().directory[i];
            return static_cast<std::uint64_t>(r.packedSize) + EntryCapacity(r);
        },
        [&](std::size_t i) {
            failures[i] = reader.Unpack(i, [&](std::int32_t code, std::span<const std::uint8_t>,
                                               std::span<const std::uint8_t>) {
                package.entries[i].damageCode = code;
                // Damage is no reading failure: its code stays in the entry, and the loop below
                // stops only for a stream that could not be read.
                return Status{};
            });
        });
    for (const Status& failure : failures) {
        if (!failure) {
            ReportFailure(err, source, failure);
            return false;
        }
    }
    return true;
}

ExitStatus Verify(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string& path = options.operands[0];
    // Every entry is unpacked, one at a time a thread, and the ones whose stream fails marked.
    SkinPackage package;
    const std::unique_ptr<EntryReader> reader = OpenInputReader(options, path, package, err);
    if (!reader) return kExitFailure;
    const std::string source = InputName(path);
    if (!MarkDamage(*reader, package, source, err)) return kExitFailure;
    const std::vector<std::int32_t> damaged = DamagedEntries(package);
    for (const std::int32_t index : damaged) {
        const SkinEntry& entry = package.entries[static_cast<std::size_t>(index)];
        // Messages count entries from 1, so index 0 is "entry 1".
        ReportFailure(
            err, source,
            {ErrorCode::Damaged, "entry " + std::to_string(index + 1) + " " +
                                     QuotedEntryName(entry.name) + ": " + DamageCause(entry)});
    }
    if (!damaged.empty()) return kExitFailure;
    // Quiet drops only the success line; damage has been reported by now. A package without
    // entries passes as "0 entries, all sound".
    if (options.quiet) return kExitSuccess;
    const std::size_t count = package.entries.size();
    out << source << ": " << count << (count == 1 ? " entry" : " entries")
        << ", all sound\n";
    return kExitSuccess;
}

}  // namespace

Command VerifyCommand() {
    return Define<Options>({.name = "verify",
                            .operands = "PACKAGE",
                            .leastOperands = 1,
                            .mostOperands = 1,
                            .summary = "unpacks every entry; reports each damaged one",
                            .run = Verify});
}

}  // namespace skn::cli
