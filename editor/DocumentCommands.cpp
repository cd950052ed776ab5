/*
 * Runs the File and Edit commands: they gather answers through the prompt, call the document and
 * turn the status or report it returns into messages. Commands that would drop the open document
 * go through MaybeSave first and stop when it returns false. Opening and saving meet in OpenPath
 * and SaveDocument, whichever command started them, and an empty path tells SaveDocument to ask
 * for one. Opening, saving and extracting run inside a block of their own, so that the work object
 * from BeginWork is gone before the outcome is shown.
 */
#include "editor/DocumentCommands.h"

#include <optional>

#include "core/CodePage.h"
#include "core/FileSystem.h"
#include "core/PackageIo.h"
#include "core/Paths.h"
#include "core/Translation.h"
#include "core/Version.h"
#include "document/ExtractionPlan.h"

namespace skn {

namespace {

// The filters are made when a dialog is shown, so that their descriptions are translated.
std::vector<FileFilter> SkinFilter() {
    return {{Translate("DocumentCommands", "Quillfire2 Skin Files (*.skn)"), {"*.skn"}},
            {Translate("DocumentCommands", "All Files (*.*)"), {"*.*"}}};
}

std::vector<FileFilter> AllFilesFilter() {
    return {{Translate("DocumentCommands", "All Files (*.*)"), {"*.*"}}};
}

const std::string kLineBreak = "\n";
// How many damaged entries the warning names before it only counts the rest.
constexpr std::size_t kDamagedNamesShown = 5;

// As messages show it: control characters escaped, so that a name cannot break the text.
std::string EntryView(const SkinPackage& package, std::size_t index) {
    // The index is not checked here, so it must belong to the package as it stands now.
    return EscapedForLine(ToCharacterView(package.entries[index].name));
}

}  // namespace

ReplaceChoice AskToReplaceExisting(Prompt& prompt, const ExtractionPlan& plan) {
    const std::size_t count = plan.ExistingCount();
    // With nothing to overwrite the answer is Replace, so a caller can go straight on and has only
    // Cancel to treat as a stop.
    if (count == 0) return ReplaceChoice::Replace;
    return prompt.AskReplaceExisting(count, plan.folder);
}

DocumentCommands::DocumentCommands(Document& document, Prompt& prompt)
    : document_(document), prompt_(prompt) {}

bool DocumentCommands::MaybeSave() {
    // Must run before modified() is read: the changes it brings into the document can be what
    // makes the document modified.
    if (beforeClosing_ && !beforeClosing_()) return false;
    if (!document_.modified()) return true;
    switch (prompt_.AskSaveChanges(document_.QuestionName())) {
        case SaveChoice::Save:
            // An empty path here leads to the Save As dialog. Cancelling that dialog, or a failed
            // write, returns false, so the caller does not drop the changes.
            return SaveDocument(document_.path());
        case SaveChoice::Discard:
            // Discard only gives permission and changes nothing itself. If the user then cancels
            // the Open dialog, the document stays open with its changes.
            return true;
        case SaveChoice::Cancel:
            break;
    }
    return false;
}

void DocumentCommands::New() {
    if (!MaybeSave()) return;
    document_.New();
}

void DocumentCommands::Open() {
    if (!MaybeSave()) return;
    const std::string path = ChooseFile(prompt_, &folders_, FileDialogKind::Open,
                                        Translate("DocumentCommands", "Open"), SkinFilter());
    if (path.empty()) return;
    OpenPath(path);
}

void DocumentCommands::OpenDropped(const std::string& path) {
    if (!MaybeSave()) return;
    OpenPath(path);
}

bool DocumentCommands::OpenPath(const std::string& path) {
    // Declared outside the block so that the result outlives the work object, which ends at the
    // closing brace, before any message box appears.
    Status opened;
    {
        const auto work = prompt_.BeginWork(
            FillIn(Translate("DocumentCommands", "Opening %1"), {FileNameOf(path)}), 0, false);
        opened = document_.Open(path);
    }
    if (Status status = opened; !status) {
        prompt_.ShowMessage(status.message(), MessageIcon::Exclamation, MessageButtons::Ok);
        return false;
    }
    const SkinPackage& package = document_.package();
    const std::vector<std::int32_t> damaged = DamagedEntries(package);
    // From here on the file is open, so the result is true with or without damaged entries; the
    // rest only builds the warning.
    if (damaged.empty()) return true;
    std::string text = FillIn(
        damaged.size() == 1
            ? Translate("DocumentCommands",
                        "%1\n%2 entry is damaged and cannot be unpacked, viewed or extracted:")
            : Translate("DocumentCommands",
                        "%1\n%2 entries are damaged and cannot be unpacked, viewed or "
                        "extracted:"),
        {path, std::to_string(damaged.size())});
    // Names at most kDamagedNamesShown entries, one per line. With 7 damaged entries, five are
    // named and the line "and 2 more." follows; with exactly 5 all are named and that line is left
    // out.
    for (std::size_t i = 0; i < damaged.size() && i < kDamagedNamesShown; ++i) {
        text += kLineBreak + EntryView(package, static_cast<std::size_t>(damaged[i]));
    }
    if (damaged.size() > kDamagedNamesShown) {
        text += kLineBreak + FillIn(Translate("DocumentCommands", "and %1 more."),
                                    {std::to_string(damaged.size() - kDamagedNamesShown)});
    }
    prompt_.ShowMessage(text, MessageIcon::Exclamation, MessageButtons::Ok);
    return true;
}

bool DocumentCommands::Save() {
    // A new document passes an empty path whatever path() holds, which makes SaveDocument show the
    // dialog.
    return SaveDocument(document_.state() == DocumentState::NewDocument ? std::string()
                                                                        : document_.path());
}

bool DocumentCommands::SaveAs() { return SaveDocument({}); }

bool DocumentCommands::SaveDocument(const std::string& path) {
    std::string target = path;
    if (target.empty()) {
        // Save As starts beside the document's own file while it is there.
        const std::string& current = document_.path();
        std::optional<std::string> folder;
        // When the document has no path or its file is gone, folder stays unset and ChooseFile
        // falls back to the folder remembered for Save As.
        if (!current.empty() && FileExists(current)) folder = FolderOf(current);
        target = ChooseFile(prompt_, &folders_, FileDialogKind::SaveAs,
                            Translate("DocumentCommands", "Save As"), SkinFilter(), folder);
        if (target.empty()) return false;
    }
    // Tested after the dialog, so that picking the document's own file there asks the same
    // question as a plain Save. The tests run in this order so that the disk is looked at only for
    // the document's own path, and the user is asked only when that file has changed.
    if (target == document_.path() && document_.ChangedOnDisk() &&
        !prompt_.ConfirmReplaceChanged(target)) {
        return false;
    }
    Status saved;
    {
        const auto work = prompt_.BeginWork(
            FillIn(Translate("DocumentCommands", "Saving %1"), {FileNameOf(target)}), 0, false);
        saved = document_.SaveTo(target);
    }
    if (Status status = saved; !status) {
        prompt_.ShowMessage(status.message(), MessageIcon::Exclamation, MessageButtons::Ok);
        return false;
    }
    return true;
}

void DocumentCommands::Close() {
    if (!MaybeSave()) return;
    document_.Close();
}

void DocumentCommands::InsertFile() {
    const std::string path = ChooseFile(prompt_, &folders_, FileDialogKind::InsertFile,
                                        Translate("DocumentCommands", "Open"), AllFilesFilter());
    if (path.empty()) return;
    // No MaybeSave is needed, since inserting adds to the open document. The result can be ignored
    // because a failure has already been shown.
    InsertFileItem(path);
}

bool DocumentCommands::InsertFileItem(const std::string& path) {
    if (Status status = document_.Insert(path); !status) {
        prompt_.ShowMessage(status.message(), MessageIcon::Exclamation, MessageButtons::Ok);
        return false;
    }
    return true;
}

void DocumentCommands::InsertFiles(const std::vector<std::string>& paths) {
    const auto work =
        prompt_.BeginWork(Translate("DocumentCommands", "Inserting files"), paths.size(), true);
    // Groups the insertions for Undo until it goes out of scope, which also happens on the early
    // return below.
    const ChangeGroup oneUndoStep(document_);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Advance is given the number of paths already handled, starting at 0. When it returns
        // false, paths[i] and those after it are left out, while the files inserted so far stay in
        // the document.
        if (!work->Advance(i)) return;
        InsertFileItem(paths[i]);
    }
}

