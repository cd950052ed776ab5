#include "cli/ThumbnailCommand.h"

#include <algorithm>
#include <cstdint>
#include <istream>
#include <map>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/CommandHelpers.h"
#include "cli/ImageCommands.h"
#include "cli/ImageFiles.h"
#include "core/AtomicFile.h"
#include "core/CodePage.h"
#include "core/FileReading.h"
#include "core/FileSystem.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "imaging/QtImageFileCodec.h"
#include "imaging/QtImages.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureSize.h"
#include "pictures/ScaledView.h"

namespace skn::cli {

namespace {

constexpr int kDefaultSide = 128;
constexpr int kLargestSide = 32767;

// Width x height from a picture's header; 0 when the bytes are too short to hold one.
std::uint64_t HeaderPixels(std::span<const std::uint8_t> data) {
    const Result<PictureSize> size = ReadPictureSize(data);
    if (!size) return 0;
    return std::uint64_t{static_cast<unsigned>(size.value().width)} *
           static_cast<unsigned>(size.value().height);
}

// The loaded package's largest picture entry that unpacked, the first of equal ones; nullptr
// when there is none with a pixel.
const SkinEntry* LargestLoadedPicture(const SkinPackage& package,
                                      const PictureFormatInfo*& format) {
    const SkinEntry* chosen = nullptr;
    std::uint64_t chosenPixels = 0;
    for (const SkinEntry& entry : package.entries) {
        const PictureFormatInfo* kind = FormatOfEntry(entry);
        if (!kind || entry.damaged()) continue;
        const std::uint64_t pixels = HeaderPixels(entry.data);
        if (pixels > chosenPixels) {
            chosen = &entry;
            chosenPixels = pixels;
            format = kind;
        }
    }
    return chosen;
}

// The bytes worth reading of a picture whose first bytes are `start`: those a picture of its
// size can use, or the header alone when the size is beyond the drawing limits, which the view
// then refuses by it.
std::size_t BytesWorthReading(const PictureFormatInfo& format,
                              std::span<const std::uint8_t> start) {
    const Result<PictureSize> size = ReadPictureSize(start);
    if (!size || !CheckDrawingSize(size.value())) return 4;
    return MostPictureBytes(format.format, size.value());
}

// The picture that a package's thumbnail shows: its largest picture entry that unpacks, by the
// width x height of the headers, the first of equal ones.
struct ChosenPicture {
    const PictureFormatInfo* format = nullptr;
    std::string name;  // the entry's name bytes
    ByteBuffer bytes;  // the first ones of its data, as many as the picture can use
};

// Reads the directory and each picture's header, then unpacks the largest candidates one at a
// time until one is sound, keeping only the bytes its picture can use: the work follows the
// headers and the one picture, not the package. Streams that several records share are
// unpacked once. Fails with the reading's status; a package without such a picture gives a
// ChosenPicture without format.
Result<ChosenPicture> LargestPicture(const std::string& path) {
    SkinPackage package;
    PackageLayout layout;
    if (Status loaded = LoadPackageDirectory(path, package, false, &layout); !loaded) {
        return loaded;
    }
    std::vector<std::size_t> pictures;
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        if (FormatOfEntry(package.entries[i])) pictures.push_back(i);
    }
    Result<std::vector<ByteBuffer>> starts = UnpackEntryStarts(path, layout, pictures, 4);
    if (!starts) return starts.status();
    struct Candidate {
        std::size_t index;
        std::size_t start;  // in pictures and starts
        std::uint64_t pixels;
    };
    std::vector<Candidate> candidates;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        const std::uint64_t pixels = HeaderPixels(starts.value()[k]);
        if (pixels > 0) candidates.push_back({pictures[k], k, pixels});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.pixels > b.pixels; });
    // What each stream showed, by its place and packed size, and the capacity it was read with.
    std::map<std::pair<std::int32_t, std::int32_t>, std::pair<StreamCheck, std::size_t>> seen;
    for (const Candidate& candidate : candidates) {
        const DirectoryRecord& record = layout.directory[candidate.index];
        const std::size_t capacity = EntryCapacity(record);
        const auto key = std::pair(record.dataOffset, record.packedSize);
        if (const auto known = seen.find(key); known != seen.end()) {
            const std::optional<std::int32_t> code =
                CodeForCapacity(known->second.first, known->second.second, capacity);
            if (code && *code != 0) continue;
        }
        ChosenPicture chosen;
        chosen.format = FormatOfEntry(package.entries[candidate.index]);
        chosen.name = package.entries[candidate.index].name;
        const std::size_t keep = BytesWorthReading(*chosen.format, starts.value()[candidate.start]);
        Result<StreamCheck> check =
            UnpackEntryFromFile(path, layout, candidate.index, keep, chosen.bytes);
        if (!check) return check.status();
        seen[key] = {check.value(), capacity};
        if (check.value().code != 0) continue;
        return chosen;
    }
    return ChosenPicture{};
}

