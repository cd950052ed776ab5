#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "core/Status.h"
#include "document/ExtractionPlan.h"
#include "document/NameRules.h"

namespace skn {

enum class DocumentState : std::int32_t { NoDocument = 0, NewDocument = 1, OpenedDocument = 2 };

inline constexpr const char* kProgramName = "Quillfire2 Skin Editor";

// kProgramName in the user's language, as captions and the About box show it.
std::string ProgramName();

// Told of every change of a document, so that a view can follow it without rereading all.
class DocumentObserver {
  public:
    virtual ~DocumentObserver() = default;
    // The package was replaced or emptied (New, Open, Close): every entry may differ.
    virtual void EntriesReset() {}
    // Entries now stand at these rows (ascending, no duplicates, numbered after the
    // insertion); the others kept their order around them.
    virtual void EntriesInserted(const std::vector<std::int32_t>& /*rows*/) {}
    // The entries at these rows (ascending, no duplicates) were removed.
    virtual void EntriesRemoved(const std::vector<std::int32_t>& /*rows*/) {}
    // The name or the data of the entry at `row` changed.
    virtual void EntryChanged(std::size_t /*row*/) {}
    // The state, the path or the modified flag changed.
    virtual void StateChanged() {}
};

// The entries that inserting the files at paths (in that order) would append, each named and
// packed as Insert does: first every name is checked (CheckInsertedName), then the files are
// read and packed on several threads. All or nothing: `each` receives one status per path,
// the name refusals alone when any name is refused (no file is then read), else the
// reading's; the result is then the first refusal.
Result<std::vector<SkinEntry>> ReadInsertedFiles(const std::vector<std::string>& paths,
                                                 std::vector<Status>& each);

// Saves, at path, a new package with the default ID holding the files at paths in order,
// each named and packed as ReadInsertedFiles gives them and saved as Document::SaveTo saves,
// but written while the files are read, so that memory follows the few files in hand, not the
// package. All or nothing as ReadInsertedFiles: `each` receives one status per path, the name
// refusals alone when any name is refused (no file is then read), else the reading's; any
// failure leaves the file at path as it was. Returns the first refusal, else the first file's
// failure, else the save's. `names` receives the entries' names.
Status SaveFilesAsPackage(const std::string& path, const std::vector<std::string>& paths,
                          std::vector<Status>& each, std::vector<std::string>* names = nullptr);

// The open document: the one package, its state, its path and whether it has unsaved
// changes. Every change goes through one of the operations below, which keep the observer
// informed; none of them shows anything.
class Document {
  public:
    Document();

    // The observer must outlive the document or be replaced first; nullptr for none.
    void SetObserver(DocumentObserver* observer) { observer_ = observer; }

    DocumentState state() const { return state_; }
    bool modified() const { return modified_; }
    const std::string& path() const { return path_; }
    const SkinPackage& package() const { return package_; }
    bool HasDocument() const { return state_ != DocumentState::NoDocument; }

    // The name the close question uses: the full path, or "Untitled" without one.
    std::string QuestionName() const;
    // The window caption of the state: the program name with no document, else the file
    // name (or "Untitled"), "*" when modified, " - " and the program name.
    std::string Caption() const;

    // An empty package with the default ID; state NewDocument, no path, unmodified.
    void New();
    // Loads the file; on success state OpenedDocument with that path, unmodified. On failure
    // nothing changes and the status says why.
    Status Open(const std::string& path);
    // A package loaded elsewhere (from standard input) as the document: state NewDocument,
    // no path, unmodified.
    void OpenLoaded(SkinPackage package);
    // Writes the package to path; on success state OpenedDocument with that path,
    // unmodified. On failure nothing changes (the file on disk neither).
    Status SaveTo(const std::string& path);
    // No document: state NoDocument, empty package, no path, unmodified.
    void Close();
    // True when the file at the document's path is no longer the one last opened or saved
    // there (device, inode, size or modification time differ): another program changed or
    // replaced it. False without a path, or when nothing stands there now.
    bool ChangedOnDisk() const;

    // Every change below can be undone and redone, marks the document modified, and is
    // recorded by moving the entries it takes out or replaces into the history: memory grows
    // with what changed, never by a copy of the package.