void DocumentCommands::Extract(const std::vector<std::int32_t>& rows) {
    const std::string chosen =
        prompt_.BrowseForFolder(Translate("DocumentCommands", "Browser for Folder"));
    if (chosen.empty()) return;

    std::vector<std::size_t> indexes;
    for (const std::int32_t row : rows) {
        // Negative rows are dropped before the cast, which would turn -1 into the largest
        // std::size_t value.
        if (row >= 0) indexes.push_back(static_cast<std::size_t>(row));
    }
    const ExtractionPlan plan = document_.PlanExtraction(indexes, chosen);
    // Asked once for the whole plan and before any writing, so Cancel leaves the folder untouched.
    const ReplaceChoice answer = AskToReplaceExisting(prompt_, plan);
    if (answer == ReplaceChoice::Cancel) return;
    const ExistingFiles existing =
        answer == ReplaceChoice::Skip ? ExistingFiles::Skip : ExistingFiles::Replace;
    ExtractionReport report;
    {
        const auto work = prompt_.BeginWork(Translate("DocumentCommands", "Extracting entries"),
                                            plan.items.size(), true);
        // The callback hands Advance's answer back to the extraction, which is how a request to
        // stop gets through; report.stopped then selects the wording below.
        report = document_.Extract(plan, existing,
                                   [&work](std::size_t done) { return work->Advance(done); });
    }

    const SkinPackage& package = document_.package();
    // Counts the files really written, not the rows selected. If 4 of 10 planned files were
    // written before a stop, the text begins "4 of 10 files"; after a full run the plural form
    // starts at 2.
    const std::size_t n = report.written.size();
    std::string text;
    if (report.stopped) {
        // Stopped part-way: how far it got, so that the folder is not taken for complete.
        text = FillIn(Translate("DocumentCommands",
                                "%1 of %2 files has been extracted to\n%3\n\nThe "
                                "extraction was stopped before the others."),
                      {std::to_string(n), std::to_string(plan.items.size()), plan.folder});
    } else {
        text = FillIn(n > 1 ? Translate("DocumentCommands", "%1 files has been extracted to\n%2")
                            : Translate("DocumentCommands", "%1 file has been extracted to\n%2"),
                      {std::to_string(n), plan.folder});
    }
    std::string substitutes;
    for (const std::size_t index : report.written) {
        const std::string view = EntryView(package, index);
        const std::string file = ExtractFileName(package.entries[index].name);
        // Compares the file name used on disk with the name as messages show it, and lists the
        // pair only when they differ. The lines are collected first so that the heading appears
        // only when there is something under it.
        if (file != view) {
            substitutes +=
                kLineBreak + FillIn(Translate("DocumentCommands", "%1 as %2"), {view, file});
        }
    }
    if (!substitutes.empty())
        text += kLineBreak + kLineBreak +
                Translate("DocumentCommands", "Written under other names:") + substitutes;
    if (!report.skipped.empty()) {
        text += kLineBreak + kLineBreak +
                Translate("DocumentCommands", "Kept, since they already exist:");
        for (const std::size_t index : report.skipped) {
            // Shows the name on disk rather than the entry's name, since that is the file the user
            // will find in the folder.
            text += kLineBreak + ExtractFileName(package.entries[index].name);
        }
    }
    prompt_.ShowMessage(text, MessageIcon::None, MessageButtons::Ok);

    // Failures get a second box with a warning icon, after the count report, so the report appears
    // even when nothing could be written.
    if (report.failures.empty()) return;
    std::string failures = Translate("DocumentCommands", "These entries could not be extracted:");
    for (const auto& failure : report.failures) {
        failures += kLineBreak + failure.second.message();
    }
    prompt_.ShowMessage(failures, MessageIcon::Exclamation, MessageButtons::Ok);
}