// The picture fitted into side x side pixels: drawn row by row into that size when it is
// larger, so that memory follows the thumbnail; the view itself when it fits already.
Result<Image> FittedPicture(const PictureFormatInfo& format, std::span<const std::uint8_t> bytes,
                            int side) {
    const Result<PictureSize> size = ReadPictureSize(bytes);
    if (size) {
        const PictureSize fitted = FitWithin(size.value(), side);
        if (fitted.width != size.value().width || fitted.height != size.value().height) {
            return ScaledView(format, bytes, fitted);
        }
    }
    return format.view(bytes);
}

// Standard input for a thumbnail: a package, as its first bytes tell (then bounded as
// ReadStandardInput bounds it), or else a loose picture, read no further than the size in its
// first four bytes can need, so that an endless input of anything else ends at once.
// `package` tells which.
Result<ByteBuffer> ReadPipedInput(std::istream& in, bool& package) {
    const std::string source = InputName("-");
    constexpr std::uint64_t kMaxPackageFile = 2 * kMaxField + 2;
    ByteBuffer bytes;
    std::uint64_t limit = 0;  // what the first bytes allow
    Status notPackage;
    std::vector<char> chunk(1 << 16);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        try {
            bytes.insert(bytes.end(), chunk.begin(),
                         chunk.begin() + static_cast<std::ptrdiff_t>(got));
        } catch (const std::bad_alloc&) {
            return Status{ErrorCode::OutOfMemory, source,
                          "holds more bytes than the memory allows"};
        }
        if (limit == 0 && (bytes.size() >= chunk.size() || !in)) {
            notPackage = CheckPackageStart(bytes, source, !in);
            package = notPackage.ok();
            const Result<PictureSize> size = ReadPictureSize(bytes);
            const std::uint64_t pixels =
                size ? std::uint64_t{static_cast<unsigned>(size.value().width)} *
                           static_cast<unsigned>(size.value().height)
                     : 0;
            if (package) {
                limit = std::min<std::uint64_t>(kMaxPackageFile, DefaultMemoryBudget());
            } else if (pixels > 0 && pixels <= kMaxDrawnPixels) {
                // Four bytes a pixel is more than either format takes, runs and tail included.
                limit = 4 + 4 * pixels + chunk.size();
            } else {
                return notPackage;
            }
        }
        if (limit != 0 && bytes.size() > limit) {
            return Status{ErrorCode::FormatLimit, source,
                          package ? "holds more bytes than a package can"
                                  : "holds more bytes than a picture of its size can"};
        }
    }
    if (in.bad()) return Status{ErrorCode::ReadFailed, source, "cannot be read"};
    return bytes;
}

bool ParseSide(const std::string& text, int& side) {
    // Five digits give at most 99999, so the sum below cannot overflow an int. The side is written
    // only on success, and leading zeros count towards the length: "00128" is 128, "000128" is
    // refused.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kLargestSide) return false;
    side = value;
    return true;
}

