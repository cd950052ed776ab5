/*
 * Tracks package entries whose data was written out as files for other programs to edit. Open
 * writes such a file and appends an Edit, whose index the later calls take, while EntriesInserted
 * and EntriesRemoved keep its row in step with the document. Look compares the file with one of
 * two baselines, lastSeen or takenBack, which MarkSeen and MarkTakenBack move. A round trip is
 * Open, Look, DataFor on the changed bytes, then MarkTakenBack.
 */
#include "editor/ExternalEdits.h"

#include <algorithm>
#include <filesystem>

#include "core/AtomicFile.h"
#include "core/CodePage.h"
#include "core/FileReading.h"
#include "core/PackageIo.h"
#include "core/Translation.h"
#include "document/PackageFolder.h"

namespace skn {

Result<std::size_t> ExternalEdits::Open(const SkinPackage& package, std::size_t row,
                                        const std::string& folder, const ImageFileCodec& codec) {
    if (row >= package.entries.size()) {
        return Status{ErrorCode::NotFound, FillIn(Translate("Document", "there is no entry %1"),
                                                  {std::to_string(row + 1)})};
    }
    if (package.entries[row].damaged()) {
        return Status{ErrorCode::Damaged,
                      FillIn(Translate("Document",
                                       "entry \"%1\": its stream is damaged, so there "
                                       "is nothing to edit"),
                             {ToCharacterView(package.entries[row].name)})};
    }
    Result<EntryFile> file = MakeEntryFile(package, row, codec);
    if (!file) return file.status();
    Edit edit;
    edit.row = static_cast<std::int32_t>(row);
    edit.path = (folder.ends_with('/') ? folder : folder + "/") + file.value().fileName;
    edit.shownName = ToCharacterView(package.entries[row].name);
    edit.entry = std::move(file.value().entry);
    edit.entry.file = file.value().fileName;
    // Both baselines start at the check of the file as made, so an untouched file is Same against
    // either.
    edit.lastSeen = edit.entry.check;
    edit.takenBack = edit.entry.check;
    AtomicWriteOptions write;
    write.followLink = false;
    write.keepPermissions = false;
    write.sync = false;
    // A status that already names its subject is passed on as it is; otherwise the path is added.
    // The edit is not yet in the list, so a failed write leaves nothing to follow.
    if (Status written = WriteFileAtomically(edit.path, file.value().bytes, write); !written) {
        return written.subject().empty() ? written.Within(edit.path) : written;
    }
    edits_.push_back(std::move(edit));
    // The index stays good until Clear, because edits are not erased one by one: a deleted entry
    // just leaves its edit with row -1.
    return edits_.size() - 1;
}

// The rows must be ascending, since each step compares with the row as already moved: an edit at 3
// with rows {2, 4} goes to 4 and then to 5. In the order {4, 2} it would stop at 4.
void ExternalEdits::EntriesInserted(const std::vector<std::int32_t>& rows) {
    // Rows are numbered after the insertion, so each one at or before an entry moves it down.
    for (Edit& edit : edits_) {
        if (edit.row < 0) continue;
        for (const std::int32_t row : rows) {
            if (row <= edit.row) ++edit.row;
        }
    }
}

void ExternalEdits::EntriesRemoved(const std::vector<std::int32_t>& rows) {
    for (Edit& edit : edits_) {
        if (edit.row < 0) continue;
        // Both searches need the rows sorted ascending.
        if (std::binary_search(rows.begin(), rows.end(), edit.row)) {
            edit.row = -1;
            continue;
        }
        // The number of removed rows before this one is how far it moves up: with rows {1, 3}
        // removed, an edit at 5 goes to 3.
        const auto before = std::lower_bound(rows.begin(), rows.end(), edit.row) - rows.begin();
        edit.row -= static_cast<std::int32_t>(before);
    }
}

void ExternalEdits::Clear() { edits_.clear(); }

// With a budget of 512 MiB the limit is 128 MiB; from 1 GiB upwards kMaxFileBytes decides.
std::uint64_t ExternalEdits::MaxFileBytes() {
    // The bytes read, the entry made of them and the undo step that keeps the old data are
    // alive at once, so a quarter of the budget at most.
    return std::min(kMaxFileBytes, DefaultMemoryBudget() / 4);
}

ExternalEdits::FileState ExternalEdits::Look(std::size_t index, ByteBuffer& bytes, Status& failure,
                                             Since since) const {
    const Edit& edit = edits_.at(index);
    // Not through a link: whatever replaced the file, only a file the other program wrote is
    // taken, never /etc/passwd or a device that a link leads to.
    Result<ByteBuffer> read = ReadRegularFile(edit.path, MaxFileBytes(), false);
    if (!read) {
        std::error_code error;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // something there and is reported as Failed, not Missing.
        if (read.status().code() == ErrorCode::OpenFailed &&
            !std::filesystem::exists(std::filesystem::symlink_status(edit.path, error))) {
            return FileState::Missing;
        }
        failure = read.status().Within(edit.path);
        return FileState::Failed;
    }
    if (CheckOf(read.value()) == (since == Since::LastSeen ? edit.lastSeen : edit.takenBack)) {
        return FileState::Same;
    }
    // The caller's buffer is filled for Changed alone; in the other states it keeps what it held.
    bytes = std::move(read).value();
    return FileState::Changed;
}

// Leaves takenBack alone, so a change that was seen but not taken still counts in AnyNotTakenBack.
void ExternalEdits::MarkSeen(std::size_t index, const ByteBuffer& bytes) {
    edits_.at(index).lastSeen = CheckOf(bytes);
}

void ExternalEdits::MarkTakenBack(std::size_t index, const ByteBuffer& bytes) {
    Edit& edit = edits_.at(index);
    edit.takenBack = edit.lastSeen = CheckOf(bytes);
}

bool ExternalEdits::AnyNotTakenBack() const {
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        ByteBuffer bytes;
        Status failure;
        const FileState state = Look(i, bytes, failure, Since::TakenBack);
        // A missing file does not count, as it holds nothing to take. Edits of deleted entries are
        // looked at like the others.
        if (state == FileState::Changed || state == FileState::Failed) return true;
    }
    return false;
}

// Uses the record kept at Open rather than the package's present entry, so a later change to that
// entry does not alter how the bytes are converted.
Result<ByteBuffer> ExternalEdits::DataFor(std::size_t index, const ByteBuffer& bytes,
                                          const ImageFileCodec& codec) const {
    return EntryDataFromFile(edits_.at(index).entry, bytes, codec);
}

}  // namespace skn
