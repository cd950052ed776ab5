/*
 * Keeps one skin package open and edits it through records that serve undo and redo alike. A
 * deletion, rename, replacement or ID change is built as a Change, applied by Reverse, which
 * leaves the displaced content in the record, and then stacked by Record; an append changes the
 * package first and records its rows after. Step moves records between the two stacks through the
 * same Reverse. After an edit or a step, the modified flag follows from comparing the newest undo
 * record's id with the saved one. Two free functions turn files into entries or into a saved
 * package without a document.
 */
#include "document/Document.h"

#include <algorithm>
#include <optional>

#include "core/CodePage.h"
#include "core/FileSystem.h"
#include "core/Names.h"
#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "core/Paths.h"
#include "core/Translation.h"
#include "document/NameRules.h"

namespace skn {

namespace {

// Rows are 0-based in the code but 1-based in the message: row 0 is told as entry 1.
Status NoEntry(std::size_t row) {
    return {ErrorCode::NotFound,
            FillIn(Translate("Document", "there is no entry %1"), {std::to_string(row + 1)})};
}

}  // namespace

Document::Document() { ResetPackage(package_); }

std::string ProgramName() { return Translate("Document", "Quillfire2 Skin Editor"); }

std::string Document::QuestionName() const {
    return path_.empty() ? Translate("Document", "Untitled") : path_;
}

std::string Document::Caption() const {
    if (state_ == DocumentState::NoDocument) return ProgramName();
    const std::string name = state_ == DocumentState::NewDocument
                                 ? Translate("Document", "Untitled")
                                 : FileNameOf(path_);
    // A modified a.skn gives "a.skn* - " and the program name. The pattern itself is translated,
    // so a language can place the three parts differently.
    return FillIn(Translate("Document", "%1%2 - %3"), {name, modified_ ? "*" : "", ProgramName()});
}

// The path comes by value, so a caller can pass path_ itself, as UpdateModified does. The observer
// is told last, when all three fields already agree.
void Document::Transition(DocumentState state, std::string path, bool modified) {
    state_ = state;
    path_ = std::move(path);
    modified_ = modified;
    if (observer_) observer_->StateChanged();
}

void Document::ClearHistory() {
    undo_.clear();
    redo_.clear();
    // Change ids start at 1, so 0 stands for an empty history. lastChangeId_ is left running, and
    // ids are not reused after a reset.
    savedChangeId_ = 0;
}

// Saved at id 3, an undo brings id 2 to the top and sets the flag; a redo brings 3 back and clears
// it. Undoing and then editing gives id 4, not 3, so a different content is not mistaken for the
// saved one.
void Document::UpdateModified() {
    const std::uint64_t current = undo_.empty() ? 0 : undo_.back().id;
    // Told even when the flag stays, so that a view counting changes sees each one.
    Transition(state_, path_, current != savedChangeId_);
}

// Call it after the package has changed: the observer's StateChanged comes from here, and a view
// reading the package then must find the new content. Clearing redo_ is needed because its records
// hold rows that fit only the state they were taken back from.
void Document::Record(Change change) {
    change.id = ++lastChangeId_;
    change.group = openGroups_ > 0 ? group_ : 0;
    undo_.push_back(std::move(change));
    redo_.clear();
    UpdateModified();
}

// Swaps content between the record and the package, so calling it twice restores both. Insert and
// Remove turn into each other; the other kinds keep their kind because a swap is its own reverse.
// Rows must be in range, ascending and without duplicates, since nothing is checked here.
std::vector<std::int32_t> Document::Reverse(Change& change) {
    std::vector<std::int32_t> rows = change.rows;
    switch (change.kind) {
        case Change::Kind::Insert: {
            // Take the entries out: the record now holds them, to be put back.
            for (const std::int32_t row : rows) {
                const auto at = static_cast<std::size_t>(row);
                // Every entry is moved out before any is removed, while the row numbers still
                // hold. RemoveEntries then drops the emptied slots.
                change.entries.push_back(std::move(package_.entries[at]));
            }
            RemoveEntries(rows, package_);
            change.kind = Change::Kind::Remove;
            if (observer_) observer_->EntriesRemoved(rows);
            break;
        }
        case Change::Kind::Remove: {
            // One merge pass, so that putting back many entries stays linear.
            std::vector<SkinEntry> entries;
            const std::size_t total = package_.entries.size() + change.entries.size();
            entries.reserve(total);
            std::size_t kept = 0;
            std::size_t back = 0;
            for (std::size_t i = 0; i < total; ++i) {
                // The rows count positions in the merged list. With A and C in the package and B
                // recorded at row 1, the pass takes A at 0, B at 1 and C at 2. The rows must
                // ascend, as only the next one waiting is compared.
                if (back < rows.size() && static_cast<std::size_t>(rows[back]) == i) {
                    entries.push_back(std::move(change.entries[back]));
                    ++back;
                } else {
                    entries.push_back(std::move(package_.entries[kept++]));
                }
            }
            package_.entries = std::move(entries);
            change.entries.clear();
            change.kind = Change::Kind::Insert;
            if (observer_) observer_->EntriesInserted(rows);
            break;
        }
        case Change::Kind::Rename: {
            const auto at = static_cast<std::size_t>(rows.front());
            std::swap(package_.entries[at].name, change.text);
            if (observer_) observer_->EntryChanged(at);
            break;
        }
        case Change::Kind::Replace: {
            const auto at = static_cast<std::size_t>(rows.front());
            SkinEntry& entry = package_.entries[at];
            SkinEntry& other = change.entries.front();
            // Only the content is swapped. The name stays with the package's entry, so whatever
            // name the replacing entry carries has no effect.
            std::swap(entry.size, other.size);
            std::swap(entry.data, other.data);
            std::swap(entry.packedData, other.packedData);
            std::swap(entry.damageCode, other.damageCode);
            if (observer_) observer_->EntryChanged(at);
            break;
        }
        case Change::Kind::SetId:
            // No entry changes, so no entry notice is sent and the returned rows are empty. The
            // observer learns of it through the StateChanged that follows from Record or Step.
            std::swap(package_.id, change.text);
            break;
    }
    return rows;
}

// The old file's identity and history go together with the old package, since records applied to
// another package would hit the wrong rows. During EntriesReset the package is new but the state
// and path are still the old ones; StateChanged follows with those.
void Document::ResetTo(SkinPackage package, DocumentState state, std::string path) {
    package_ = std::move(package);
    diskIdentity_.reset();
    ClearHistory();
    if (observer_) observer_->EntriesReset();
    Transition(state, std::move(path), false);
}

void Document::New() {
    SkinPackage empty;
    ResetPackage(empty);
    ResetTo(std::move(empty), DocumentState::NewDocument, {});
}

Status Document::Open(const std::string& path) {
    // Loaded aside, so that a file that fails leaves the open document as it was.
    SkinPackage loaded;
    // Taken before reading: a change while it is read then counts as a change.
    std::optional<FileIdentity> identity = IdentityOf(path);
    if (Status status = LoadPackage(path, loaded); !status) return status;
    ResetTo(std::move(loaded), DocumentState::OpenedDocument, path);
    // Set after ResetTo, which clears it.
    diskIdentity_ = identity;
    return {};
}

void Document::OpenLoaded(SkinPackage package) {
    ResetTo(std::move(package), DocumentState::NewDocument, {});
}

Status Document::SaveTo(const std::string& path) {
    if (Status status = SavePackage(path, package_); !status) return status;
    diskIdentity_ = IdentityOf(path);
    // The history is kept across a save; only the point that counts as unmodified moves. Undoing
    // past it marks the document modified again.
    savedChangeId_ = undo_.empty() ? 0 : undo_.back().id;
    Transition(DocumentState::OpenedDocument, path, false);
    return {};
}

bool Document::ChangedOnDisk() const {
    if (path_.empty() || !diskIdentity_) return false;
    const std::optional<FileIdentity> now = IdentityOf(path_);
    return now && *now != *diskIdentity_;
}

void Document::Close() {
    SkinPackage empty;
    ResetPackage(empty);
    ResetTo(std::move(empty), DocumentState::NoDocument, {});
}

// The entry must already be the last one in the package, as its row is taken from the new size.
// Nothing is applied here, so the observer is told directly instead of by Reverse.
void Document::RecordAppended() {
    const auto row = static_cast<std::int32_t>(package_.entries.size() - 1);
    if (observer_) observer_->EntriesInserted({row});
    Change change;
    change.kind = Change::Kind::Insert;
    change.rows = {row};
    Record(std::move(change));
}

Status Document::Insert(const std::string& path) {
    if (Status status = CheckInsertedName(path); !status) return status;
    if (Status status = InsertFile(path, package_); !status) return status;
    RecordAppended();
    return {};
}

void Document::Delete(std::vector<std::int32_t> rows) {
    const auto count = static_cast<std::int32_t>(package_.entries.size());
    // Brings the rows into the form Reverse needs. With three entries, 5, 2, -1, 2, 0 becomes 0,
    // 2.
    std::erase_if(rows, [count](std::int32_t row) { return row < 0 || row >= count; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty()) return;
    Change change;
    // A deletion is the reverse of an insertion: the record claims these rows were inserted, and
    // Reverse takes them out and turns it into a Remove that holds the entries.
    change.kind = Change::Kind::Insert;
    change.rows = std::move(rows);
    Reverse(change);
    Record(std::move(change));
}

void Document::SetId(std::string idBytes) {
    Change change;
    change.kind = Change::Kind::SetId;
    change.text = std::move(idBytes);
    Reverse(change);
    Record(std::move(change));
}

Status Document::Rename(std::size_t row, const std::string& utf8) {
    if (row >= package_.entries.size()) {
        return NoEntry(row);
    }
    Result<std::string> encoded = EncodeEntryName(utf8);
    if (!encoded) return encoded.status();
    // Compared as encoded bytes. Returning here keeps an unchanged name from adding an undo step
    // and clearing redo.
    if (encoded.value() == package_.entries[row].name) return {};
    Change change;
    change.kind = Change::Kind::Rename;
    change.rows = {static_cast<std::int32_t>(row)};
    change.text = std::move(encoded).value();
    Reverse(change);
    Record(std::move(change));
    return {};
}

// Text that cannot be encoded gives -1, as no stored name could equal it. The row itself is
// skipped, so changing only the letter case of a name is no clash with itself.
std::int32_t Document::FindNameClash(std::size_t row, const std::string& utf8) const {
    Result<std::string> encoded = FromCharacterView(utf8);
    if (!encoded) return -1;
    const std::string wanted = FoldedEntryName(encoded.value());
    for (std::size_t i = 0; i < package_.entries.size(); ++i) {
        if (i != row && FoldedEntryName(package_.entries[i].name) == wanted) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

Status Document::ReplaceWithFile(std::size_t row, const std::string& path) {
    if (row >= package_.entries.size()) {
        return NoEntry(row);
    }
    // Insertion's own reading and packing, into a package of its own.
    SkinPackage scratch;
    if (Status status = InsertFile(path, scratch); !status) return status;
    Change change;
    change.kind = Change::Kind::Replace;
    change.rows = {static_cast<std::int32_t>(row)};
    // The scratch package began empty, so its first entry is the file just read. The document is
    // untouched until this has succeeded.
    change.entries.push_back(std::move(scratch.entries.front()));
    Reverse(change);
    Record(std::move(change));
    return {};
}

Status Document::InsertFileBytes(std::string nameBytes, ByteBuffer fileBytes) {
    Result<SkinEntry> entry = PackEntry(std::move(nameBytes), std::move(fileBytes));
    if (!entry) return entry.status();
    if (Status status = AppendEntry(std::move(entry).value(), package_); !status) return status;
    RecordAppended();
    return {};
}

namespace {

// Checks every file's name, each into `each`; the first refusal, or success.
Status CheckInsertedNames(const std::vector<std::string>& paths, std::vector<Status>& each) {
    each.assign(paths.size(), Status());
    Status firstRefused;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        each[i] = CheckInsertedName(paths[i]);
        // A default Status is a success, so firstRefused tests true until the first refusal is
        // stored. With refusals at 1 and 3, that of 1 is returned, yet the loop goes on so that
        // each also holds that of 3.
        if (!each[i] && firstRefused) firstRefused = each[i];
    }
    return firstRefused;
}

}  // namespace

Result<std::vector<SkinEntry>> ReadInsertedFiles(const std::vector<std::string>& paths,
                                                 std::vector<Status>& each) {
    if (Status refused = CheckInsertedNames(paths, each); !refused) return refused;
    SkinPackage read;
    if (Status status = InsertFiles(paths, read, &each); !status) return status;
    return std::move(read.entries);
}

Status SaveFilesAsPackage(const std::string& path, const std::vector<std::string>& paths,
                          std::vector<Status>& each, std::vector<std::string>* names) {
    if (Status refused = CheckInsertedNames(paths, each); !refused) return refused;
    PackageSource source;
    source.id = kDefaultPackageId;
    std::vector<std::string> entryNames(paths.size());
    source.nameLengths.resize(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // A name that does not encode fails when its file is read.
        EncodedText encoded = EncodePackageText(FileNameOf(paths[i]), PackageText::EntryName);
        if (encoded.ok()) entryNames[i] = std::move(encoded.bytes);
        // The lengths are given before any file is read; a name that did not encode counts as 0
        // here.
        source.nameLengths[i] = entryNames[i].size();
    }
    // One char per file rather than vector<bool>, whose packed bits could not be written for
    // different files from several threads.
    std::vector<char> read(paths.size(), 0);
    // Captures by reference, which holds because the save runs within this call. A failure is both
    // kept under its own path and returned to the save.
    source.make = [&](std::size_t i, SkinEntry& entry, const PackageSource::Reserve& reserve) {
        read[i] = 1;
        Result<SkinEntry> made = ReadFileEntry(paths[i], reserve);
        if (!made) return each[i] = made.status();
        entry = std::move(made).value();
        return Status();
    };
    const Status saved = SavePackageAsMade(path, source);
    if (!saved) {
        // Every file's failure is told, and comes before the save's, as when all are read
        // first: the files the save did not come to are read now, their entries dropped.
        ParallelFor(paths.size(), [&](std::size_t i) {
            if (read[i]) return;
            if (Result<SkinEntry> made = ReadFileEntry(paths[i]); !made) each[i] = made.status();
        });
        // Goes in path order, not in order of occurrence: if file 2 stopped the save before file 0
        // was read, a failure of file 0 is still the one returned. The save's own status is left
        // for when every file reads well.
        for (const Status& status : each) {
            if (!status) return status;
        }
        return saved;
    }
    if (names) *names = std::move(entryNames);
    return {};
}

Status Document::AppendEntries(std::vector<SkinEntry> entries) {
    if (entries.empty()) return {};
    Change change;
    change.kind = Change::Kind::Insert;
    change.rows.reserve(entries.size());
    for (SkinEntry& entry : entries) {
        const auto row = static_cast<std::int32_t>(package_.entries.size());
        if (Status status = AppendEntry(std::move(entry), package_); !status) {
            // Takes back the entries appended so far. The observer has not been told of them yet,
            // so it needs no notice. With four entries before and a failure on the third new one,
            // rows 4 and 5 are removed.
            RemoveEntries(change.rows, package_);
            return status;
        }
        change.rows.push_back(row);
    }
    if (observer_) observer_->EntriesInserted(change.rows);
    Record(std::move(change));
    return {};
}

Result<std::vector<Document::AddedEntry>> Document::AddEntries(std::vector<SkinEntry> entries,
                                                               bool replaceSameName) {
    std::vector<AddedEntry> added(entries.size());
    // Closes the group on every way out, including the early return on a failure, so the entries
    // already put in still undo as one step.
    const ChangeGroup oneStep(*this);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SkinEntry& entry = entries[i];
        // Searched anew for each entry, so earlier ones of the list are found too. Given two
        // entries of one new name with replaceSameName, the first is appended and the second
        // replaces it. The name must be read before the entry is moved away below.
        added[i].sameName = FindEntryForPlayer(package_, entry.name);
        if (added[i].sameName && replaceSameName) {
            Change change;
            change.kind = Change::Kind::Replace;
            change.rows = {static_cast<std::int32_t>(*added[i].sameName)};
            change.entries.push_back(std::move(entry));
            Reverse(change);
            Record(std::move(change));
            added[i].replaced = true;
            continue;
        }
        if (Status status = AppendEntry(std::move(entry), package_); !status) return status;
        RecordAppended();
    }
    return added;
}

Status Document::ReplaceWithFileBytes(std::size_t row, ByteBuffer fileBytes) {
    if (row >= package_.entries.size()) {
        return NoEntry(row);
    }
    Result<SkinEntry> entry = PackEntry(package_.entries[row].name, std::move(fileBytes));
    if (!entry) return entry.status();
    Change change;
    change.kind = Change::Kind::Replace;
    change.rows = {static_cast<std::int32_t>(row)};
    change.entries.push_back(std::move(entry).value());
    Reverse(change);
    Record(std::move(change));
    return {};
}

Status Document::ReplaceWithEntryData(std::size_t row, ByteBuffer data) {
    if (row >= package_.entries.size()) {
        return NoEntry(row);
    }
    Result<SkinEntry> entry = PackEntryData(package_.entries[row].name, std::move(data));
    if (!entry) return entry.status();
    Change change;
    change.kind = Change::Kind::Replace;
    change.rows = {static_cast<std::int32_t>(row)};
    change.entries.push_back(std::move(entry).value());
    Reverse(change);
    Record(std::move(change));
    return {};
}

std::vector<std::int32_t> Document::Undo() { return Step(undo_, redo_); }

std::vector<std::int32_t> Document::Redo() { return Step(redo_, undo_); }

// Records go over newest first, which turns their order around: a group 5, 6, 7 is undone as 7, 6,
// 5 and redone as 5, 6, 7. Each record's rows fit only the state its neighbours leave, so this
// order must hold. Record is not used, as it would give new ids and clear redo.
std::vector<std::int32_t> Document::Step(std::vector<Change>& from, std::vector<Change>& to) {
    if (from.empty()) return {};
    const std::uint64_t group = from.back().group;
    std::vector<std::int32_t> rows;
    do {
        Change change = std::move(from.back());
        from.pop_back();
        std::vector<std::int32_t> touched = Reverse(change);
        rows.insert(rows.end(), touched.begin(), touched.end());
        to.push_back(std::move(change));
    } while (group != 0 && !from.empty() && from.back().group == group);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    UpdateModified();
    return rows;
}

void Document::BeginGroup() {
    // Only the outermost call takes a new number, counted from 1 so that it differs from 0. Two
    // groups in a row therefore stay separate steps.
    if (openGroups_++ == 0) group_ = ++lastGroup_;
}

void Document::EndGroup() {
    // An EndGroup without a matching BeginGroup is ignored, which keeps the count from going below
    // zero.
    if (openGroups_ > 0) --openGroups_;
}

}  // namespace skn
