/*
 * Draws one picture entry of a package over a plain background and writes the result as an opaque
 * PNG. Render checks the operands, loads the package, picks a single entry and has the entry's
 * format draw it into a PixelBuffer, which WritePng turns into a file or sends to standard output.
 * Each step returns at its first failure, and the output is written last, so a failure before that
 * leaves an existing file alone.
 */
#include "cli/RenderCommand.h"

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
#include "document/EntryView.h"
#include "imaging/QtImageFileCodec.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureSurface.h"

namespace skn::cli {

namespace {

constexpr Rgb kDefaultBackground{0xF0, 0xF0, 0xF0};

// The PNG at path, or on `out` for "-".
Status WritePng(const PixelBuffer& picture, const std::string& path, std::ostream& out) {
    // Render has already turned away pictures without width or height, so a failure here is put
    // down to memory.
    Result<Image> image = MakeImage(picture.width(), picture.height());
    if (!image) return {ErrorCode::OutOfMemory, "there is not enough memory for the PNG image"};
    const std::vector<Rgb>& pixels = picture.pixels();
    std::vector<Rgba>& rgba = image.value().pixels();
    // Both buffers hold width times height pixels in the same order, so one index serves for both.
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        // The background is already drawn in, so every pixel is fully opaque and the PNG is
        // encoded without an alpha channel.
        rgba[i] = {pixels[i].red, pixels[i].green, pixels[i].blue, 255};
    }
    const Result<ByteBuffer> bytes = ImageFiles().EncodePng(image.value(), false);
    if (!bytes) return bytes.status();
    if (path == "-") {
        out.write(reinterpret_cast<const char*>(bytes.value().data()),
                  static_cast<std::streamsize>(bytes.value().size()));
        return Status::Success();
    }
    // Whole or not at all, as every file the tools write.
    return WriteFileAtomically(path, bytes.value());
}

ExitStatus Render(const RenderOptions& options, std::ostream& out, std::ostream& err) {
    const bool byIndex = options.index;
    Rgb background = kDefaultBackground;
    if (const std::optional<std::string>& chosen = options.background;
        chosen && !ParseColour(*chosen, background)) {
        return UsageError(
            options, err,
            "the background " + Quoted(*chosen) + " is not six hexadecimal digits RRGGBB");
    }
    const std::vector<std::string>& operands = options.operands;
    const std::string& path = operands[0];
    const std::string& name = operands[1];
    const std::string& output = operands[2];
    // Bytes of a PNG under another extension would pass for what they are not.
    if (output != "-" && ExtensionTestValue(output) != ".PNG") {
        ReportFailure(
            err, output,
            {ErrorCode::NotAFile, "render writes a PNG: OUTPUT must end in .png or be -"});
        return kExitFailure;
    }
    if (path != "-") {
        if (Status own = RefuseOwnInput(output, path); !own) {
            ReportFailure(err, output, own);
            return kExitFailure;
        }
    }

    SkinPackage package;
    if (!LoadInputPackage(options, path, package, err)) return kExitFailure;
    const std::string source = InputName(path);
    std::vector<std::int32_t> matches = EntriesFor(package, name, byIndex);
    // A name that some entry bears exactly is not treated as a pattern, even if it contains
    // pattern characters. The flag decides both the filter and the wording of the message below.
    const bool pattern = !byIndex && EntriesNamed(package, name).empty() && IsNamePattern(name);
    if (pattern) {
        // A pattern stands for the first picture among the names it matches.
        std::erase_if(matches, [&](std::int32_t at) {
            return !IsPicture(package.entries[static_cast<std::size_t>(at)]);
        });
    }
    if (matches.empty()) {
        ReportFailure(err, source,
                      pattern ? Status{ErrorCode::NotFound,
                                       "no picture entry matches the pattern " + Quoted(name)}
                              : NoEntry(name, byIndex));
        return kExitFailure;
    }
    // When several entries match, the first is drawn. A plain name or an index has not been
    // filtered, so it may still lead to an entry that is no picture, which the format check then
    // reports.
    const SkinEntry* entry = &package.entries[static_cast<std::size_t>(matches.front())];
    const PictureFormatInfo* format = FormatOfEntry(*entry);
    if (!format) {
        ReportFailure(err, source,
                      {ErrorCode::BadPicture, Quoted(name) + " is not a .B15 or .TGF picture"});
        return kExitFailure;
    }
    // Checked before drawing, so that damage is reported as such and damaged data never reaches
    // the format's draw function.
    if (entry->damaged()) {
        ReportFailure(err, source, DamagedEntryFault(*entry).Within(source));
        return kExitFailure;
    }
    // The buffer starts with only a background colour; its size is known after draw, which is why
    // the check for an empty picture follows it.
    PixelBuffer picture(background);
    const Status drawn = format->draw(picture, entry->data);
    if (!drawn) {
        ReportFailure(err, source, {drawn.code(), Quoted(name) + ": " + drawn.message()});
        return kExitFailure;
    }
    // One zero side is enough: 0 x 5 has no pixels either.
    if (picture.width() == 0 || picture.height() == 0) {
        ReportFailure(
            err, source,
            {ErrorCode::BadPicture,
             Quoted(name) + " is an empty picture of " + std::to_string(picture.width()) + " x " +
                 std::to_string(picture.height()) + " pixels; a PNG cannot hold it"});
        return kExitFailure;
    }
    // Drawing a picture over its own package would lose the package.
    if (const Status own = RefuseOwnInput(output, path); output != "-" && path != "-" && !own) {
        ReportFailure(err, output, own);
        return kExitFailure;
    }
    if (const Status written = WritePng(picture, output, out); !written) {
        ReportFailure(err, output == "-" ? "standard output" : output, written);
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace

// Render reads three operands without checking the count, so the row has to demand PACKAGE, NAME
// and OUTPUT.
Command RenderCommand() { return RenderRow(Render); }

}  // namespace skn::cli
