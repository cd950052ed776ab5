/*
 * Compares two packages and prints what differs, as lines or as one JSON document. Both packages
 * are opened through entry readers, and the comparison yields a list of differences that the
 * chosen output then walks. The line output can go back to the readers for the data of a changed
 * pair, to print a unified diff, so packages and readers stay alive until the output is done. The
 * exit status separates equal, different and unreadable; a failure midway can follow lines that
 * were already printed.
 */
#include "cli/DiffCommand.h"

#include <dtl/dtl.hpp>

#include <memory>
#include <span>
#include <sstream>
#include <vector>

#include "cli/CommandHelpers.h"
#include "cli/Json.h"
#include "cli/PackageDiff.h"
#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "core/PackageIo.h"
#include "document/TextEdit.h"

namespace skn::cli {

namespace {

std::string Shown(const std::string& bytes) { return EscapedForLine(ToCharacterView(bytes)); }

std::string SizeText(std::uint64_t size, bool damaged) {
    return std::to_string(size) + (damaged ? " (damaged)" : "");
}

// The lines of a text entry as the text editor shows them: the code page decoded as UTF-8.
std::vector<std::string> TextLines(const SkinEntry& entry) {
    // getline drops the newline and gives no empty last line for a text that ends in one: "a\nb"
    // and "a\nb\n" both give two lines.
    std::vector<std::string> lines;
    std::istringstream text(OpenTextForEditing(entry).utf8);
    for (std::string line; std::getline(text, line);) lines.push_back(std::move(line));
    return lines;
}

// The hunks of `diff -u` between two text entries, three lines of context; the lines escaped
// as list escapes names, so that no text can steer the terminal. dtl finds the shortest edit
// script (Myers), as diff does.
void WriteUnified(std::ostream& out, const std::string& firstLabel, const SkinEntry& a,
                  const std::string& secondLabel, const SkinEntry& b) {
    using Lines = std::vector<std::string>;
    dtl::Diff<std::string, Lines> diff(TextLines(a), TextLines(b));
    // dtl's mode for large inputs must be set before compose, which computes the edit script; the
    // hunks are built from that script, so the three calls keep this order.
    diff.onHuge();
    diff.compose();
    diff.composeUnifiedHunks();
    const auto hunks = diff.getUniHunks();
    // Data can differ while the lines do not, as when only the final newline is missing; then not
    // even the two labels are printed.
    if (hunks.empty()) return;
    out << "--- " << firstLabel << "\n+++ " << secondLabel << "\n";
    const auto line = [&](char mark, const std::string& text) {
        out << mark << EscapedForLine(text) << "\n";
    };
    for (const auto& hunk : hunks) {
        out << "@@ -" << hunk.a << "," << hunk.b << " +" << hunk.c << "," << hunk.d << " @@\n";
        for (const auto& common : hunk.common[0]) line(' ', common.first);
        // The stretch also holds unchanged lines that lie between two close changes; they take the
        // blank mark.
        for (const auto& change : hunk.change) {
            line(change.second.type == dtl::SES_ADD      ? '+'
                 : change.second.type == dtl::SES_DELETE ? '-'
                                                         : ' ',
                 change.first);
        }
        for (const auto& common : hunk.common[1]) line(' ', common.first);
    }
}

// Fills entry's data from its reader.
Status ReadData(const EntryReader& reader, std::size_t index, SkinEntry& entry) {
    // A damaged stream is not a failure here: its code goes into the entry and the callback still
    // returns a success. The span only views the bytes, so they are copied for use after the
    // callback.
    return reader.Unpack(index, [&](std::int32_t code, std::span<const std::uint8_t> data,
                                    std::span<const std::uint8_t>) {
        entry.damageCode = code;
        entry.data.assign(data.begin(), data.end());
        return Status{};
    });
}

// These words are part of the JSON output, so changing one breaks whatever reads it. The switch
// has no default, which lets a compiler point out a Kind added without a word; the return after it
// only serves a value outside the enumerators.
const char* KindWord(PackageDifference::Kind kind) {
    switch (kind) {
        case PackageDifference::Kind::Id:
            return "id";
        case PackageDifference::Kind::OnlyInFirst:
            return "onlyInFirst";
        case PackageDifference::Kind::OnlyInSecond:
            return "onlyInSecond";
        case PackageDifference::Kind::Data:
            return "data";
        case PackageDifference::Kind::Order:
            return "order";
    }
    return "order";
}

// One JSON document on one line, as list and info print theirs.
void WriteJson(std::ostream& out, const std::vector<PackageDifference>& differences) {
    JsonWriter json(out);
    json.BeginObject();
    json.Key("same");
    json.Bool(differences.empty());
    json.Key("differences");
    json.BeginArray();
    for (const PackageDifference& d : differences) {
        json.BeginObject();
        json.Key("kind");
        json.String(KindWord(d.kind));
        const auto number = [&](const char* key, std::int64_t value) {
            json.Key(key);
            json.Number(value);
        };
        // Each kind uses other fields of the difference, so only those that belong to it are
        // written. Indexes are kept from 0 and shown from 1: the entry at index 0 is printed as 1.
        switch (d.kind) {
            case PackageDifference::Kind::Id:
                WriteText(json, "firstId", "firstIdBytes", d.name);
                WriteText(json, "secondId", "secondIdBytes", d.otherName);
                break;
            case PackageDifference::Kind::OnlyInFirst:
                WriteText(json, "name", "nameBytes", d.name);
                number("firstIndex", static_cast<std::int64_t>(d.firstIndex + 1));
                break;
            case PackageDifference::Kind::OnlyInSecond:
                WriteText(json, "name", "nameBytes", d.name);
                number("secondIndex", static_cast<std::int64_t>(d.secondIndex + 1));
                break;
            case PackageDifference::Kind::Data:
                WriteText(json, "name", "nameBytes", d.name);
                number("firstIndex", static_cast<std::int64_t>(d.firstIndex + 1));
                number("secondIndex", static_cast<std::int64_t>(d.secondIndex + 1));
                number("firstSize", static_cast<std::int64_t>(d.firstSize));
                number("secondSize", static_cast<std::int64_t>(d.secondSize));
                json.Key("firstDamaged");
                json.Bool(d.firstDamaged);
                json.Key("secondDamaged");
                json.Bool(d.secondDamaged);
                if (d.pictures) {
                    number("firstWidth", d.firstWidth);
                    number("firstHeight", d.firstHeight);
                    number("secondWidth", d.secondWidth);
                    number("secondHeight", d.secondHeight);
                    json.Key("differingPixels");
                    // The key stays present when there is no count, with null as its value, so
                    // that a missing count is not taken for 0 pixels.
                    if (d.differingPixels) {
                        json.Number(static_cast<std::int64_t>(*d.differingPixels));
                    } else {
                        json.Null();
                    }
                }
                break;
            case PackageDifference::Kind::Order:
                break;
        }
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    out << "\n";
}

}  // namespace

ExitStatus DiffPackageFiles(const std::string& first, const std::string& second, std::ostream& out,
                            std::ostream& err, std::istream* in, const DiffOptions& options) {
    SkinPackage packages[2];
    const std::string* paths[2] = {&first, &second};
    // Standard input can be read through only once, so it cannot serve both sides.
    if (first == "-" && second == "-") {
        ReportFailure(err, "standard input",
                      {ErrorCode::NotFound, "can be only one of the two packages"});
        return kExitTrouble;
    }
    // Each pair of entries is unpacked as it is compared, so memory follows the largest ones.
    std::unique_ptr<EntryReader> readers[2];
    for (int i = 0; i < 2; ++i) {
        // Without a stream, "-" falls through and is opened as an ordinary path.
        if (*paths[i] == "-" && in != nullptr) {
            // A bare Options serves only to carry the stream to the helper. The helper is given
            // err, so no message is added here when it fails.
            Options input;
            input.in = in;
            readers[i] = OpenInputReader(input, "-", packages[i], err);
            if (!readers[i]) return kExitTrouble;
            continue;
        }
        Result<std::unique_ptr<EntryReader>> opened = EntryReader::Open(*paths[i], packages[i]);
        if (!opened) {
            ReportFailure(err, *paths[i], opened.status());
            return kExitTrouble;
        }
        readers[i] = std::move(opened).value();
    }
    Result<std::vector<PackageDifference>> compared =
        DiffPackages(packages[0], *readers[0], packages[1], *readers[1]);
    // The comparison reads from both packages, so the message takes its subject from the status
    // rather than from one of the paths.
    if (!compared) {
        ReportFailure(err, compared.status().subject(), compared.status());
        return kExitTrouble;
    }
    const std::vector<PackageDifference>& differences = compared.value();
    // JSON output returns here, so the unified option has no effect on it.
    if (options.json) {
        WriteJson(out, differences);
        return differences.empty() ? kExitSuccess : kExitFailure;
    }
    for (const PackageDifference& d : differences) {
        switch (d.kind) {
            case PackageDifference::Kind::Id:
                out << "id: " << Quoted(Shown(d.name)) << " / " << Quoted(Shown(d.otherName))
                    << "\n";
                break;
            case PackageDifference::Kind::OnlyInFirst:
                out << "only in " << first << ": " << Shown(d.name) << "\n";
                break;
            case PackageDifference::Kind::OnlyInSecond:
                out << "only in " << second << ": " << Shown(d.name) << "\n";
                break;
            case PackageDifference::Kind::Data:
                out << "differs: " << Shown(d.name) << ": " << SizeText(d.firstSize, d.firstDamaged)
                    << " / " << SizeText(d.secondSize, d.secondDamaged) << " bytes";
                if (d.pictures) {
                    out << ", " << d.firstWidth << " x " << d.firstHeight << " / " << d.secondWidth
                        << " x " << d.secondHeight;
                    if (d.differingPixels) {
                        out << ", " << *d.differingPixels
                            << (*d.differingPixels == 1 ? " pixel differs" : " pixels differ");
                    }
                }
                out << "\n";
                if (options.unified && !d.firstDamaged && !d.secondDamaged) {
                    // The data go into copies, so that the entries in packages do not grow with
                    // each pair and memory stays bound to the pair in hand.
                    SkinEntry a = packages[0].entries[d.firstIndex];
                    SkinEntry b = packages[1].entries[d.secondIndex];
                    // The data are read again here: only the pair in hand was kept.
                    const Status read = ReadData(*readers[0], d.firstIndex, a);
                    // The second read runs only after a successful first; otherwise its status is
                    // the first one's failure, so a single test covers both.
                    const Status readOther = read ? ReadData(*readers[1], d.secondIndex, b) : read;
                    if (!readOther) {
                        ReportFailure(err, readOther.subject(), readOther);
                        return kExitTrouble;
                    }
                    if (IsTextEntry(a) && IsTextEntry(b)) {
                        WriteUnified(out, first + ":" + Shown(d.name), a,
                                     second + ":" + Shown(d.name), b);
                    }
                }
                break;
            case PackageDifference::Kind::Order:
                out << "order: the entries that both hold stand in another order\n";
                break;
        }
    }
    // Any difference counts, the order of the entries too: packages with equal data in another
    // order give 1.
    return differences.empty() ? kExitSuccess : kExitFailure;
}

Command DiffCommand() {
    return Define<DiffCommandOptions>(
        {.name = "diff",
         .options = {Flag('u', "unified", &DiffCommandOptions::unified,
                          "shows the lines of text entries that differ, as diff -u does, in UTF-8"),
                     JsonOption(&DiffCommandOptions::json)},
         .operands = "PACKAGE1 PACKAGE2",
         .leastOperands = 2,
         .mostOperands = 2,
         .summary = "lists how the packages differ: the ID, entries only in one, entries whose "
                    "data differ with their sizes and, for pictures, width x height and the "
                    "pixels that differ (\"-\": standard input); exit 0 when they hold the same "
                    "ID and entries, 1 when they differ, 2 when one cannot be read",
         .run = [](const DiffCommandOptions& options, std::ostream& out, std::ostream& err) {
             // The two operands can be taken by index because exactly two are required above.
             return DiffPackageFiles(options.operands[0], options.operands[1], out, err, options.in,
                                     {.unified = options.unified, .json = options.json});
         }});
}

}  // namespace skn::cli
