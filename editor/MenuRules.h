#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "document/Document.h"

namespace skn {

// Every command that the main window offers through a menu item, a context menu item or a key
// of its own. A key that runs a menu item's command has its own row, with the item's rule.
enum class MenuCommand {
    New,
    Open,
    Save,
    SaveAs,
    Close,
    Properties,
    Exit,
    InsertFile,
    Extract,
    Delete,
    SelectAll,
    About,
    Undo,
    Redo,
    View,
    EditText,
    Rename,
    Replace,
    EditExternal,
    OpenWith,
    ImportPicture,
    ExportPng,
    ContextExtract,
    ContextDelete,
    CheckPackage,
    ExitKey,
    CloseKey,
    SaveAsKey,
    RenameKey,
    CheckKey,
};
inline constexpr std::size_t kMenuCommandCount =
    static_cast<std::size_t>(MenuCommand::CheckKey) + 1;

// Which commands may run at one moment.
class EnabledCommands {
  public:
    bool operator[](MenuCommand command) const { return enabled_[Index(command)]; }
    void Set(MenuCommand command, bool enabled) { enabled_[Index(command)] = enabled; }

  private:
    static std::size_t Index(MenuCommand command) { return static_cast<std::size_t>(command); }
    std::array<bool, kMenuCommandCount> enabled_{};
};

// The enable rules of the window's menus for the document and the selected rows (any order,
// each once; rows out of range count as not selected):
// - always: New, Open, Exit (and its key), About;
// - with a document open: Save, Save As, Close, Properties (and the keys of Save As and
//   Close), Insert File, Select All, Import Picture, Check Package (and its key); Undo and
//   Redo when the document has a change to take back or do again;
// - with at least one row selected: Extract and Delete (menu and context menu alike); View
//   when one of them opens in a viewer (a text or a picture by its name); Export as PNG when
//   one of them is a picture;
// - with exactly one row selected: Rename (and its key) and Replace; Edit Text when it opens
//   in the text editor (IsTextEntry); the external edit items when it is not damaged.
// Never fails.
EnabledCommands EnabledCommandsFor(const Document& document,
                                   const std::vector<std::int32_t>& selectedRows);

// The command's name as its enum spells it ("SaveAsKey"), for messages and test rows.
std::string_view MenuCommandName(MenuCommand command);

}  // namespace skn
