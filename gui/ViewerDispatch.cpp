#include "gui/ViewerDispatch.h"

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
        if (row < 0 || static_cast<std::size_t>(row) >= package.entries.size()) continue;
        const SkinEntry& entry = package.entries[static_cast<std::size_t>(row)];
        const std::string itemText = ToCharacterView(entry.name);
        const ViewerKind kind = ViewerFor(itemText);
        if (kind == ViewerKind::None) continue;
        if (entry.damaged()) {
            prompt.ShowMessage(
                "The entry \"" + itemText + "\" cannot be shown: " + DamageCause(entry) + ".",
                MessageIcon::Exclamation, MessageButtons::Ok);
            continue;
        }
        if (kind == ViewerKind::Text) {
            TextViewer viewer(owner);
            viewer.setWindowTitle(LiteralWindowTitle(itemText));
            viewer.SetText(QString::fromStdString(EntryText(entry)));
            show(viewer);
            return;
        }
        ImageViewer viewer(owner);
        viewer.setWindowTitle(LiteralWindowTitle(itemText));
        viewer.SetPrompt(&prompt);
        viewer.SetFolders(folders);
        const Status drawn = viewer.ShowPicture(FormatOfEntry(entry)->format, entry.data);
        if (!drawn) {
            prompt.ShowMessage("The picture \"" + itemText +
                                   "\" cannot be shown in full: " + drawn.message() + ".",
                               MessageIcon::Exclamation, MessageButtons::Ok);
        }
        show(viewer);
    }
}

}  // namespace skn
