#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Package.h"
#include "core/Status.h"
#include "document/FolderManifest.h"
#include "pictures/ImageFileCodec.h"

namespace skn {

// Entries opened in other programs: where each one's file lies, which entry it belongs to as
// rows come and go, and what putting the file back needs. Writes and reads files; asks and
// shows nothing.
class ExternalEdits {
  public:
    struct Edit {
        std::int32_t row = -1;  // the entry's row now; -1 once it was deleted
        std::string path;       // the file
        std::string shownName;  // the entry's name in UTF-8 when it was opened
        ManifestEntry entry;    // what the file was made from (see MakeEntryFile)
        FileCheck lastSeen;     // the file as last asked about (or as written)
        FileCheck takenBack;    // the file as the entry last took it (or as written)
    };

    // The largest file taken back, whatever memory the machine has: a picture's PNG or a text
    // grown past it is refused after a look at its size, never read.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{256} << 20;
    // What a file may have here: kMaxFileBytes, or less where the memory budget is smaller.
    static std::uint64_t MaxFileBytes();

    // What the file holds now, beside what was last seen of it.
    enum class FileState {
        Same,     // as last seen
        Changed,  // different: `bytes` holds it
        Missing,  // not there (an editor may be between writing and renaming)
        Failed,   // cannot be read: `failure` says why
    };

    // Writes the file of the entry at row (MakeEntryFile: a picture as PNG, a text without its
    // trailing zero bytes, anything else as its bytes) into folder, which must exist, and
    // starts following it. Returns the edit's index. Fails with NotFound for a row outside the
    // package, Damaged for a damaged entry, or the writer's or the codec's status.
    Result<std::size_t> Open(const SkinPackage& package, std::size_t row, const std::string& folder,
                             const ImageFileCodec& codec);

    const std::vector<Edit>& edits() const { return edits_; }

    // Follow the document: rows inserted (ascending, numbered after the insertion) move the
    // entries after them down, rows removed (ascending) mark their edits deleted and move the
    // others up.
    void EntriesInserted(const std::vector<std::int32_t>& rows);
    void EntriesRemoved(const std::vector<std::int32_t>& rows);
    // Forgets every edit (the files are the caller's to remove).
    void Clear();

    // What Look compares the file with.
    enum class Since { LastSeen, TakenBack };

    // Reads the edit's file, a regular file never read through a link and of at most
    // MaxFileBytes (larger ones fail after a look at their size, naming the file), and compares
    // it with what was last seen or last taken back. Never changes anything.
    FileState Look(std::size_t index, ByteBuffer& bytes, Status& failure,
                   Since since = Since::LastSeen) const;
    // The file's bytes as last seen of the edit, so that only a further change counts.
    void MarkSeen(std::size_t index, const ByteBuffer& bytes);
    // The file's bytes as the entry took them (and so as seen).
    void MarkTakenBack(std::size_t index, const ByteBuffer& bytes);
    // True when some edit's file holds what its entry has not taken: changed since, or
    // unreadable. Such files are work that exists nowhere else.
    bool AnyNotTakenBack() const;
    // The entry data that the bytes give back (EntryDataFromFile): a picture converted to the
    // entry's own format by the import rules, a text with its trailing zero bytes again. With
    // Open's MakeEntryFile, the one place where bytes go out and come back.
    Result<ByteBuffer> DataFor(std::size_t index, const ByteBuffer& bytes,
                               const ImageFileCodec& codec) const;

  private:
    std::vector<Edit> edits_;
};

}  // namespace skn
