/*
 * Opens a single picture file from disk in an image viewer of its own. The format is chosen by the
 * file's name, the file is checked and read whole, and its bytes go to ShowPicture. Failures up to
 * that point are reported and give null; a drawing failure is reported but the viewer is still
 * returned.
 */
#include "gui/LoosePicture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdint>
#include <vector>

#include "core/PackageIo.h"
#include "core/Paths.h"
#include "gui/ImageViewer.h"
#include "gui/WindowTitle.h"
#include "pictures/PictureFormats.h"

namespace skn {

namespace {

void Report(Prompt& prompt, const QString& text) {
    prompt.ShowMessage(text.toStdString(), MessageIcon::Exclamation, MessageButtons::Ok);
}

}  // namespace

bool IsLoosePicture(const std::string& path) {
    return FormatForName(FileNameOf(path)) != nullptr;
}

std::unique_ptr<ImageViewer> OpenLoosePicture(const std::string& path, Prompt& prompt,
                                              DialogFolders& folders) {
    const QString name = QFile::decodeName(path.c_str());
    // Reports the cause and gives null, so that each refusal below is a single return.
    const auto refuse = [&](const QString& cause) {
        Report(prompt,
               QCoreApplication::translate("LoosePicture", "The picture %1 cannot be opened: %2.")
                   .arg(name, cause));
        return nullptr;
    };
    const PictureFormatInfo* format = FormatForName(FileNameOf(path));
    if (!format) {
        return refuse(
            QCoreApplication::translate("LoosePicture", "only .B15 and .TGF files are pictures"));
    }
    const QFileInfo info(name);
    // Qt follows symbolic links here, so a link whose target is gone counts as not existing.
    if (!info.exists())
        return refuse(QCoreApplication::translate("LoosePicture", "the file does not exist"));
    // Turns away folders, even one whose name ends like a picture's.
    if (!info.isFile())
        return refuse(QCoreApplication::translate("LoosePicture", "it is not a regular file"));
    // The picture is held twice (the bytes and the drawn image), so the loader's budget bounds
    // the file before anything is read.
    if (static_cast<std::uint64_t>(info.size()) > DefaultMemoryBudget()) {
        return refuse(
            QCoreApplication::translate(
                "LoosePicture", "the file has %1 bytes, more than this computer's memory allows")
                .arg(info.size()));
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return refuse(file.errorString());
    const QByteArray data = file.readAll();
    // readAll returns whatever it got before an error, so the error state is what tells a short
    // read from a complete file.
    if (file.error() != QFileDevice::NoError) return refuse(file.errorString());
    const std::vector<std::uint8_t> bytes(data.begin(), data.end());

    // Without an owner the viewer belongs to the returned pointer alone.
    auto viewer = std::make_unique<ImageViewer>(nullptr);
    const std::string fileName = FileNameOf(path);
    viewer->setWindowTitle(LiteralWindowTitle(fileName));
    viewer->SetPrompt(&prompt);
    viewer->SetFolders(&folders);
    const Status drawn = viewer->ShowPicture(format->format, bytes);
    // The decoder may have drawn part of the picture, which is still worth showing.
    if (!drawn) {
        Report(prompt, QCoreApplication::translate("LoosePicture",
                                                   "The picture %1 cannot be shown in full: %2.")
                           .arg(name, QString::fromStdString(drawn.message())));
    }
    return viewer;
}

}  // namespace skn
