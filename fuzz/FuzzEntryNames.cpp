#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/CodePage.h"
#include "core/PackageIo.h"
#include "document/EntryView.h"
#include "document/NameRules.h"
#include "document/PackageFolder.h"
#include "document/PictureTransfer.h"
#include "fuzz/FuzzSupport.h"
#include "pictures/PictureFormats.h"

// Input: a two-byte length and a package file, a byte that sets the longest file name, then
// up to 32 rows (each byte less 8) among the package's, as fuzz_entryfile reads the same inputs.
// The names that entries' files get: SafeFileName gives a name a folder can hold, the one that
// extraction gives where that one is accepted, and UniqueFileNames gives names that differ in
// more than ASCII letter case, within the length asked for. What the list shows of an entry
// names its sizes, kind and damage; replacing or importing a picture targets the entry that
// the player's rule finds; a name or ID typed back in as its text encodes to that text, and a
// name or an ID repeated past the limit is refused, and one that ends in a lead byte takes the next
// byte into its last character; of the rows, the pictures are picked in order, and exported as
// their views.

namespace {

using skn::fuzz::Require;

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

void CheckNames(const skn::SkinPackage& package, std::uint8_t limitByte) {
    std::vector<std::string> wanted;
    std::vector<bool> picture;
    for (const skn::SkinEntry& entry : package.entries) {
        if (wanted.size() == 4) break;
        const std::string safe = skn::SafeFileName(entry.name);
        Require(!safe.empty() && safe != "." && safe != "..");
        for (const char c : safe) {
            Require(c != '/' && c != '\\' && c != ':' && static_cast<unsigned char>(c) >= 0x20 &&
                    c != 0x7F);
        }
        if (skn::CheckExtractName(entry.name).ok()) {
            Require(safe == skn::ExtractFileName(entry.name));
        }
        const bool isPicture = skn::IsPicture(entry);
        wanted.push_back(isPicture ? safe + ".png" : safe);
        picture.push_back(isPicture);
    }
    const std::size_t limit = 8 + limitByte;
    const std::vector<std::string> unique = skn::UniqueFileNames(wanted, picture, limit);
    Require(unique.size() == wanted.size());
    for (std::size_t i = 0; i < unique.size(); ++i) {
        Require(!unique[i].empty() && unique[i].size() <= std::max(limit, wanted[i].size()));
        for (std::size_t j = 0; j < i; ++j) Require(!SameIgnoringAsciiCase(unique[i], unique[j]));
    }
}

// What the list shows of an entry and what the picture commands plan for it, and its name
// and the package ID typed back in as text.
void CheckShown(const skn::SkinPackage& package, std::span<const std::uint8_t> rows) {
    const std::size_t count = std::min<std::size_t>(package.entries.size(), 4);
    for (std::size_t i = 0; i <= count; ++i) {
        const skn::Result<skn::PictureImportTarget> replace = skn::PlanPictureReplace(package, i);
        if (i == package.entries.size()) {
            Require(replace.status().code() == skn::ErrorCode::NotFound);
            break;
        }
        if (i == count) break;
        const skn::SkinEntry& entry = package.entries[i];
        const skn::PictureFormatInfo* format = skn::FormatOfEntry(entry);
        const std::string summary = skn::EntrySummary(entry);
        Require(summary.find(std::to_string(entry.size)) != std::string::npos &&
                summary.find(std::to_string(entry.packedData.size())) != std::string::npos);
        Require(entry.damaged() ==
                (summary.size() >= 8 && summary.compare(summary.size() - 8, 8, "\ndamaged") == 0));
        const std::string kind = skn::EntryKindName(entry);
        if (format) {
            Require(kind == format->name && replace.ok() &&
                    replace.value().format == format->format &&
                    replace.value().existing == static_cast<std::int32_t>(i) &&
                    replace.value().entryBytes == entry.name);
        } else {
            Require((kind == "text" || kind == "other") &&
                    replace.status().code() == skn::ErrorCode::BadPicture);
        }

        // A name that ends in a lead byte takes a byte after it into its last character.
        const bool open = skn::EndsInLeadByte(entry.name);
        Require((skn::ToCharacterView(entry.name + "A") ==
                 skn::ToCharacterView(entry.name) + "A") == !open);

        // The name as text: what encodes gives that text back, and a name found by the player's
        // rule is the one an import of that name replaces.
        const std::string text = skn::ToCharacterView(entry.name);
        const skn::Result<std::string> encoded = skn::EncodeEntryName(text);
        if (encoded.ok()) {
            Require(skn::ToCharacterView(encoded.value()) == text);
        } else {
            Require(!encoded.status().message().empty());
        }
        // Repeated past what a name holds, it is refused.
        if (!entry.name.empty()) {
            std::string longer = entry.name;
            while (longer.size() <= skn::kMaxNameBytes) longer += entry.name;
            Require(!skn::EncodeEntryName(skn::ToCharacterView(longer)).ok());
        }
        const skn::PictureImportPlan plan = skn::PlanPictureImport("/in/" + text + ".png");
        for (const skn::PictureFormat f : {skn::PictureFormat::B15, skn::PictureFormat::Tgf}) {
            const skn::Result<skn::PictureImportTarget> target = plan.TargetIn(package, f);
            if (!target.ok()) {
                Require(!target.status().message().empty());
                continue;
            }
            const std::optional<std::size_t> found =
                skn::FindEntryForPlayer(package, target.value().entryBytes);
            Require(target.value().existing ==
                    (found ? static_cast<std::int32_t>(*found) : std::int32_t{-1}));
            Require(skn::ToCharacterView(target.value().entryBytes) == target.value().entryText);
        }
    }
    const std::string id = skn::ToCharacterView(package.id);
    for (const skn::RefusalWords words :
         {skn::RefusalWords::PropertiesId, skn::RefusalWords::SetId}) {
        const skn::Result<std::string> encoded = skn::EncodePackageId(id, words);
        if (encoded.ok()) {
            Require(skn::ToCharacterView(encoded.value()) == id);
        } else {
            Require(!encoded.status().message().empty());
        }
        // Repeated past what an ID holds, a storable one is refused as too long, in words
        // that give its length and the limit.
        if (encoded.ok() && !package.id.empty()) {
            std::string longer = package.id;
            while (longer.size() <= skn::kMaxIdBytes) longer += package.id;
            const skn::Result<std::string> refused =
                skn::EncodePackageId(skn::ToCharacterView(longer), words);
            const std::string& message = refused.status().message();
            Require(refused.status().code() == skn::ErrorCode::FormatLimit &&
                    message.find(std::to_string(longer.size())) != std::string::npos &&
                    message.find(std::to_string(skn::kMaxIdBytes)) != std::string::npos);
        }
    }
    // The picture rows among rows given in any order, some outside the package.
    std::vector<std::int32_t> asked;
    std::vector<std::size_t> expected;
    for (const std::uint8_t row : rows.first(std::min<std::size_t>(rows.size(), 32))) {
        const std::int32_t r = static_cast<std::int32_t>(row) - 8;
        asked.push_back(r);
        if (r >= 0 && static_cast<std::size_t>(r) < package.entries.size() &&
            skn::IsPicture(package.entries[static_cast<std::size_t>(r)])) {
            expected.push_back(static_cast<std::size_t>(r));
        }
    }
    Require(skn::PictureRows(package, asked) == expected);

    // Exporting those rows: an item for each picture, in order, whose picture is its entry's
    // view; a name taken twice is refused as a duplicate, an item outside the package or one
    // that is no picture is refused too. The folder is never there, so nothing is looked at
    // but the folder itself.
    // Each picture exported is decoded whole: the first few rows are enough.
    std::vector<std::size_t> indexes;
    for (const std::int32_t r : asked) {
        if (r >= 0 && indexes.size() < 4) indexes.push_back(static_cast<std::size_t>(r));
    }
    std::vector<std::size_t> exported;
    for (const std::size_t index : indexes) {
        if (index < package.entries.size() && skn::IsPicture(package.entries[index])) {
            exported.push_back(index);
        }
    }
    // Planning looks at the folder: only where there is a picture to plan.
    const skn::ExtractionPlan plan =
        exported.empty() ? skn::ExtractionPlan{}
                         : skn::PlanPictureExport(package, "", indexes, "/nonexistent-fuzz-folder");
    Require(plan.items.size() == exported.size());
    for (std::size_t k = 0; k < plan.items.size(); ++k) {
        const skn::ExtractionItem& item = plan.items[k];
        Require(item.index == exported[k] && item.fileName.ends_with(".png") &&
                item.fileName.size() <= 255);
        const skn::Result<skn::PictureToWrite> picture = skn::PictureForExport(package, item);
        const skn::SkinEntry& entry = package.entries[item.index];
        if (item.action == skn::ExtractionItem::Action::Duplicate) {
            Require(picture.status().code() == skn::ErrorCode::Exists);
        } else if (item.action == skn::ExtractionItem::Action::Refused) {
            Require(picture.status().code() == item.refusal.code());
        } else if (entry.damaged()) {
            Require(!picture.ok());
        } else {
            const skn::PictureFormatInfo* format = skn::FormatOfEntry(entry);
            const skn::Result<skn::Image> view = format->view(entry.data);
            Require(picture.ok() == view.ok());
            if (view.ok()) {
                Require(picture.value().image == view.value() &&
                        picture.value().withAlpha == format->hasAlpha);
            }
        }
    }
    skn::ExtractionItem outside;
    outside.index = package.entries.size();
    Require(skn::PictureForExport(package, outside).status().code() == skn::ErrorCode::NotFound);
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        if (skn::IsPicture(package.entries[i]) || package.entries[i].damaged()) continue;
        skn::ExtractionItem other;
        other.index = i;
        Require(skn::PictureForExport(package, other).status().code() ==
                skn::ErrorCode::BadPicture);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    skn::fuzz::KeepFreedMemory();
    if (size < 3) return 0;
    const std::size_t length = std::min<std::size_t>(data[0] | (data[1] << 8), size - 3);
    const std::span<const std::uint8_t> bytes(data + 3, length);
    skn::SkinPackage package;
    if (!skn::LoadPackageFromBytes(bytes, "fuzz.skn", package, skn::fuzz::kMemoryBudget).ok()) {
        return 0;
    }
    CheckNames(package, data[2]);
    CheckShown(package, std::span<const std::uint8_t>(data + 3 + length, size - 3 - length));
    return 0;
}
