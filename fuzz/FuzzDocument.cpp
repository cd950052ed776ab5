#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/PackageIo.h"
#include "document/Document.h"
#include "fuzz/FuzzSupport.h"

// Input: a sequence of operations on a new document, one selector byte each with its
// arguments after it. Each operation is applied to the document and to a plain model (entry
// names and data, the ID, and the history as whole snapshots); after each the two must agree,
// and at the end the document's package must save and load back as the model says, and the
// title name the document as new and modified or not.

namespace {

using skn::ByteBuffer;
using skn::fuzz::Require;

struct ModelEntry {
    std::string name;
    ByteBuffer data;
};

// Entries are shared between a model and its snapshots, so that taking a snapshot copies
// pointers; a change replaces the entry it changes.
using Entry = std::shared_ptr<const ModelEntry>;

struct Model {
    std::string id = skn::kDefaultPackageId;
    std::vector<Entry> entries;
};

Entry WithName(const Entry& entry, std::string name) {
    return std::make_shared<const ModelEntry>(ModelEntry{std::move(name), entry->data});
}

Entry WithData(const Entry& entry, ByteBuffer data) {
    return std::make_shared<const ModelEntry>(ModelEntry{entry->name, std::move(data)});
}

struct Snapshot {
    Model before;
    std::uint64_t group = 0;  // 0: a change of its own
};

class Input {
  public:
    explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool empty() const { return at_ >= bytes_.size(); }
    std::uint8_t Byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    // Up to `limit` bytes, as many as the next byte says.
    ByteBuffer Bytes(std::size_t limit) {
        const std::size_t wanted = Byte() % (limit + 1);
        const std::size_t n = std::min(wanted, bytes_.size() - std::min(at_, bytes_.size()));
        ByteBuffer out(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
        at_ += n;
        return out;
    }
    // A name that every rule accepts: 1 to 16 letters and digits, with an extension.
    std::string SafeName() {
        static constexpr char kAlphabet[] = "abcXYZ019._-";
        std::string name;
        const std::size_t length = 1 + Byte() % 12;
        for (std::size_t i = 0; i < length; ++i) name += kAlphabet[Byte() % (sizeof kAlphabet - 1)];
        static constexpr const char* kExtensions[] = {".ini", ".TXT", ".b15", ".tgf"};
        return name + kExtensions[Byte() % 4];
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

void RequireSame(const skn::Document& document, const Model& model) {
    const skn::SkinPackage& package = document.package();
    Require(package.id == model.id);
    Require(package.entries.size() == model.entries.size());
    for (std::size_t i = 0; i < model.entries.size(); ++i) {
        const skn::SkinEntry& entry = package.entries[i];
        Require(entry.name == model.entries[i]->name && entry.data == model.entries[i]->data);
        Require(entry.size == static_cast<std::int32_t>(entry.data.size()));
        Require(entry.packedData.size() >= 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    Input in(std::span(data, size));
    skn::Document document;
    document.New();
    Model model;
    std::vector<Snapshot> undo;
    std::vector<Snapshot> redo;
    // Changes since the document was new; when the history comes back to none, it is
    // unmodified again.
    std::vector<std::uint64_t> changeIds;
    std::uint64_t group = 0;
    std::uint64_t nextGroup = 1;
    std::uint64_t nextChange = 1;
    std::uint64_t current = 0;  // the change id of the state now
    auto record = [&](Model& before) {
        undo.push_back({std::move(before), group});
        redo.clear();
        changeIds.push_back(current);
        current = nextChange++;
    };
    // Twelve steps at most: each compares the whole package with the model, and twelve
    // already put every kind of step after every other, undo groups and all, many more times
    // a minute than longer sequences would.
    for (int step = 0; step < 12 && !in.empty(); ++step) {
        const int operation = in.Byte() % 10;
        // The state before a change, which undo brings back (undo, redo and groups change
        // nothing of their own).
        Model before;
        if (operation < 7) before = model;
        const std::size_t count = model.entries.size();
        switch (operation) {
            case 0: {  // insert a file's bytes
                const std::string name = in.SafeName();
                ByteBuffer bytes = in.Bytes(64);
                ByteBuffer stored = bytes;
                stored.insert(stored.end(), {0, 0});
                Require(document.InsertFileBytes(name, std::move(bytes)).ok());
                model.entries.push_back(
                    std::make_shared<const ModelEntry>(ModelEntry{name, std::move(stored)}));
                record(before);
                break;
            }
            case 1: {  // delete some rows, out-of-range ones among them
                std::vector<std::int32_t> rows;
                const std::size_t n = in.Byte() % 4;
                for (std::size_t i = 0; i < n; ++i) rows.push_back(in.Byte() % (count + 2));
                document.Delete(rows);
                std::vector<bool> gone(count, false);
                for (const std::int32_t row : rows) {
                    if (static_cast<std::size_t>(row) < count) gone[row] = true;
                }
                std::vector<Entry> kept;
                for (std::size_t i = 0; i < count; ++i) {
                    if (!gone[i]) kept.push_back(model.entries[i]);
                }
                if (kept.size() != count) {
                    model.entries = std::move(kept);
                    record(before);
                }
                break;
            }
            case 2: {  // rename to a name every rule accepts
                const std::size_t row = in.Byte() % (count + 1);
                const std::string name = in.SafeName();
                const skn::Status renamed = document.Rename(row, name);
                Require(renamed.ok() == (row < count));
                if (row < count && model.entries[row]->name != name) {
                    model.entries[row] = WithName(model.entries[row], name);
                    record(before);
                }
                break;
            }
            case 3: {  // rename to raw bytes: either taken as they are or refused whole
                const std::size_t row = in.Byte() % (count + 1);
                const ByteBuffer raw = in.Bytes(16);
                const std::string text(raw.begin(), raw.end());
                const skn::Status renamed = document.Rename(row, text);
                if (!renamed.ok()) {
                    Require(!renamed.message().empty());
                } else if (document.package().entries[row].name != model.entries[row]->name) {
                    model.entries[row] =
                        WithName(model.entries[row], document.package().entries[row].name);
                    record(before);
                }
                break;
            }
            case 4: {  // replace with a file's bytes
                const std::size_t row = in.Byte() % (count + 1);
                ByteBuffer bytes = in.Bytes(64);
                ByteBuffer stored = bytes;
                stored.insert(stored.end(), {0, 0});
                Require(document.ReplaceWithFileBytes(row, std::move(bytes)).ok() == (row < count));
                if (row < count) {
                    model.entries[row] = WithData(model.entries[row], std::move(stored));
                    record(before);
                }
                break;
            }
            case 5: {  // set the data as it stands, even empty
                const std::size_t row = in.Byte() % (count + 1);
                ByteBuffer bytes = in.Bytes(64);
                const bool fits = row < count;
                ByteBuffer stored = bytes;
                Require(document.ReplaceWithEntryData(row, std::move(bytes)).ok() == fits);
                if (fits) {
                    model.entries[row] = WithData(model.entries[row], std::move(stored));
                    record(before);
                }
                break;
            }
            case 6: {  // set the ID
                const ByteBuffer raw = in.Bytes(48);
                const std::string id(raw.begin(), raw.end());
                document.SetId(id);
                model.id = id;
                record(before);
                break;
            }
            case 7:
            case 8: {  // undo, or redo
                if (group != 0) break;
                const bool isUndo = in.Byte() % 2 == 0;
                std::vector<Snapshot>& from = isUndo ? undo : redo;
                std::vector<Snapshot>& to = isUndo ? redo : undo;
                const std::vector<std::int32_t> rows = isUndo ? document.Undo() : document.Redo();
                if (from.empty()) {
                    Require(rows.empty());
                    break;
                }
                const std::uint64_t taken = from.back().group;
                do {
                    to.push_back({std::move(model), from.back().group});
                    model = std::move(from.back().before);
                    from.pop_back();
                    if (isUndo) {
                        current = changeIds.back();
                        changeIds.pop_back();
                    } else {
                        changeIds.push_back(current);
                        current = nextChange++;
                    }
                } while (taken != 0 && !from.empty() && from.back().group == taken);
                break;
            }
            case 9: {  // open or close a group
                if (group == 0) {
                    document.BeginGroup();
                    group = nextGroup++;
                } else {
                    document.EndGroup();
                    group = 0;
                }
                break;
            }
        }
        RequireSame(document, model);
        Require(document.CanUndo() == !undo.empty() && document.CanRedo() == !redo.empty());
        Require(document.modified() == !changeIds.empty());
    }
    if (group != 0) document.EndGroup();
    // The window's title follows the document: a new one untitled, marked while modified.
    Require(document.Caption() == std::string("Untitled") + (document.modified() ? "*" : "") +
                                      " - Quillfire2 Skin Editor");

    // What the document holds saves and loads back as the model says.
    skn::SkinPackage copy = document.package();
    skn::Result<ByteBuffer> saved = skn::SerializePackage(copy);
    Require(saved.ok());
    skn::SkinPackage loaded;
    Require(skn::LoadPackageFromBytes(saved.value(), "fuzz.skn", loaded, skn::fuzz::kMemoryBudget)
                .ok());
    Require(loaded.id == model.id && loaded.entries.size() == model.entries.size());
    for (std::size_t i = 0; i < model.entries.size(); ++i) {
        Require(loaded.entries[i].name == model.entries[i]->name);
        Require(loaded.entries[i].data == model.entries[i]->data && !loaded.entries[i].damaged());
    }
    return 0;
}
