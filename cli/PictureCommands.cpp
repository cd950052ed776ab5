/*
 * Moves pictures between image files, ".B15" and ".TGF" files and package entries, for three
 * commands. Convert goes from file to file. Import gathers all its changes in one open Document
 * and saves once at the end, while Export holds the directory and unpacks one entry at a time as
 * it writes. Every PNG made here passes through MakePng, which decodes its own output to find the
 * loss. Import and Export go on after a failed item so that one run reports every failure, but
 * Import then saves nothing and Export keeps the files it wrote.
 */
#include "cli/PictureCommands.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/CommandHelpers.h"
#include "cli/ImageCommands.h"
#include "cli/ImageFiles.h"
#include "cli/NamePatterns.h"
#include "core/AtomicFile.h"
#include "core/CodePage.h"
#include "core/FileSystem.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "core/Paths.h"
#include "document/Document.h"
#include "document/EntryView.h"
#include "document/ExtractionPlan.h"
#include "document/PictureTransfer.h"
#include "imaging/QtImageFileCodec.h"
#include "pictures/Conversion.h"
#include "pictures/Loss.h"

namespace skn::cli {

namespace {

namespace fs = std::filesystem;

bool EndsInPng(const std::string& name) { return ExtensionTestValue(name) == ".PNG"; }

// --dither and --matte; false after a usage message for a bad matte.
bool ReadEncodeOptions(const Options& options, bool dither, const std::optional<std::string>& matte,
                       EncodeOptions& encode, std::ostream& err) {
    encode.dither = dither;
    // Without --matte the default inside EncodeOptions stands. ParseColour writes straight into
    // encode, so after a false result the callers leave at once and don't use encode.
    if (matte && !ParseColour(*matte, encode.matte)) {
        UsageError(options, err,
                   "the matte " + Quoted(*matte) + " is not six hexadecimal digits RRGGBB");
        return false;
    }
    return true;
}

// The view of a ".B15" or ".TGF" file on disk.
Result<Image> ReadPictureFile(const std::string& path, const PictureFormatInfo& format) {
    // A failed read and bytes that the format's view rejects both come back as a status, which the
    // caller reports under the input's name.
    Result<ByteBuffer> bytes = ReadFileBytes(path);
    if (!bytes) return bytes.status();
    return format.view(bytes.value());
}

// The PNG of a view and what writing it loses: read back, it must give the view again.
struct Png {
    ByteBuffer bytes;
    Loss loss;
};

// Encodes, then decodes the bytes just made and compares them with the image passed in. A PNG that
// cannot be read back is therefore a failure, and since both callers write only after this
// returns, no such file reaches the disk.
Result<Png> MakePng(const Image& image, bool withAlpha) {
    Result<ByteBuffer> bytes = ImageFiles().EncodePng(image, withAlpha);
    if (!bytes) return bytes.status();
    Result<Image> back = ImageFiles().DecodeImage(bytes.value());
    if (!back) return back.status();
    return Png{std::move(bytes).value(), MeasureLoss(image, back.value())};
}

// "WHAT: loss figures" for a file written or an entry made; with -q nothing, or WHAT alone
// when -v asks for the names.
void PrintLoss(const Options& options, std::ostream& out, const std::string& what,
               const Loss& loss) {
    if (!options.quiet) {
        out << what << ": " << DescribeLoss(loss) << "\n";
    } else if (options.verbose) {
        out << what << "\n";
    }
}

// The extensions alone choose the path: "a.png" to "b.B15" goes through ReadImageFile and
// ConvertImage, "a.TGF" to "b.png" through ReadPictureFile and MakePng. The whole output is built
// in memory before anything is written, so a failed read or conversion leaves an existing OUTPUT
// untouched.
ExitStatus Convert(const ConvertOptions& options, std::ostream& out, std::ostream& err) {
    EncodeOptions encode;
    if (!ReadEncodeOptions(options, options.dither, options.matte, encode, err)) return kExitUsage;
    const std::string& input = options.operands[0];
    const std::string& output = options.operands[1];
    // "-" is standard output, which takes the PNG.
    const bool toOutput = output == "-";
    // Null in both PNG cases, "-" and a name ending in .png. Once the check below has passed, a
    // null target means PNG and the later code tests nothing else.
    const PictureFormatInfo* target = toOutput ? nullptr : FormatForName(FileNameOf(output));
    if (!target && !toOutput && !EndsInPng(output)) {
        return UsageError(options, err,
                          "the OUTPUT " + Quoted(output) + " ends in none of .B15, .TGF and .png");
    }

    const PictureFormatInfo* source = FormatForName(FileNameOf(input));
    const Result<Image> image =
        source ? ReadPictureFile(input, *source) : ImageFiles().ReadImageFile(input);
    if (!image) {
        ReportFailure(err, input, image.status());
        return kExitFailure;
    }
    ByteBuffer bytes;
    Loss loss;
    if (target) {
        Result<Conversion> converted = ConvertImage(image.value(), target->format, encode);
        if (!converted) {
            ReportFailure(err, input, converted.status());
            return kExitFailure;
        }
        // Only the bytes member is moved away, so the loss can still be read from the same
        // Conversion on the next line. The PNG branch relies on this too.
        bytes = std::move(converted.value().bytes);
        loss = converted.value().loss;
    } else {
        // A B15 has no opacity to keep; an image keeps one when it has any.
        const bool withAlpha =
            source ? source->hasAlpha : FormatInfo(FormatFor(image.value())).hasAlpha;
        Result<Png> png = MakePng(image.value(), withAlpha);
        if (!png) {
            ReportFailure(err, input, png.status());
            return kExitFailure;
        }
        bytes = std::move(png.value().bytes);
        loss = png.value().loss;
    }
    // This branch returns before the two file steps below, since there is no OUTPUT file to
    // compare with INPUT or to replace.
    if (toOutput) {
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // The figures beside the picture would spoil it; they go with the messages.
        PrintLoss(options, err, "standard output", loss);
        return kExitSuccess;
    }
    // The picture is read already, but a link at OUTPUT to INPUT would still lose it.
    if (const Status own = RefuseOwnInput(output, input); !own) {
        ReportFailure(err, output, own);
        return kExitFailure;
    }
    if (const Status written = WriteFileAtomically(output, bytes); !written) {
        ReportFailure(err, output, written);
        return kExitFailure;
    }
    // Printed last, so that a line with figures means the file is in place.
    PrintLoss(options, out, output, loss);
    return kExitSuccess;
}

// Checks the options, opens the package, then plans, reads, converts and inserts one image after
// another in memory. Later images see the entries that earlier ones added, because each target is
// looked up in the document as it stands at that moment.
ExitStatus Import(const ImportOptions& options, std::ostream& out, std::ostream& err) {
    EncodeOptions encode;
    if (!ReadEncodeOptions(options, options.dither, options.matte, encode, err)) return kExitUsage;
    std::optional<PictureFormat> chosen;
    if (const std::optional<std::string>& as = options.as) {
        // The dot turns the option's value into a bare extension: "b15" is looked up as ".b15", by
        // the same function that judges file names. Without --as, chosen stays empty and the
        // image's name or pixels decide.
        if (const PictureFormatInfo* named = FormatForName("." + *as)) {
            chosen = named->format;
        } else {
            return UsageError(options, err, "--as takes b15 or tgf, not " + Quoted(*as));
        }
    }
    const bool replace = options.replace;
    const std::string& path = options.operands[0];
    std::vector<std::string> images;
    if (!CollectFiles(options, options.filesFrom, options.null, 1, images, err)) {
        return kExitFailure;
    }
    // Checked after collecting, because the list given with -T may itself turn out to be empty.
    if (images.empty())
        return UsageError(options, err, "import needs an IMAGE, or -T with a list of them");

    Document document;
    if (const Status opened = document.Open(path); !opened) {
        ReportFailure(err, path, opened);
        return kExitFailure;
    }

    bool allDone = true;
    // Reports and lets the loop go on to the next image. Nothing sets allDone back to true, so a
    // single failure is enough to prevent the save.
    const auto fail = [&](const std::string& file, const Status& status) {
        ReportFailure(err, file, status);
        allDone = false;
    };
    // The entries this import makes, as the player compares names.
    std::set<std::string> named;
    // The lines to print are held back until the package is saved, so that no entry is announced
    // that did not reach the disk.
    std::vector<std::pair<std::string, Loss>> done;
    for (const std::string& image : images) {
        // The plan needs only the name, so a clash with --as is found before the image is read.
        // "a.TGF.png" with --as b15 fails here; "a.png" names no format and passes.
        const PictureImportPlan plan = PlanPictureImport(image, chosen);
        if (plan.name.namedFormat && chosen && *plan.name.namedFormat != *chosen) {
            fail(image,
                 {ErrorCode::NameRefused,
                  "the name asks for " + std::string(FormatInfo(*plan.name.namedFormat).extension) +
                      " but --as for " + FormatInfo(*chosen).extension});
            continue;
        }
        Result<Image> read = ImageFiles().ReadImageFile(image);
        if (!read) {
            fail(image, read.status());
            continue;
        }
        // The format can depend on the pixels, so the target can be settled only once the image is
        // read.
        const Result<PictureImportTarget> target =
            plan.TargetIn(document.package(), plan.FormatOf(read.value()));
        if (!target) {
            fail(image, target.status());
            continue;
        }
        const std::string& typed = target.value().entryText;
        // Tests and records the name in one step, folded so that names differing only in letter
        // case clash. It must come before the check for an existing entry: with --replace a second
        // image would otherwise overwrite the first one's entry, and without it the message would
        // blame the package for an entry this import had added.
        if (!named.insert(FoldedEntryName(target.value().entryBytes)).second) {
            fail(image, {ErrorCode::Exists,
                         "another IMAGE of this import gives entry " + Quoted(typed) + " too"});
            continue;
        }
        // A negative index means that the package has no entry of this name. With --replace an
        // existing one falls through to ApplyPictureImport.
        if (const std::int32_t existing = target.value().existing; existing >= 0 && !replace) {
            const SkinEntry& present =
                document.package().entries[static_cast<std::size_t>(existing)];
            fail(image,
                 {ErrorCode::Exists, "the package holds an entry " + QuotedEntryName(present.name) +
                                         " already; --replace replaces it"});
            continue;
        }
        Result<Conversion> converted = ConvertImage(read.value(), target.value().format, encode);
        if (!converted) {
            fail(image, converted.status());
            continue;
        }
        const Loss loss = converted.value().loss;
        const Result<std::size_t> row = ApplyPictureImport(
            document, target.value(), std::move(converted.value().bytes), replace);
        if (!row) {
            fail(image, row.status());
            continue;
        }
        // A replaced entry keeps its own name, which may differ in letter case.
        done.emplace_back(ToCharacterView(document.package().entries[row.value()].name), loss);
    }
    // All changes so far are in the document only, so leaving here keeps the package file as it
    // was.
    if (!allDone) return kExitFailure;
    if (const Status saved = document.SaveTo(path); !saved) {
        ReportFailure(err, path, saved);
        return kExitFailure;
    }
    for (const auto& [typed, loss] : done) PrintLoss(options, out, typed, loss);
    return kExitSuccess;
}

// A 1-based index as "list -l" prints it: decimal digits only.
bool ParseIndex(const std::string& text, std::size_t& index) {
    // Ten digits make at most 9999999999, which a 64-bit std::size_t holds, so the sum below
    // cannot overflow there.
    if (text.empty() || text.size() > 10) return false;
    std::size_t value = 0;
    for (const char c : text) {
        // Signs and spaces are refused as well, so "+3" and "-1" are not entry numbers.
        if (c < '0' || c > '9') return false;
        // For "12" the value goes from 0 to 1, then to 1 * 10 + 2 = 12. Leading zeros are
        // accepted: "007" gives 7.
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    index = value;
    return true;
}

// Works in three passes: check the arguments, collect the wanted entries, then unpack and write
// them one by one. A failure in the last pass costs only that entry.
ExitStatus Export(const ExportOptions& options, std::ostream& out, std::ostream& err) {
    const bool byIndex = options.index;
    // Runs only with -i and before the folder or package is touched, so a malformed number is a
    // usage error. The parsed index is dropped; EntriesFor later gets the text itself.
    for (auto typed = options.operands.begin() + 1; byIndex && typed != options.operands.end();
         ++typed) {
        std::size_t index = 0;
        if (!ParseIndex(*typed, index)) {
            return UsageError(options, err,
                              "with -i, " + Quoted(*typed) + " is not an entry number");
        }
    }
    const std::string& path = options.operands[0];
    const std::string source = InputName(path);
    const std::string folder = options.directory.value_or(".");
    std::error_code error;
    // With the error code passed in, this does not throw. A folder that cannot be examined gives
    // false and is reported like a missing one.
    if (!fs::is_directory(folder, error)) {
        ReportFailure(err, folder, {ErrorCode::OpenFailed, "no such folder"});
        return kExitFailure;
    }
    // The directory alone; each picture is unpacked as it is written.
    SkinPackage package;
    const std::unique_ptr<EntryReader> reader = OpenInputReader(options, path, package, err);
    if (!reader) return kExitFailure;

    ExitStatus status = kExitSuccess;
    const auto fail = [&](const Status& failure) {
        ReportFailure(err, source, failure);
        status = kExitFailure;
    };
    // Entries to write, each once, in the order first asked for; one file per name.
    std::vector<std::size_t> wanted;
    // Two sets, because two kinds of repetition differ: with -i, "3 3" asks for one entry twice
    // and writes it once in silence, while "3 5" is a failure when both entries have the same
    // name, as they would share a file.
    std::set<std::size_t> seenIndexes;
    std::set<std::string> seenNames;
    // The index is recorded before the picture test, so an unsuitable entry asked for twice is
    // reported once. Only pictures get their names into seenNames.
    const auto want = [&](std::size_t at) {
        if (Excluded(options.exclude, package.entries[at])) return;
        if (!seenIndexes.insert(at).second) return;
        const SkinEntry& entry = package.entries[at];
        const std::string view = ToCharacterView(entry.name);
        if (!IsPicture(entry)) {
            fail({ErrorCode::BadPicture,
                  "entry " + Quoted(view) + " is not a .B15 or .TGF picture"});
        } else if (!seenNames.insert(entry.name).second) {
            fail({ErrorCode::Exists, "entry " + std::to_string(at + 1) + " " + Quoted(view) +
                                         " has the name of an entry written already"});
        } else {
            wanted.push_back(at);
        }
    };
    if (options.operands.size() == 1) {
        // Entries that are no pictures and repeated names are passed over here in silence; handed
        // to want they would count as failures.
        for (std::size_t i = 0; i < package.entries.size(); ++i) {
            // Each name once, from its first entry, as extraction writes it.
            if (IsPicture(package.entries[i]) && !seenNames.contains(package.entries[i].name)) {
                want(i);
            }
        }
    }
    // Every NAME is looked up before anything is written, so that one that selects nothing
    // writes nothing.
    bool allFound = true;
    for (auto typed = options.operands.begin() + 1; typed != options.operands.end(); ++typed) {
        // An exact name is tried before the pattern reading, so an entry whose name contains
        // pattern characters can be asked for as it stands. With -i the list stays empty and the
        // text goes on to EntriesFor.
        const std::vector<std::int32_t> named =
            byIndex ? std::vector<std::int32_t>{} : EntriesNamed(package, *typed);
        if (!named.empty()) {
            // A name held by several entries stands for the first of them.
            if (!seenIndexes.contains(static_cast<std::size_t>(named.front()))) {
                want(static_cast<std::size_t>(named.front()));
            }
            continue;
        }
        std::vector<std::int32_t> matches = EntriesFor(package, *typed, byIndex);
        if (!byIndex) {
            // A pattern selects the pictures among the names it matches, each name once.
            std::erase_if(matches, [&](std::int32_t at) {
                return !IsPicture(package.entries[static_cast<std::size_t>(at)]) ||
                       seenNames.contains(package.entries[static_cast<std::size_t>(at)].name);
            });
        }
        if (matches.empty()) {
            ReportFailure(err, source,
                          byIndex || !IsNamePattern(*typed)
                              ? NoEntry(*typed, byIndex)
                              : Status{ErrorCode::NotFound,
                                       "no picture entry matches the pattern " + Quoted(*typed)});
            allFound = false;
        }
        for (const std::int32_t at : matches) {
            const auto index = static_cast<std::size_t>(at);
            // The names are tested again because one pattern can match two entries of the same
            // name: the first call of want records it and the second entry is skipped. With -i the
            // entry goes through, and want reports the clash.
            if (byIndex || !seenNames.contains(package.entries[index].name)) want(index);
        }
    }
    // Only a NAME that selects nothing stops the run. Entries that want turned down have set the
    // exit status, but the rest are still written.
    if (!allFound) return kExitFailure;

    // Extraction's plan names the files and refuses and reports the same names and clashes.
    const ExtractionPlan plan = PlanPictureExport(package, path == "-" ? "" : path, wanted, folder);
    for (const ExtractionItem& item : plan.items) {
        SkinEntry& entry = package.entries[item.index];
        // An item with any other action goes to PictureForExport without being unpacked.
        if (item.action == ExtractionItem::Action::Write) {
            if (const Status read =
                    reader->Unpack(item.index,
                                   [&](std::int32_t code, std::span<const std::uint8_t> data,
                                       std::span<const std::uint8_t>) {
                                       // Code and data go into the package's own entry, because
                                       // PictureForExport is given the package and the item, not
                                       // the bytes.
                                       entry.damageCode = code;
                                       entry.data.assign(data.begin(), data.end());
                                       return Status{};
                                   });
                !read) {
                fail(read);
                continue;
            }
        }
        Result<PictureToWrite> picture = PictureForExport(package, item);
        // Swapping with an empty buffer gives the memory back, where clear() could keep it, so the
        // unpacked data of one entry at most is held. It comes before the check so that a failed
        // picture frees its data too; the picture must not refer to entry.data afterwards.
        ByteBuffer().swap(entry.data);
        if (!picture) {
            fail(picture.status().Within(source));
            continue;
        }
        Result<Png> png = MakePng(picture.value().image, picture.value().withAlpha);
        if (!png) {
            fail(png.status()
                     .Within("entry " + QuotedEntryName(package.entries[item.index].name))
                     .Within(source));
            continue;
        }
        AtomicWriteOptions write;
        write.followLink = false;
        write.keepPermissions = false;
        if (const Status written = WriteFileAtomically(item.target, png.value().bytes, write);
            !written) {
            fail(written);
            continue;
        }
        // The entry's name with ".png" was too long for a file name.
        if (item.fileName != ExtractFileName(package.entries[item.index].name) + ".png") {
            // A notice, not a failure: the exit status stays as it is.
            err << kProgramName << ": " << EscapedForLine(item.target) << ": entry "
                << QuotedEntryName(package.entries[item.index].name)
                << " is written under this shorter name; the whole one is too long for a file\n";
        }
        PrintLoss(options, out, item.target, png.value().loss);
    }
    return status;
}

}  // namespace

// Convert reads operands[0] and operands[1] without checking the count, so the row has to demand
// both.
Command ConvertCommand() { return ConvertRow(Convert); }

// Import relies on one operand only, the package, since its images may all come from a list.
Command ImportCommand() { return ImportRow(Import); }

// Export relies on the package operand alone; with no NAME after it, every picture is taken.
Command ExportCommand() { return ExportRow(Export); }

}  // namespace skn::cli
