/*
 * Works out which menu commands may run, from the document's state and the selected rows.
 * EnabledCommandsFor starts with everything off and switches commands on in widening stages,
 * returning early when a stage's condition fails: no document, no valid selected row, or more than
 * one. A command is therefore off unless a stage that was reached turned it on. MenuCommandName is
 * a separate lookup from a command to its spelling.
 */
#include "editor/MenuRules.h"

#include "core/CodePage.h"
#include "document/EntryView.h"
#include "document/TextEdit.h"
#include "pictures/PictureFormats.h"

namespace skn {

EnabledCommands EnabledCommandsFor(const Document& document,
                                   const std::vector<std::int32_t>& selectedRows) {
    using C = MenuCommand;
    EnabledCommands enabled;
    for (const C command : {C::New, C::Open, C::Exit, C::ExitKey, C::About})
        enabled.Set(command, true);
    const bool open = document.HasDocument();
    if (!open) return enabled;
    for (const C command :
         {C::Save, C::SaveAs, C::SaveAsKey, C::Close, C::CloseKey, C::Properties, C::InsertFile,
          C::SelectAll, C::ImportPicture, C::CheckPackage, C::CheckKey}) {
        enabled.Set(command, true);
    }
    enabled.Set(C::Undo, document.CanUndo());
    enabled.Set(C::Redo, document.CanRedo());

    const auto& entries = document.package().entries;
    // Points into the package's entries and is used only within this call, while the document is
    // not changed.
    const SkinEntry* single = nullptr;
    std::size_t selected = 0;
    bool anyViewable = false;
    bool anyPicture = false;
    for (const std::int32_t row : selectedRows) {
        // The sign is tested before the cast, since -1 as std::size_t would be a huge number.
        // Skipped rows are not counted, so a selection of stale rows alone behaves like an empty
        // one.
        if (row < 0 || static_cast<std::size_t>(row) >= entries.size()) continue;
        const SkinEntry& entry = entries[static_cast<std::size_t>(row)];
        // Only the count beyond one matters, so a large selection need not be read whole
        // once both kinds are found.
        if (++selected == 1) single = &entry;
        // View goes by the entry's name, whereas Export as PNG asks IsPicture about the entry
        // itself, so the two flags can differ for the same entry. Once a flag is true its test is
        // no longer run.
        anyViewable = anyViewable || ViewerFor(ToCharacterView(entry.name)) != ViewerKind::None;
        anyPicture = anyPicture || IsPicture(entry);
        // After this break, selected is a lower bound: with 500 rows that start with a text and a
        // picture it ends at 2. That is enough, as it is compared only with 0 and 1 below. The
        // test for more than one must stay, or a first row that sets both flags would end the loop
        // and pass for a single selection.
        if (selected > 1 && anyViewable && anyPicture) break;
    }
    if (selected == 0) return enabled;
    for (const C command : {C::Extract, C::Delete, C::ContextExtract, C::ContextDelete})
        enabled.Set(command, true);
    enabled.Set(C::View, anyViewable);
    enabled.Set(C::ExportPng, anyPicture);
    // Past this line exactly one valid row was counted, so single is not null.
    if (selected != 1) return enabled;
    for (const C command : {C::Rename, C::RenameKey, C::Replace}) enabled.Set(command, true);
    enabled.Set(C::EditText, IsTextEntry(*single));
    // The same condition as in ExternalEdits::Open, which refuses a damaged entry.
    enabled.Set(C::EditExternal, !single->damaged());
    enabled.Set(C::OpenWith, !single->damaged());
    return enabled;
}

// The switch has no default, so compilers that check enum switches can warn when a new command
// lacks a name. The views point at string literals and stay valid for the whole run.
std::string_view MenuCommandName(MenuCommand command) {
    switch (command) {
        case MenuCommand::New:
            return "New";
        case MenuCommand::Open:
            return "Open";
        case MenuCommand::Save:
            return "Save";
        case MenuCommand::SaveAs:
            return "SaveAs";
        case MenuCommand::Close:
            return "Close";
        case MenuCommand::Properties:
            return "Properties";
        case MenuCommand::Exit:
            return "Exit";
        case MenuCommand::InsertFile:
            return "InsertFile";
        case MenuCommand::Extract:
            return "Extract";
        case MenuCommand::Delete:
            return "Delete";
        case MenuCommand::SelectAll:
            return "SelectAll";
        case MenuCommand::About:
            return "About";
        case MenuCommand::Undo:
            return "Undo";
        case MenuCommand::Redo:
            return "Redo";
        case MenuCommand::View:
            return "View";
        case MenuCommand::EditText:
            return "EditText";
        case MenuCommand::Rename:
            return "Rename";
        case MenuCommand::Replace:
            return "Replace";
        case MenuCommand::EditExternal:
            return "EditExternal";
        case MenuCommand::OpenWith:
            return "OpenWith";
        case MenuCommand::ImportPicture:
            return "ImportPicture";
        case MenuCommand::ExportPng:
            return "ExportPng";
        case MenuCommand::ContextExtract:
            return "ContextExtract";
        case MenuCommand::ContextDelete:
            return "ContextDelete";
        case MenuCommand::CheckPackage:
            return "CheckPackage";
        case MenuCommand::ExitKey:
            return "ExitKey";
        case MenuCommand::CloseKey:
            return "CloseKey";
        case MenuCommand::SaveAsKey:
            return "SaveAsKey";
        case MenuCommand::RenameKey:
            return "RenameKey";
        case MenuCommand::CheckKey:
            return "CheckKey";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

}  // namespace skn
