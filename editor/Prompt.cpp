#include "editor/Prompt.h"

namespace skn {

namespace {

class NoProgress : public WorkProgress {
  public:
    bool Advance(std::size_t /*done*/) override { return true; }
};

}  // namespace

std::unique_ptr<WorkProgress> Prompt::BeginWork(const std::string& /*what*/, std::size_t /*total*/,
                                                bool /*cancellable*/) {
    return std::make_unique<NoProgress>();
}

void Prompt::RunWork(const std::string& what, std::size_t total, bool cancellable,
                     const std::function<void(WorkProgress&)>& work) {
    const std::unique_ptr<WorkProgress> progress = BeginWork(what, total, cancellable);
    work(*progress);
}

std::vector<std::string> Prompt::ShowOpenFilesDialog(const std::string& title,
                                                     const std::string& filter,
                                                     const std::string& initialFolder,
                                                     std::int32_t& filterIndex) {
    std::string path = ShowOpenDialog(title, filter, initialFolder, filterIndex);
    if (path.empty()) return {};
    return {std::move(path)};
}

std::optional<std::string> Prompt::AskForText(const std::string& /*title*/,
                                              const std::string& /*label*/,
                                              const std::string& /*initial*/) {
    return std::nullopt;
}

std::optional<std::size_t> Prompt::ChooseFromList(const std::string& /*title*/,
                                                  const std::string& /*label*/,
                                                  const std::vector<ListItem>& /*items*/) {
    return std::nullopt;
}

}  // namespace skn
