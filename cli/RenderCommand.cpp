#include "cli/RenderCommand.h"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>
#include <string>
#include <vector>

#include "cli/CommandHelpers.h"
#include "cli/ImageFiles.h"
#include "cli/ImageTool.h"
#include "core/CodePage.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "document/EntryView.h"
#include "pictures/B15.h"
#include "pictures/PictureSurface.h"
#include "pictures/Tgf.h"

namespace skn::cli {

namespace {

constexpr Rgb kDefaultBackground{0xF0, 0xF0, 0xF0};

Status WritePng(const PixelBuffer& picture, const std::string& path) {
    QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
    if (image.isNull()) {
        return {ErrorCode::OutOfMemory, "there is not enough memory for the PNG image"};
    }
    const std::vector<Rgb>& pixels = picture.pixels();
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const Rgb* row = pixels.data() + static_cast<std::size_t>(y) * picture.width();
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb(row[x].red, row[x].green, row[x].blue);
    }
    // Written beside the target and renamed over it, so a failure leaves no half-written PNG.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return {ErrorCode::OpenFailed, "cannot be created: " + file.errorString().toStdString()};
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        file.cancelWriting();
        return {ErrorCode::WriteFailed, "cannot be written: " + writer.errorString().toStdString()};
    }
    if (!file.commit()) {
        return {ErrorCode::WriteFailed, "cannot be written: " + file.errorString().toStdString()};
    }
    return Status::Success();
}

int Render(const std::vector<std::string>& args, std::ostream& /*out*/, std::ostream& err) {
    Options options;
    if (!ParseOptions(args, {"-i", "--index"}, {"--background"}, options, err)) return kExitUsage;
    const bool byIndex = options.flags.contains("-i") || options.flags.contains("--index");
    Rgb background = kDefaultBackground;
    if (const auto chosen = options.values.find("--background");
        chosen != options.values.end() && !ParseColour(chosen->second, background)) {
        return UsageError(err, "the background " + Quoted(chosen->second) +
                                   " is not six hexadecimal digits RRGGBB");
    }
    const std::vector<std::string>& operands = options.operands;
    if (operands.size() != 3) {
        return UsageError(err, operands.size() < 3 ? "render needs PACKAGE, NAME and OUTPUT.png"
                                                   : "too many arguments");
    }
    const std::string& path = operands[0];
    const std::string& name = operands[1];
    const std::string& output = operands[2];

    SkinPackage package;
    if (const Status loaded = LoadPackage(path, package); !loaded) {
        ReportFailure(err, path, loaded);
        return kExitFailure;
    }
    const std::vector<std::int32_t> matches = EntriesFor(package, name, byIndex);
    if (matches.empty()) {
        ReportFailure(err, path, NoEntry(name, byIndex));
        return kExitFailure;
    }
    const SkinEntry* entry = &package.entries[static_cast<std::size_t>(matches.front())];
    const ViewerKind kind = ViewerFor(ToCharacterView(entry->name));
    if (kind != ViewerKind::B15 && kind != ViewerKind::Tgf) {
        ReportFailure(err, path,
                      {ErrorCode::BadPicture, Quoted(name) + " is not a .B15 or .TGF picture"});
        return kExitFailure;
    }
    if (entry->damaged()) {
        ReportFailure(err, path,
                      {ErrorCode::Damaged, Quoted(name) +
                                               " is damaged: its data did not unpack "
                                               "(zlib error " +
                                               std::to_string(entry->damageCode) + ")"});
        return kExitFailure;
    }
    PixelBuffer picture(background);
    const Status drawn =
        kind == ViewerKind::B15 ? DrawB15(picture, entry->data) : DrawTgf(picture, entry->data);
    if (!drawn) {
        ReportFailure(err, path, {drawn.code(), Quoted(name) + ": " + drawn.message()});
        return kExitFailure;
    }
    if (picture.width() == 0 || picture.height() == 0) {
        ReportFailure(
            err, path,
            {ErrorCode::BadPicture,
             Quoted(name) + " is an empty picture of " + std::to_string(picture.width()) + " x " +
                 std::to_string(picture.height()) + " pixels; a PNG cannot hold it"});
        return kExitFailure;
    }
    if (const Status written = WritePng(picture, output); !written) {
        ReportFailure(err, output, written);
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace

Command RenderCommand() { return ImageCommand("render", Render); }

}  // namespace skn::cli
