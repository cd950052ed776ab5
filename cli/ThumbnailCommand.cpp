/*
 * Makes a small PNG from a picture file or from the package entry with the most pixels. Thumbnail
 * first settles the source: the input's name may give a format, and otherwise LargestPicture
 * supplies both an entry and its format. Both ways then share one path that refuses an empty
 * picture, scales, makes sure the output is not the input, and writes. Entries are compared by
 * their headers alone, so only the chosen one is decoded.
 */
#include "cli/ThumbnailCommand.h"

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandHelpers.h"
#include "cli/ImageFiles.h"
#include "cli/ImageTool.h"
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
    // Multiplied in 64 bits, as the product can outgrow an int: 65535 x 65535 is 4294836225.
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
        // Strictly greater, starting from 0, keeps the first of equals and passes over pictures
        // without a pixel: counts of 0, 400 and 400 choose the second entry. The format changes
        // only together with the choice, so it is left alone when nullptr is returned.
        if (pixels > chosenPixels) {
            chosen = &entry;
            chosenPixels = pixels;
            format = kind;
        }
    }
    return chosen;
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

int Thumbnail(const Options& options, std::ostream& /*out*/, std::ostream& err) {
    int side = kDefaultSide;
    if (const std::optional<std::string> given = options.Value("--size");
        given && !ParseSide(*given, side)) {
        return UsageError(err,
                          "the size " + Quoted(*given) + " is not a whole number from 1 to 32767");
    }
    const std::string& input = options.operands[0];
    const std::string& output = options.operands[1];

    // A placeholder until one of the two branches assigns the decoded picture.
    Result<Image> picture = Status{};
    const PictureFormatInfo* format = FormatForName(input);
    if (format) {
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
        // The package ends with this block and the entry points into it, so only the picture and
        // the format are carried on.
        SkinPackage package;
        if (const Status loaded = LoadPackage(input, package); !loaded) {
            ReportFailure(err, input, loaded);
            return kExitFailure;
        }
        // Sets the format whenever it returns an entry; the alpha choice after the branches relies
        // on it not being null.
        const SkinEntry* entry = LargestPicture(package, format);
        if (!entry) {
            ReportFailure(err, input,
                          {ErrorCode::BadPicture, "holds no .B15 or .TGF picture with a pixel"});
            return kExitFailure;
        }
        picture = format->view(entry->data);
        if (!picture) {
            ReportFailure(
                err, input,
                picture.status().Within(Quoted(ToCharacterView(entry->name))).Within(input));
            return kExitFailure;
        }
    }
    // A picture file reaches this point without the pixel count that LargestPicture demands of an
    // entry, so emptiness is tested here, before scaling.
    if (picture.value().empty()) {
        ReportFailure(err, input, {ErrorCode::BadPicture, "the picture has no pixel"});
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
    if (const Status own = RefuseOwnInput(output, input); !own) {
        ReportFailure(err, output, own);
        return kExitFailure;
    }
    if (const Status written = WritePng(output, small.value(), withAlpha); !written) {
        ReportFailure(err, output, written);
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace

Command ThumbnailCommand() { return ImageCommand("thumbnail", Thumbnail); }

}  // namespace skn::cli