void DocumentCommands::Delete(const std::vector<std::int32_t>& rows) {
    // Held until the function returns, so it covers the whole deletion. As with opening and
    // saving, it is begun with a total of 0 and Advance is not called.
    const auto work =
        prompt_.BeginWork(Translate("DocumentCommands", "Deleting entries"), 0, false);
    document_.Delete(rows);
}

bool DocumentCommands::Rename(std::size_t row, const std::string& utf8) {
    // A negative result means that no other entry has the name. The question comes before the
    // rename is tried, so a name confirmed here can still be refused below.
    if (const std::int32_t other = document_.FindNameClash(row, utf8); other >= 0) {
        if (!prompt_.ConfirmNameClash(
                static_cast<std::size_t>(other) + 1,
                EntryView(document_.package(), static_cast<std::size_t>(other)),
                EscapedForLine(utf8))) {
            return false;
        }
    }
    if (Status status = document_.Rename(row, utf8); !status) {
        prompt_.ShowMessage(
            FillIn(Translate("DocumentCommands", "The entry cannot be renamed.\n%1"),
                   {status.message()}),
            MessageIcon::Exclamation, MessageButtons::Ok);
        return false;
    }
    return true;
}

void DocumentCommands::Replace(std::size_t row) {
    // Checked before the dialog, so the user is not asked to pick a file for a row that does not
    // exist. ReplaceWith has no such check of its own and passes the row straight to the document.
    if (row >= document_.package().entries.size()) return;
    const std::string path = ChooseReplacement();
    if (!path.empty()) ReplaceWith(row, path);
}

std::string DocumentCommands::ChooseReplacement() {
    // Uses its own dialog kind, so the folder remembered for Replace is independent of the one for
    // InsertFile.
    return ChooseFile(prompt_, &folders_, FileDialogKind::Replace,
                      Translate("DocumentCommands", "Replace"), AllFilesFilter());
}

void DocumentCommands::ReplaceWith(std::size_t row, const std::string& path) {
    if (Status status = document_.ReplaceWithFile(row, path); !status) {
        prompt_.ShowMessage(status.message(), MessageIcon::Exclamation, MessageButtons::Ok);
    }
}

std::vector<std::int32_t> DocumentCommands::Undo() { return document_.Undo(); }

std::vector<std::int32_t> DocumentCommands::Redo() { return document_.Redo(); }

void DocumentCommands::About() {
    const std::string text =
        FillIn(Translate("DocumentCommands",
                         "%1 (%2)\nA Quillfire2 Skin editor\n\n"
                         "Written by the Quillfire2 Skin Editor developers.\n\n"
                         "Uses zLib to compress and decompress\n\n"
                         "Released under the MIT License.\n"),
               {ProgramName(), kVersion});
    // Passes a title of its own, unlike the other messages here.
    prompt_.ShowMessage(text, MessageIcon::Information, MessageButtons::Ok,
                        Translate("DocumentCommands", "About"));
}

}  // namespace skn
