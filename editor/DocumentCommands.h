#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/ExtractionPlan.h"
#include "editor/DialogFolders.h"
#include "editor/Prompt.h"

namespace skn {

// The question that Extract (and Export as PNG) asks once before writing when some of the
// plan's targets exist. Replace without asking when none exists.
ReplaceChoice AskToReplaceExisting(Prompt& prompt, const ExtractionPlan& plan);

// The File and Edit commands of the editor over one document: each asks what it needs
// through the prompt, runs the document's operation and reports the outcome in the messages
// the editor shows. Front ends call these and only map the document's changes to widgets.
class DocumentCommands {
  public:
    // Both must outlive the commands. The file dialogs start in the current folder.
    DocumentCommands(Document& document, Prompt& prompt);

    // Where the file dialogs of this run start; shared with the other windows' dialogs.
    DialogFolders& folders() { return folders_; }

    // Asks, before anything else, the question set here (external edits: their changes go
    // into the document first); it returns false to stop, as Cancel does. Empty asks nothing.
    void SetBeforeClosing(std::function<bool()> ask) { beforeClosing_ = std::move(ask); }

    // The question of SetBeforeClosing, then the close question when the document is
    // modified: Yes saves (Save As for a document without a path), No goes on, Cancel stops.
    // True when the caller may go on and drop the changes; false when the user cancelled or
    // the save did not happen.
    bool MaybeSave();

    // New, after MaybeSave.
    void New();
    // MaybeSave, then the Open dialog, then OpenPath.
    void Open();
    // MaybeSave, then OpenPath: a package file dropped on the empty window.
    void OpenDropped(const std::string& path);
    // Opens the file. A file that fails to load is reported and changes nothing; damaged
    // entries are opened and named in a warning. True when the file was opened.
    bool OpenPath(const std::string& path);
    // Save: to the document's path, or through Save As for a new document.
    bool Save();
    // Save As: the dialog, then the write.
    bool SaveAs();
    // Writes to path, or to a path from the Save As dialog when path is empty. When the
    // document's own file was changed by another program since it was opened or saved, asks
    // first whether to replace it; No cancels. True when written; false when the dialog or
    // the question was cancelled or writing failed (after a message), with the document
    // unchanged.
    bool SaveDocument(const std::string& path);
    // Close, after MaybeSave.
    void Close();

    // The Open dialog over all files, then InsertFileItem.
    void InsertFile();
    // Inserts the file; false, after a message with the cause, when it could not be inserted.
    bool InsertFileItem(const std::string& path);
    // Inserts every path in order; each failure is reported and the others still go in. One
    // Undo takes them all out again.
    void InsertFiles(const std::vector<std::string>& paths);
    // The folder dialog, then each selected row's own entry into it. Files already there are
    // replaced only after the replace question (Yes replaces, No skips them, Cancel writes
    // nothing); anything at a target counts as there, a symbolic link too, and is replaced
    // itself, never followed. The package's own file is never a target. Shows the count
    // report (how many of how many, and that it stopped, when the user stopped it), then one
    // message listing what failed.
    void Extract(const std::vector<std::int32_t>& rows);
    // Removes the entries at the rows.
    void Delete(const std::vector<std::int32_t>& rows);

    // Renames the entry at row to the UTF-8 text. A name the format refuses is reported; a
    // name another entry has (ignoring letter case) is used only after Yes. True when the
    // entry has the name now; false leaves it as it was, for the user to try again.
    bool Rename(std::size_t row, const std::string& utf8);
    // An Open dialog, then the chosen file's bytes become the entry's data in place.
    void Replace(std::size_t row);
    // The Open dialog of Replace: the chosen path, or "" when cancelled.
    std::string ChooseReplacement();
    // The file's bytes become the data of the entry at row in place; a failure is reported.
    void ReplaceWith(std::size_t row, const std::string& path);
    // Takes back the last change, or does again the last one taken back; the rows touched,
    // for the view to select.
    std::vector<std::int32_t> Undo();
    std::vector<std::int32_t> Redo();
    // The About box.
    void About();

  private:
    Document& document_;
    Prompt& prompt_;
    DialogFolders folders_;
    std::function<bool()> beforeClosing_;
};

}  // namespace skn
