/*
 * Draws one picture entry of a package over a solid background and delivers it as an opaque PNG,
 * to a file or to standard output. Render first tests what needs no package (colour, output name,
 * output not being the package itself), then loads, picks one entry, has its format draw into a
 * PixelBuffer and hands that to WritePng. Any failure up to and including the PNG encoding is
 * reported before the output is touched.
 */
#include "cli/RenderCommand.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <string>
#include <vector>

#include "cli/CommandHelpers.h"
#include "cli/ImageFiles.h"
#include "cli/ImageTool.h"
#include "cli/NamePatterns.h"
#include "core/AtomicFile.h"
#include "core/CodePage.h"
#include "core/FileSystem.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "document/EntryView.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureSurface.h"

namespace skn::cli {

namespace {

constexpr Rgb kDefaultBackground{0xF0, 0xF0, 0xF0};

// The PNG at path, or on `out` for "-".
Status WritePng(const PixelBuffer& picture, const std::string& path, std::ostream& out) {
    // RGB32 carries no transparency, which is enough because the picture was already drawn over
    // the background. A zero width or height would also give a null image, so Render turns such
    // pictures away before they get here.
    QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
    if (image.isNull()) {
        return {ErrorCode::OutOfMemory, "there is not enough memory for the PNG image"};
    }
    const std::vector<Rgb>& pixels = picture.pixels();
    for (int y = 0; y < picture.height(); ++y) {
        // The source rows lie end to end without padding: at width 10, row 3 starts at pixel 30.
        // The target row comes from scanLine, since Qt decides how its rows are laid out.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const Rgb* row = pixels.data() + static_cast<std::size_t>(y) * picture.width();
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb(row[x].red, row[x].green, row[x].blue);
    }
    // Encoding into memory first means that an encoder failure leaves neither half a file nor half
    // a stream behind.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        return {ErrorCode::WriteFailed, "cannot be written: " + writer.errorString().toStdString()};
    }
    if (path == "-") {
        // The stream's state is not tested here: in main it writes through a DescriptorOutput,
        // which remembers a failed write, and FinishStandardOutput then turns success into a
        // failing exit status.
        out.write(bytes.constData(), bytes.size());
        return Status::Success();
    }
    // Whole or not at all, as every file the tools write.
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    return WriteFileAtomically(path, {data, static_cast<std::size_t>(bytes.size())});
}

// Needs three operands to be present, as it indexes them without a test. A bad colour ends as a
// usage error, everything else that fails as kExitFailure.
int Render(const Options& options, std::ostream& out, std::ostream& err) {
    const bool byIndex = options.Has("--index");
    Rgb background = kDefaultBackground;
    if (const std::optional<std::string> chosen = options.Value("--background");
        chosen && !ParseColour(*chosen, background)) {
        return UsageError(
            err, "the background " + Quoted(*chosen) + " is not six hexadecimal digits RRGGBB");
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
        // Tested before the load to stop early, and once more just before writing, because the
        // files may change in between.
        if (Status own = RefuseOwnInput(output, path); !own) {
            ReportFailure(err, output, own);
            return kExitFailure;
        }
    }

    SkinPackage package;
    if (!LoadInputPackage(options, path, package, err)) return kExitFailure;
    const std::string source = InputName(path);
    std::vector<std::int32_t> matches = EntriesFor(package, name, byIndex);
    // An entry that bears the very name given wins over reading that name as a pattern, and an
    // index is never a pattern.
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
    // Points into package.entries, so the package must stay unchanged until the picture is drawn.
    // Without a pattern the matches were not filtered, so the first one may be no picture and is
    // refused below.
    const SkinEntry* entry = &package.entries[static_cast<std::size_t>(matches.front())];
    const PictureFormatInfo* format = FormatOfEntry(*entry);
    if (!format) {
        ReportFailure(err, source,
                      {ErrorCode::BadPicture, Quoted(name) + " is not a .B15 or .TGF picture"});
        return kExitFailure;
    }
    // Comes after the format test, so a damaged entry that is no picture is reported as the
    // latter.
    if (entry->damaged()) {
        ReportFailure(err, source, DamagedEntryFault(*entry).Within(source));
        return kExitFailure;
    }
    PixelBuffer picture(background);
    const Status drawn = format->draw(picture, entry->data);
    if (!drawn) {
        ReportFailure(err, source, {drawn.code(), Quoted(name) + ": " + drawn.message()});
        return kExitFailure;
    }
    // One zero side is enough: 0 x 20 would make a null QImage, which WritePng would report as a
    // lack of memory.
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

Command RenderCommand() { return ImageCommand("render", Render); }

}  // namespace skn::cli
