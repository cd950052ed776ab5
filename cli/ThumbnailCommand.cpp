#include "cli/ThumbnailCommand.h"

#include <algorithm>
#include <cstdint>
#include <istream>
#include <new>
#include <string>
#include <vector>

#include "cli/CommandHelpers.h"
#include "cli/ImageFiles.h"
#include "cli/ImageTool.h"
#include "core/AtomicFile.h"
#include "core/CodePage.h"
#include "core/FileSystem.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "imaging/QtImages.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureSize.h"

namespace skn::cli {

namespace {

constexpr int kDefaultSide = 128;
constexpr int kLargestSide = 32767;

// Width x height from a picture's header; 0 when the bytes are too short to hold one.
std::uint64_t HeaderPixels(const ByteBuffer& data) {
    const Result<PictureSize> size = ReadPictureSize(data);
    if (!size) return 0;
    return std::uint64_t{static_cast<unsigned>(size.value().width)} *
           static_cast<unsigned>(size.value().height);
}

// The package's largest picture entry that unpacked, the first of equal ones; nullptr when
// there is none with a pixel.
const SkinEntry* LargestPicture(const SkinPackage& package, const PictureFormatInfo*& format) {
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

int Thumbnail(const Options& options, std::ostream& out, std::ostream& err) {
    int side = kDefaultSide;
    if (const std::optional<std::string> given = options.Value("--size");
        given && !ParseSide(*given, side)) {
        return UsageError(err,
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
    if (fromInput && (!loaded || !LargestPicture(package, largest))) {
        for (const PictureFormatInfo* loose : {FormatForName("-.B15"), FormatForName("-.TGF")}) {
            if (Result<Image> view = loose->view(piped.value()); view && !view.value().empty()) {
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
        const Result<ByteBuffer> bytes = ReadFileBytes(input);
        if (!bytes) {
            ReportFailure(err, input, bytes.status());
            return kExitFailure;
        }
        picture = format->view(bytes.value());
        if (!picture) {
            ReportFailure(err, input, picture.status());
            return kExitFailure;
        }
    } else {
        if (!fromInput) loaded = LoadPackage(input, package);
        if (!loaded) {
            ReportFailure(err, source, loaded);
            return kExitFailure;
        }
        const SkinEntry* entry = LargestPicture(package, format);
        if (!entry) {
            ReportFailure(err, source,
                          {ErrorCode::BadPicture, "holds no .B15 or .TGF picture with a pixel"});
            return kExitFailure;
        }
        picture = format->view(entry->data);
        if (!picture) {
            ReportFailure(
                err, source,
                picture.status().Within(Quoted(ToCharacterView(entry->name))).Within(source));
            return kExitFailure;
        }
    }
    if (picture.value().empty()) {
        ReportFailure(err, source, {ErrorCode::BadPicture, "the picture has no pixel"});
        return kExitFailure;
    }
    // A TGF keeps its transparency; a B15 has none.
    const bool withAlpha = format->hasAlpha;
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
    const Result<ByteBuffer> png = EncodePng(small.value(), withAlpha);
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

Command ThumbnailCommand() { return ImageCommand("thumbnail", Thumbnail); }

}  // namespace skn::cli
