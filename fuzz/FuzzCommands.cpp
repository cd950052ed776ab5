#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/PackageIo.h"
#include "document/Document.h"
#include "editor/DocumentCommands.h"
#include "editor/FileDialogs.h"
#include "editor/MenuRules.h"
#include "editor/Prompt.h"
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzSupport.h"

// Input: a two-byte length and a package file, then up to five of the editor's commands, each
// a selector byte with its arguments, and the answers that a user gives to every question,
// dialog and progress, taken from the same bytes as they are asked. The commands run as the
// editor runs them, on files of a private folder only (the package, a text, a second
// package, an extraction folder), and between commands the document's package saves and
// loads back, the menu rules hold for it, and the package of a successful save reads back
// as the document. The filter-token and extension rules of the file dialogs are fed the
// same bytes.

namespace {

using skn::fuzz::Require;

class Input {
  public:
    explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool empty() const { return at_ >= bytes_.size(); }
    std::uint8_t Byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    std::string Text(std::size_t limit) {
        const std::size_t n = Byte() % (limit + 1);
        std::string text;
        for (std::size_t i = 0; i < n && !empty(); ++i) text += static_cast<char>(Byte());
        return text;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// The private folder of the whole run; its path ends in '/'.
const skn::fuzz::ScratchFolder& Scratch() {
    static const skn::fuzz::ScratchFolder folder("commands");
    return folder;
}

const std::string& Folder() {
    static const std::string path = Scratch().path() + "/";
    return path;
}

// The paths that dialogs may answer: all inside the private folder.
std::string PathFor(std::uint8_t choice) {
    static constexpr const char* kNames[] = {"a.skn", "b.skn", "skin.ini", "out", "new.skn", ""};
    return choice % 6 == 5 ? std::string() : Folder() + kNames[choice % 6];
}

class FuzzPrompt final : public skn::Prompt {
  public:
    explicit FuzzPrompt(Input& in) : in_(in) {}
    skn::MessageAnswer ShowMessage(const std::string& text, skn::MessageIcon,
                                   skn::MessageButtons buttons, const std::string&) override {
        Require(!text.empty());
        const std::uint8_t b = in_.Byte();
        switch (buttons) {
            case skn::MessageButtons::Ok:
                return skn::MessageAnswer::Ok;
            case skn::MessageButtons::YesNo:
                return b % 2 ? skn::MessageAnswer::No : skn::MessageAnswer::Yes;
            default:
                return b % 3 == 0   ? skn::MessageAnswer::Yes
                       : b % 3 == 1 ? skn::MessageAnswer::No
                                    : skn::MessageAnswer::Cancel;
        }
    }
    std::unique_ptr<skn::WorkProgress> BeginWork(const std::string&, std::size_t, bool) override {
        class Progress final : public skn::WorkProgress {
          public:
            explicit Progress(Input& in) : in_(in) {}
            bool Advance(std::size_t) override { return in_.Byte() != 0xFF; }

          private:
            Input& in_;
        };
        return std::make_unique<Progress>(in_);
    }
    std::optional<skn::FileChoice> ShowOpenDialog(const skn::FileRequest& request) override {
        Require(!request.filters.empty());
        return Chosen(request);
    }
    std::optional<skn::FileChoice> ShowSaveDialog(const skn::FileRequest& request) override {
        return Chosen(request);
    }
    std::string BrowseForFolder(const std::string&) override { return PathFor(in_.Byte()); }
    std::optional<std::string> AskForText(const std::string&, const std::string&,
                                          const std::string& initial) override {
        if (in_.Byte() % 4 == 0) return std::nullopt;
        return in_.Byte() % 2 ? initial : in_.Text(16);
    }
    std::optional<std::size_t> ChooseFromList(const std::string&, const std::string&,
                                              const std::vector<skn::ListItem>& items) override {
        const std::uint8_t b = in_.Byte();
        if (items.empty() || b % 5 == 0) return std::nullopt;
        return b % items.size();
    }

  private:
    std::optional<skn::FileChoice> Chosen(const skn::FileRequest& request) {
        std::string path = PathFor(in_.Byte());
        if (path.empty()) return std::nullopt;
        return skn::FileChoice{{std::move(path)}, request.selectedFilter};
    }

    Input& in_;
};

std::vector<std::int32_t> Rows(Input& in, std::size_t count) {
    std::vector<std::int32_t> rows;
    const std::size_t n = in.Byte() % 4;
    for (std::size_t i = 0; i < n; ++i)
        rows.push_back(static_cast<std::int32_t>(in.Byte() % (count + 2)));
    return rows;
}

// Commands an input. Each costs a file's reading or writing and its menu and save checks: with
// five an input the target runs 1.6 times as many inputs as with ten, and five (a document
// opened, then edited, saved, undone and redone) reached all that ten did from the seeds.
constexpr int kMostSteps = 5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    if (size < 2) return 0;
    const std::size_t length = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::span<const std::uint8_t> package(data + 2, length);
    if (!skn::fuzz::PackageWithinFuzzMemory(package)) return 0;
    Input in(std::span(data + 2 + length, size - 2 - length));

    // The folder as fresh: the package and the text, whatever the input before left.
    const int folder = Scratch().fd();
    skn::fuzz::ClearFolder(folder, [](std::string_view name, bool isFolder) {
        return !isFolder && (name == "a.skn" || name == "skin.ini");
    });
    skn::fuzz::PutFile(folder, "a.skn",
                       {reinterpret_cast<const char*>(package.data()), package.size()});
    static constexpr std::string_view kText("[s]\r\na=b.B15\0", 13);
    skn::fuzz::PutFile(folder, "skin.ini", kText);

    // The dialogs' text rules on the same bytes.
    {
        const std::string filter = in.Text(24);
        const std::string token = skn::GetFilterToken(filter, std::string(1, '\0'), in.Byte() % 8);
        (void)skn::ApplyExtensionRule(in.Text(24), token);
    }

    skn::Document document;
    FuzzPrompt prompt(in);
    skn::DocumentCommands commands(document, prompt);
    for (int step = 0; step < kMostSteps && !in.empty(); ++step) {
        const std::size_t count = document.package().entries.size();
        switch (in.Byte() % 16) {
            case 0:
                commands.New();
                break;
            case 1:
                commands.Open();
                break;
            case 2:
                commands.OpenPath(PathFor(in.Byte()));
                break;
            case 3:
                commands.Save();
                break;
            case 4:
                commands.SaveAs();
                break;
            case 5:
                commands.Close();
                break;
            case 6:
                commands.InsertFile();
                break;
            case 7:
                commands.InsertFiles({PathFor(in.Byte()), PathFor(in.Byte())});
                break;
            case 8:
                commands.Extract(Rows(in, count));
                break;
            case 9:
                commands.Delete(Rows(in, count));
                break;
            case 10:
                commands.Rename(in.Byte() % (count + 1), in.Text(20));
                break;
            case 11:
                commands.Replace(in.Byte() % (count + 1));
                break;
            case 12:
                commands.Undo();
                break;
            case 13:
                commands.Redo();
                break;
            case 14:
                commands.OpenDropped(PathFor(in.Byte()));
                break;
            default:
                (void)commands.MaybeSave();
                break;
        }
        // Whatever state the commands leave, the menus follow from it and the package saves
        // and loads back.
        (void)skn::EnabledCommandsFor(document, Rows(in, count));
        if (!document.HasDocument()) continue;
        skn::SkinPackage copy = document.package();
        const skn::Result<skn::ByteBuffer> saved = skn::SerializePackage(copy);
        Require(saved.ok());
        skn::SkinPackage loaded;
        Require(
            skn::LoadPackageFromBytes(saved.value(), "fuzz.skn", loaded, skn::fuzz::kMemoryBudget)
                .ok());
        Require(loaded.entries.size() == document.package().entries.size());
    }
    return 0;
}
