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

// Options that several commands take, alike in each, bound to the command's field.
template <typename O>
BoundOption<O> IndexOption(bool O::*field) {
    return Flag('i', "index", field, "takes each NAME as a 1-based index, as list -l prints it");
}
template <typename O>
BoundOption<O> DirectoryOption(std::optional<std::string> O::*field) {
    return Value('C', "directory", "DIR", field, "writes into DIR (default: the current folder)",
                 ValueKind::Folder);
}
template <typename O>
BoundOption<O> JsonOption(bool O::*field) {
    return Flag(0, "json", field, "prints one JSON document");
}
template <typename O>
BoundOption<O> FilesFromOption(std::vector<std::string> O::*field) {
    return Values('T', "files-from", "FILE", field,
                  "also takes the paths that FILE lists, one a line (\"-\": standard input)",
                  ValueKind::File);
}
template <typename O>
BoundOption<O> NullOption(bool O::*field) {
    return Flag('0', "null", field,
                "the lists of -T hold NUL-separated paths, as find -print0 writes");
}
// As often as wanted.
template <typename O>
BoundOption<O> ExcludeOption(std::vector<std::string> O::*field) {
    return Values(0, "exclude", "PATTERN", field,
                  "passes over the entries whose name is PATTERN or matches it (given again: any "
                  "of them)");
}

// True when one of the --exclude patterns is the entry's name (its character view) or a
// pattern that matches it (MatchesNamePattern), as tar's --exclude passes members over.
bool Excluded(const std::vector<std::string>& patterns, const SkinEntry& entry);

// Reports the failure against the package and says whether there was none.
bool Reported(const Status& status, const std::string& path, std::ostream& err);

// The entries that adding the files makes, by the document's rules; every refused file is
// reported, in order, and then there are none.
std::optional<std::vector<SkinEntry>> ReadAll(const std::vector<std::string>& files,
                                              std::ostream& err);

// Refuses "-" as the package to write, which would be a file of that name rather than standard
// output, and any FILE that is the package itself after links, as tar refuses to put the
// archive into itself; false after reporting each.
bool RefuseOwnPackage(const std::string& path, const std::vector<std::string>& files,
                      std::ostream& err);

// For a command that writes a package while it reads its files, whose memory is to follow
// the largest entry whatever the thread count: buffers of 1 MiB and more are mapped apart and
// given back as soon as they are freed, instead of staying in each thread's arena as they do
// for the commands that make many picture files.
void GiveLargeBuffersBack();

// The entry's name as list prints it, for -v.
void PrintName(std::ostream& out, const std::string& nameBytes);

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
// LoadPackageDirectory's findDamage, in the memory of the file and the names; the file's
// layout goes to `layout` when given.
bool LoadInputDirectory(const Options& options, const std::string& path, SkinPackage& package,
                        bool findDamage, std::ostream& err,
                        std::optional<std::uint64_t>* fileSize = nullptr,
                        PackageLayout* layout = nullptr);

// Loads the directory of the package at path, or of the one on standard input for "-", for a
// command that reads each entry's data once through the reader returned; null after reporting
// the failure as LoadInputPackage does (the same failures, the same words).
std::unique_ptr<EntryReader> OpenInputReader(const Options& options, const std::string& path,
                                             SkinPackage& package, std::ostream& err);

// The operands from index `first` on, followed by the paths that each of `lists` (-T FILE)
// holds: one a line, or NUL-separated with `nullSeparated` (-0); FILE "-" is standard input.
// Empty lines are skipped. False after reporting a list that cannot be read.
bool CollectFiles(const Options& options, const std::vector<std::string>& lists, bool nullSeparated,
                  std::size_t first, std::vector<std::string>& files, std::ostream& err);

// The package bytes on standard input, read whole. Fails with FormatLimit past what a package
// can hold, OutOfMemory past the memory budget of loading (DefaultMemoryBudget), or ReadFailed;
// and, as soon as the first bytes show that they start no package, with CheckPackageStart's
// status, reading no further.
Result<ByteBuffer> ReadStandardInput(std::istream& in);

}  // namespace skn::cli
