/*
 * Stands in for a user in tests: each call notes what was asked, then answers from data the test
 * set up beforehand. File dialogs pass through one shared step that turns an empty path into a
 * cancel, while the typed questions note themselves and then hand over to the base class, which
 * words them as message boxes. Answers are used up in the order they were queued, so a test must
 * queue them in the order the code under test will ask.
 */
#include "tests/support/FakePrompt.h"

namespace skn::test {

namespace {

// An empty queue gives the same "" as a scripted cancel, so callers need no separate case for it.
std::string Take(std::deque<std::string>& queue) {
    if (queue.empty()) return {};
    std::string result = std::move(queue.front());
    queue.pop_front();
    return result;
}

class ScriptedProgress : public WorkProgress {
  public:
    explicit ScriptedProgress(std::optional<std::size_t> stopAt) : stopAt_(stopAt) {}
    // With a stop at 3, Advance(2) is true and Advance(3) false; a stop at 0 refuses even
    // Advance(0).
    bool Advance(std::size_t done) override { return !stopAt_ || done < *stopAt_; }

  private:
    std::optional<std::size_t> stopAt_;
};

}  // namespace

std::unique_ptr<WorkProgress> FakePrompt::BeginWork(const std::string& /*what*/,
                                                    std::size_t /*total*/, bool cancellable) {
    // Work that cannot be cancelled ignores stopWorkAt. The limit is copied here, so changing
    // stopWorkAt later does not affect work already begun.
    return std::make_unique<ScriptedProgress>(cancellable ? stopWorkAt : std::nullopt);
}

MessageAnswer FakePrompt::ShowMessage(const std::string& text, MessageIcon icon,
                                      MessageButtons buttons, const std::string& title) {
    messages.push_back({text, icon, buttons, title});
    // A queued answer is returned as it is, without checking that the box has such a button.
    if (!answers.empty()) {
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    switch (buttons) {
        case MessageButtons::Ok:
            return MessageAnswer::Ok;
        case MessageButtons::YesNo:
            return MessageAnswer::No;
        case MessageButtons::YesNoCancel:
            break;
    }
    return MessageAnswer::Cancel;
}

FakePrompt::Dialog FakePrompt::Record(DialogKind kind, const FileRequest& request) {
    return {kind,
            request.title,
            request.filters,
            request.initialFolder,
            request.selectedFilter,
            request.multiple};
}

std::optional<FileChoice> FakePrompt::Answer(const FileRequest& request,
                                             std::vector<std::string> paths) const {
    // One empty path is what Take gives for a cancel or an empty queue. In a longer list, empty
    // paths are passed on. chosenFilter is not used up, so it holds for later dialogs too.
    if (paths.empty() || (paths.size() == 1 && paths.front().empty())) return std::nullopt;
    return FileChoice{std::move(paths), chosenFilter.value_or(request.selectedFilter)};
}

std::optional<FileChoice> FakePrompt::ShowOpenDialog(const FileRequest& request) {
    dialogs.push_back(Record(DialogKind::Open, request));
    // An empty list queued here is used up and counts as a cancel; it does not fall back to
    // openResults.
    if (request.multiple && !openFilesResults.empty()) {
        std::vector<std::string> paths = std::move(openFilesResults.front());
        openFilesResults.pop_front();
        return Answer(request, std::move(paths));
    }
    return Answer(request, {Take(openResults)});
}

std::optional<FileChoice> FakePrompt::ShowSaveDialog(const FileRequest& request) {
    dialogs.push_back(Record(DialogKind::Save, request));
    return Answer(request, {Take(saveResults)});
}

std::string FakePrompt::BrowseForFolder(const std::string& title) {
    dialogs.push_back({DialogKind::Folder, title, {}, {}, 0, false});
    return Take(folderResults);
}

std::optional<std::string> FakePrompt::AskForText(const std::string& /*title*/,
                                                  const std::string& label,
                                                  const std::string& initial) {
    textQuestions.emplace_back(label, initial);
    // Unlike a file path, a queued "" is a confirmed empty text here; only nullopt cancels.
    if (textResults.empty()) return std::nullopt;
    std::optional<std::string> result = std::move(textResults.front());
    textResults.pop_front();
    return result;
}

std::optional<std::size_t> FakePrompt::ChooseFromList(const std::string& title,
                                                      const std::string& label,
                                                      const std::vector<ListItem>& items) {
    choices.push_back({title, label, items});
    // Runs after the choice is recorded and before the queue is read, so the callback can inspect
    // the list or still queue the answer.
    if (whileChoosing) whileChoosing();
    if (choiceResults.empty()) return std::nullopt;
    std::optional<std::size_t> result = choiceResults.front();
    choiceResults.pop_front();
    // For three items kLastItem becomes 2. An empty list must cancel, since 0 - 1 would wrap round
    // to kLastItem itself. A queued nullopt never equals kLastItem and passes through; other
    // indexes are not checked against the list.
    if (result == kLastItem)
        result = items.empty() ? std::nullopt : std::optional(items.size() - 1);
    return result;
}

SaveChoice FakePrompt::AskSaveChanges(const std::string& documentName) {
    questions.push_back({QuestionKind::SaveChanges, documentName});
    // The call must name Prompt: unqualified, it would reach this override again and recurse
    // without end.
    return Prompt::AskSaveChanges(documentName);
}

bool FakePrompt::ConfirmReplace(const std::string& path) {
    questions.push_back({QuestionKind::Replace, path});
    return Prompt::ConfirmReplace(path);
}

bool FakePrompt::ConfirmReplaceChanged(const std::string& path) {
    questions.push_back({QuestionKind::ReplaceChanged, path});
    return Prompt::ConfirmReplaceChanged(path);
}

ReplaceChoice FakePrompt::AskReplaceExisting(std::size_t count, const std::string& folder) {
    questions.push_back({QuestionKind::ReplaceExisting, folder, count});
    return Prompt::AskReplaceExisting(count, folder);
}

bool FakePrompt::ConfirmNameClash(std::size_t otherNumber, const std::string& otherName,
                                  const std::string& name) {
    // The subject is the name being given, not the one it clashes with; otherName goes only to the
    // base class.
    questions.push_back({QuestionKind::NameClash, name, otherNumber});
    return Prompt::ConfirmNameClash(otherNumber, otherName, name);
}

ReplaceChoice FakePrompt::AskReplaceEntry(const std::string& name) {
    questions.push_back({QuestionKind::ReplaceEntry, name});
    return Prompt::AskReplaceEntry(name);
}

SaveChoice FakePrompt::AskSaveTextChanges(const std::string& name) {
    questions.push_back({QuestionKind::SaveTextChanges, name});
    return Prompt::AskSaveTextChanges(name);
}

bool FakePrompt::ConfirmTakeBack(const std::string& name) {
    questions.push_back({QuestionKind::TakeBack, name});
    return Prompt::ConfirmTakeBack(name);
}

UpdateChoice FakePrompt::AskTakeBackBeforeClosing(const std::string& name) {
    questions.push_back({QuestionKind::TakeBackBeforeClosing, name});
    return Prompt::AskTakeBackBeforeClosing(name);
}

// chosenFilter, stopWorkAt and whileChoosing stay set as well, so they still shape whatever is
// asked next.
void FakePrompt::ClearRecords() {
    messages.clear();
    questions.clear();
    choices.clear();
    dialogs.clear();
    textQuestions.clear();
}

}  // namespace skn::test