    // Appends the file as a new last entry, its name checked as CheckInsertedName checks it.
    // On failure nothing changes.
    Status Insert(const std::string& path);
    // Removes the entries at the rows (any order; out-of-range rows ignored); nothing happens
    // when none is in range.
    void Delete(std::vector<std::int32_t> rows);
    // Sets the ID to these package bytes; the caller has checked that the format can hold
    // them.
    void SetId(std::string idBytes);
    // Renames the entry at row to the UTF-8 text, encoded in the package code page; it keeps
    // its position. Fails with NameRefused (empty, '/', '\\' or a control character),
    // Encoding (a character the code page lacks) or FormatLimit (over 255 bytes), or NotFound
    // for a row out of range; then nothing changes. The same name changes nothing.
    Status Rename(std::size_t row, const std::string& utf8);
    // The row of another entry whose name equals the UTF-8 text when ASCII letter case is
    // ignored, or -1.
    std::int32_t FindNameClash(std::size_t row, const std::string& utf8) const;
    // The file's bytes become the data of the entry at row, packed as Insert packs them;
    // name and position stay. Fails as Insert does, or NotFound; then nothing changes.
    Status ReplaceWithFile(std::size_t row, const std::string& path);
    // Appends a new last entry of these name bytes holding the file bytes, packed as Insert
    // packs a file (two zero bytes added). Fails as PackEntry does; then nothing changes.
    Status InsertFileBytes(std::string nameBytes, ByteBuffer fileBytes);
    // Appends the packed entries (from ReadInsertedFiles or PackEntry) in order as new last
    // entries, as one change. Fails with OutOfMemory; then nothing changes.
    Status AppendEntries(std::vector<SkinEntry> entries);
    // Puts each packed entry in, in order, as skntool's add does: an entry whose name the
    // player takes for that of an entry already there (FindEntryForPlayer, earlier ones of
    // the list included) goes into the first such entry in place when replaceSameName, and
    // is appended otherwise, as is any other. Returns for each, in order, the row of that
    // same-named entry (or nothing) and whether it was replaced. Undo takes them back as one
    // step. A failure (OutOfMemory) stops at that entry, leaving the ones before it in.
    struct AddedEntry {
        std::optional<std::size_t> sameName;
        bool replaced = false;
    };
    Result<std::vector<AddedEntry>> AddEntries(std::vector<SkinEntry> entries,
                                               bool replaceSameName);
    // The file bytes become the data of the entry at row, packed as Insert packs a file; name
    // and position stay. Fails with NotFound or as PackEntry does; then nothing changes.
    Status ReplaceWithFileBytes(std::size_t row, ByteBuffer fileBytes);
    // The bytes become the data of the entry at row as they stand (nothing appended), packed
    // by PackEntryData, so that even an empty text is a stream the player unpacks. Fails with
    // NotFound or as PackEntryData does; then nothing changes.
    Status ReplaceWithEntryData(std::size_t row, ByteBuffer data);

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // Takes back the last change (or does the last one taken back again) and returns the
    // rows it touched, ascending, as they stand now; empty when there was nothing to do.
    // The changes of one group go back (and come again) together; their rows are then those
    // that each of them touched. Coming back to the state last saved or opened clears the
    // modified flag.
    std::vector<std::int32_t> Undo();
    std::vector<std::int32_t> Redo();

    // The changes made from BeginGroup to the matching EndGroup form one group, which Undo
    // and Redo take as one step, as a user expects of one command (a drop of many files).
    // Groups may nest; the outermost one counts. Changing nothing in between records nothing.
    void BeginGroup();
    void EndGroup();

    // PlanExtraction over the document's package, its own file being never a target.
    ExtractionPlan PlanExtraction(const std::vector<std::size_t>& indexes,
                                  const std::string& folder, const std::string& suffix = {}) const {
        return skn::PlanExtraction(package_, path_, indexes, folder, suffix);
    }
    // ExtractPlanned from the document's package; never changes the document.
    ExtractionReport Extract(const ExtractionPlan& plan, ExistingFiles existing,
                             const std::function<bool(std::size_t)>& step = {},
                             const ExtractOptions& options = {}) const {
        return ExtractPlanned(package_, plan, existing, step, options);
    }

  private:
    // One change as it can be reversed. Applying it swaps what it holds with what the
    // package holds, so the same record serves undo and redo.
    struct Change {
        enum class Kind { Insert, Remove, Rename, Replace, SetId };
        Kind kind = Kind::Insert;
        // Insert: the rows the entries now hold; Remove: the rows they held, with the
        // entries. Rename/Replace: one row.
        std::vector<std::int32_t> rows;
        std::vector<SkinEntry> entries;
        std::string text;  // Rename: the other name; SetId: the other ID
        std::uint64_t id = 0;
        std::uint64_t group = 0;  // changes of one group share it; 0: a change of its own
    };

    // The one place that sets the state, the path and the modified flag.
    void Transition(DocumentState state, std::string path, bool modified);
    // The package becomes this one, with no history, in the state and path given, unmodified.
    void ResetTo(SkinPackage package, DocumentState state, std::string path);
    // Records the entry just appended as an insertion.
    void RecordAppended();
    // Records a change just made and clears what could be redone.
    void Record(Change change);
    void ClearHistory();
    // Applies the reverse of the change to the package, turning it into its own reverse;
    // returns the rows touched.
    std::vector<std::int32_t> Reverse(Change& change);
    // Undo and Redo: reverses the newest change of `from`, or its whole group, onto `to`.
    std::vector<std::int32_t> Step(std::vector<Change>& from, std::vector<Change>& to);
    void UpdateModified();

    SkinPackage package_;
    DocumentState state_ = DocumentState::NoDocument;
    std::string path_;
    // The file at path_ as last opened or saved.
    std::optional<FileIdentity> diskIdentity_;
    bool modified_ = false;
    DocumentObserver* observer_ = nullptr;
    std::vector<Change> undo_;
    std::vector<Change> redo_;
    std::uint64_t lastChangeId_ = 0;
    // The id of the newest change in the state last saved or opened (0: none).
    std::uint64_t savedChangeId_ = 0;
    int openGroups_ = 0;
    std::uint64_t group_ = 0;
    std::uint64_t lastGroup_ = 0;
};

// Holds a group of the document's changes open for its lifetime (Document::BeginGroup).
class ChangeGroup {
  public:
    explicit ChangeGroup(Document& document) : document_(document) { document_.BeginGroup(); }
    ~ChangeGroup() { document_.EndGroup(); }
    ChangeGroup(const ChangeGroup&) = delete;
    ChangeGroup& operator=(const ChangeGroup&) = delete;

  private:
    Document& document_;
};

}  // namespace skn
