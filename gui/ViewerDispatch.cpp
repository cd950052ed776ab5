/*
 * Walks the selected rows in the order given and shows one viewer window at a time. The entry's
 * displayed name picks the kind of viewer; damaged entries are reported and passed over, and the
 * others get a viewer that is filled completely before it is shown. The next row is not looked at
 * until the current viewer has returned, so the package and the prompt must stay valid and
 * unchanged during the walk.
 */
#include "gui/ViewerDispatch.h"

#include <QCoreApplication>
#include <QString>
#include <string>

#include "core/CodePage.h"
#include "document/EntryView.h"
#include "gui/ImageViewer.h"
#include "gui/TextViewer.h"
#include "gui/WindowTitle.h"
#include "pictures/PictureFormats.h"

namespace skn {

void ViewSelectedEntries(QWidget* owner, const std::vector<int>& selectedRows,
                         const SkinPackage& package, Prompt& prompt, const ViewerRunner& run,
                         DialogFolders* folders) {
    const auto show = [&run](QDialog& viewer) {
        if (run) {
            run(viewer);
        } else {
            viewer.exec();
        }
    };
    for (const int row : selectedRows) {
        // The sign is tested before the cast, because a negative row would turn into a huge
        // unsigned index.
        if (row < 0 || static_cast<std::size_t>(row) >= package.entries.size()) continue;
        const SkinEntry& entry = package.entries[static_cast<std::size_t>(row)];
        const std::string itemText = ToCharacterView(entry.name);
        const ViewerKind kind = ViewerFor(itemText);
        if (kind == ViewerKind::None) continue;
        if (entry.damaged()) {
            prompt.ShowMessage(QCoreApplication::translate("ViewerDispatch",
                                                           "The entry \"%1\" cannot be shown: %2.")
                                   .arg(QString::fromStdString(itemText),
                                        QString::fromStdString(DamageCause(entry)))
                                   .toStdString(),
                               MessageIcon::Exclamation, MessageButtons::Ok);
            continue;
        }
        if (kind == ViewerKind::Text) {
            TextViewer viewer(owner);
            viewer.setWindowTitle(LiteralWindowTitle(itemText));
            viewer.SetText(QString::fromStdString(EntryText(entry)));
            show(viewer);
            // A text ends the walk. With a picture, a text and a picture selected, two windows
            // open and the last row is never reached.
            return;
        }
        ImageViewer viewer(owner);
        viewer.setWindowTitle(LiteralWindowTitle(itemText));
        viewer.SetPrompt(&prompt);
        viewer.SetFolders(folders);
        const Status drawn = viewer.ShowPicture(FormatOfEntry(entry)->format, entry.data);
        if (!drawn) {
            prompt.ShowMessage(
                QCoreApplication::translate("ViewerDispatch",
                                            "The picture \"%1\" cannot be shown in full: %2.")
                    .arg(QString::fromStdString(itemText), QString::fromStdString(drawn.message()))
                    .toStdString(),
                MessageIcon::Exclamation, MessageButtons::Ok);
        }
        // Runs after a failed ShowPicture too, so the message comes first and the window with the
        // drawn part follows.
        show(viewer);
    }
}

}  // namespace skn
