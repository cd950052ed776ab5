#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/Json.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "core/Status.h"
#include "document/Document.h"

namespace skn::cli {

// Options that several commands take, alike in each.
CommandOption IndexOption();      // -i, --index: NAMEs are entry numbers
CommandOption DirectoryOption();  // -C, --directory DIR
CommandOption JsonOption();       // --json
CommandOption FilesFromOption();  // -T, --files-from FILE
CommandOption NullOption();       // -0, --null
CommandOption ExcludeOption();    // --exclude PATTERN, as often as wanted

// True when one of the --exclude values given is the entry's name (its character view) or a
// pattern that matches it (MatchesNamePattern), as tar's --exclude passes members over.
bool Excluded(const Options& options, const SkinEntry& entry);
// The same for the --exclude values themselves.
bool Excluded(const std::vector<std::string>& patterns, const SkinEntry& entry);

// A package text as JSON, as list, info and diff write names and IDs: under `key` its character
// view, and beside it under `bytesKey` the stored bytes in hex when the view cannot show them
// all (it holds U+FFFD).
void WriteText(JsonWriter& json, const char* key, const char* bytesKey, const std::string& bytes);

// The text in double quotes, escaped as EscapedForLine does, for naming names in messages.
std::string Quoted(const std::string& text);

// How messages name a PACKAGE operand: "standard input" for "-", else the path.
std::string InputName(const std::string& path);

// The package bytes of a name typed in UTF-8; false when no entry name could hold it.
bool EncodeName(const std::string& typed, std::string& bytes);

// Indexes, in package order, of the entries whose name is the typed name; empty when there
// is none or the name cannot be encoded.
std::vector<std::int32_t> EntriesNamed(const SkinPackage& package, const std::string& typed);

// The entries an operand names, in package order: with byIndex a 1-based index as `list -l`
// prints it (one entry, or none when it is not a number in range). Otherwise the entries
// whose name is the operand; when there is none and the operand is a pattern (see
// NamePatterns.h), the entries whose character view matches it.
std::vector<std::int32_t> EntriesFor(const SkinPackage& package, const std::string& operand,
                                     bool byIndex);

// The NotFound failure for an operand that names no entry, or that as a pattern matches none.
Status NoEntry(const std::string& operand, bool byIndex);

// Opens the package at path as the document, or the one standard input holds for "-" (the
// document then has no path); false after reporting the failure on err.
bool OpenInputDocument(const Options& options, const std::string& path, Document& document,
                       std::ostream& err);

// Loads the package at path, or from standard input (options.in) when path is "-". False
// after reporting the failure, which names the file or "standard input". `fileSize`, when
// given, receives the size of the file read, or nullopt when it cannot be told.
bool LoadInputPackage(const Options& options, const std::string& path, SkinPackage& package,
                      std::ostream& err, std::optional<std::uint64_t>* fileSize = nullptr);

// LoadInputPackage for commands that show no entry's data: the directory alone, with
// LoadPackageDirectory's findDamage, in the memory of the file and the names.
bool LoadInputDirectory(const Options& options, const std::string& path, SkinPackage& package,
                        bool findDamage, std::ostream& err,
                        std::optional<std::uint64_t>* fileSize = nullptr);

// Loads the directory of the package at path, or of the one on standard input for "-", for a
// command that reads each entry's data once through the reader returned; null after reporting
// the failure as LoadInputPackage does (the same failures, the same words).
std::unique_ptr<EntryReader> OpenInputReader(const Options& options, const std::string& path,
                                             SkinPackage& package, std::ostream& err);

// The operands from index `first` on, followed by the paths that each -T FILE lists: one a
// line, or NUL-separated with -0; FILE "-" is standard input. Empty lines are skipped. False
// after reporting a list that cannot be read.
bool CollectFiles(const Options& options, std::size_t first, std::vector<std::string>& files,
                  std::ostream& err);

// The package bytes on standard input, read whole. Fails with FormatLimit past what a package
// can hold, OutOfMemory past the memory budget of loading (DefaultMemoryBudget), or ReadFailed;
// and, as soon as the first bytes show that they start no package, with CheckPackageStart's
// status, reading no further.
Result<ByteBuffer> ReadStandardInput(std::istream& in);

}  // namespace skn::cli