ExitStatus Thumbnail(const ThumbnailOptions& options, std::ostream& out, std::ostream& err) {
    int side = kDefaultSide;
    if (const std::optional<std::string>& given = options.size; given && !ParseSide(*given, side)) {
        return UsageError(options, err,
                          "the size " + Quoted(*given) + " is not a whole number from 1 to 32767");
    }
    const std::string& input = options.operands[0];
    const std::string& output = options.operands[1];

    const bool fromInput = input == "-";
    const std::string source = InputName(input);
    Result<Image> picture = Status{};
    // Standard input is a package, or failing that a loose picture, as its bytes tell.
    Result<ByteBuffer> piped = ByteBuffer{};
    bool pipedPackage = false;
    if (fromInput) piped = ReadPipedInput(*options.in, pipedPackage);
    if (!piped) {
        ReportFailure(err, source, piped.status());
        return kExitFailure;
    }
    SkinPackage package;
    Status loaded{ErrorCode::Malformed, source,
                  "holds neither a package nor a .B15 or .TGF picture"};
    if (fromInput && pipedPackage) {
        loaded = LoadPackageFromBytes(piped.value(), source, package, DefaultMemoryBudget());
    }
    const PictureFormatInfo* format = fromInput ? nullptr : FormatForName(input);
    const PictureFormatInfo* largest = nullptr;
    if (fromInput && (!loaded || !LargestLoadedPicture(package, largest))) {
        for (const PictureFormatInfo* loose : {FormatForName("-.B15"), FormatForName("-.TGF")}) {
            if (Result<Image> view = FittedPicture(*loose, piped.value(), side);
                view && !view.value().empty()) {
                format = loose;
                picture = std::move(view);
                break;
            }
        }
        if (!format) {
            ReportFailure(
                err, source,
                loaded ? Status{ErrorCode::BadPicture, "holds no .B15 or .TGF picture with a pixel"}
                       : loaded);
            return kExitFailure;
        }
    } else if (format) {
        // The header decides how much of the file is worth reading.
        Result<ByteBuffer> bytes = ReadRegularFileStart(input, 4);
        if (bytes) bytes = ReadRegularFileStart(input, BytesWorthReading(*format, bytes.value()));
        if (!bytes) {
            ReportFailure(err, input, bytes.status());
            return kExitFailure;
        }
        picture = FittedPicture(*format, bytes.value(), side);
        if (!picture) {
            ReportFailure(err, input, picture.status());
            return kExitFailure;
        }
    } else if (fromInput) {
        if (!loaded) {
            ReportFailure(err, source, loaded);
            return kExitFailure;
        }
        const SkinEntry* entry = LargestLoadedPicture(package, format);
        picture = FittedPicture(*format, entry->data, side);
        if (!picture) {
            ReportFailure(
                err, source,
                picture.status().Within(Quoted(ToCharacterView(entry->name))).Within(source));
            return kExitFailure;
        }
    } else {
        const Result<ChosenPicture> chosen = LargestPicture(input);
        if (!chosen) {
            ReportFailure(err, source, chosen.status());
            return kExitFailure;
        }
        format = chosen.value().format;
        if (!format) {
            ReportFailure(err, source,
                          {ErrorCode::BadPicture, "holds no .B15 or .TGF picture with a pixel"});
            return kExitFailure;
        }
        picture = FittedPicture(*format, chosen.value().bytes, side);
        if (!picture) {
            ReportFailure(err, source,
                          picture.status()
                              .Within(Quoted(ToCharacterView(chosen.value().name)))
                              .Within(source));
            return kExitFailure;
        }
    }
    if (picture.value().empty()) {
        ReportFailure(err, source, {ErrorCode::BadPicture, "the picture has no pixel"});
        return kExitFailure;
    }
    // A TGF keeps its transparency; a B15 has none.
    const bool withAlpha = format->hasAlpha;
    // Scaled by FittedPicture where it was drawn; this leaves a fitting picture as it is.
    const Result<Image> small = ScaleToFit(picture.value(), side);
    if (!small) {
        ReportFailure(err, input, small.status());
        return kExitFailure;
    }
    // A thumbnail written over its own input would lose the picture or the package.
    if (const Status own = RefuseOwnInput(output, input); !fromInput && output != "-" && !own) {
        ReportFailure(err, output, own);
        return kExitFailure;
    }
    const Result<ByteBuffer> png = ImageFiles().EncodePng(small.value(), withAlpha);
    if (!png) {
        ReportFailure(err, source, png.status());
        return kExitFailure;
    }
    if (output == "-") {
        out.write(reinterpret_cast<const char*>(png.value().data()),
                  static_cast<std::streamsize>(png.value().size()));
        out.flush();
        return kExitSuccess;
    }
    // A file manager opens OUTPUT first and reads it through that descriptor, so a file that
    // is there is written in place; a new one still appears whole or not at all.
    AtomicWriteOptions write;
    write.inPlace = true;
    if (const Status written = WriteFileAtomically(output, png.value(), write); !written) {
        ReportFailure(err, output, written);
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace

Command ThumbnailCommand() { return ThumbnailRow(Thumbnail); }

}  // namespace skn::cli
