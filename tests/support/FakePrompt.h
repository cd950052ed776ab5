#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/Prompt.h"

namespace skn::test {

// A scripted Prompt for tests: it records every message box and dialog that a command shows
// and answers from queues that the test fills beforehand. Plain C++, no window is shown.
class FakePrompt : public Prompt {
  public:
    struct Message {
        std::string text;
        MessageIcon icon = MessageIcon::None;
        MessageButtons buttons = MessageButtons::Ok;
        std::string title;  // as passed: empty means the application title
    };

    enum class DialogKind { Open, Save, Folder };

    struct Dialog {
        DialogKind kind = DialogKind::Open;
        std::string title;
        std::vector<FileFilter> filters;
        std::string initialFolder;
        std::size_t selectedFilter = 0;  // as passed in
        bool multiple = false;
    };

    // Answers for the next message boxes, in order. When the queue is empty a box answers as
    // if its close box was used: Ok, No or Cancel by its buttons.
    std::deque<MessageAnswer> answers;
    // Paths that the next open, save and folder dialogs return ("" for a cancel). An empty
    // queue answers "".
    std::deque<std::string> openResults;
    // What the next open dialogs for several files return (none for a cancel); an empty queue
    // takes one path from openResults instead.
    std::deque<std::vector<std::string>> openFilesResults;
    std::deque<std::string> saveResults;
    std::deque<std::string> folderResults;
    // What the next text questions return (nullopt for a cancel); an empty queue cancels.
    std::deque<std::optional<std::string>> textResults;
    // The labels and initial texts of the text questions asked.
    std::vector<std::pair<std::string, std::string>> textQuestions;
    // What the next list choices return (nullopt for a cancel, kLastItem for the last item);
    // an empty queue cancels.
    std::deque<std::optional<std::size_t>> choiceResults;
    static constexpr std::size_t kLastItem = static_cast<std::size_t>(-1);
    // Runs while a list is shown, before the choice returns; unset, nothing runs.
    std::function<void()> whileChoosing;
    struct Choice {
        std::string title;
        std::string label;
        std::vector<ListItem> items;
    };
    // The list choices offered.
    std::vector<Choice> choices;
    // The filter that a confirmed file dialog reports as selected; unset, the one passed in.
    std::optional<std::size_t> chosenFilter;

    // Work started through BeginWork stops (Advance answers false) once this many steps are
    // done; unset, it never stops.
    std::optional<std::size_t> stopWorkAt;

    std::vector<Message> messages;
    std::vector<Dialog> dialogs;

    // The typed questions asked, in order; each is answered through its message box, so it
    // is in `messages` too and takes its answer from `answers`.
    enum class QuestionKind {
        SaveChanges,
        Replace,
        ReplaceChanged,
        ReplaceExisting,
        NameClash,
        ReplaceEntry,
        SaveTextChanges,
        TakeBack,
        TakeBackBeforeClosing,
    };
    struct Question {
        QuestionKind kind = QuestionKind::SaveChanges;
        std::string subject;    // the document's, entry's or text's name, the path or folder
        std::size_t count = 0;  // ReplaceExisting: how many exist; NameClash: the other's number
    };
    std::vector<Question> questions;

    MessageAnswer ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons,
                              const std::string& title = {}) override;
    std::optional<FileChoice> ShowOpenDialog(const FileRequest& request) override;
    std::optional<FileChoice> ShowSaveDialog(const FileRequest& request) override;
    std::string BrowseForFolder(const std::string& title) override;
    SaveChoice AskSaveChanges(const std::string& documentName) override;
    bool ConfirmReplace(const std::string& path) override;
    bool ConfirmReplaceChanged(const std::string& path) override;
    ReplaceChoice AskReplaceExisting(std::size_t count, const std::string& folder) override;
    bool ConfirmNameClash(std::size_t otherNumber, const std::string& otherName,
                          const std::string& name) override;
    ReplaceChoice AskReplaceEntry(const std::string& name) override;
    SaveChoice AskSaveTextChanges(const std::string& name) override;
    bool ConfirmTakeBack(const std::string& name) override;
    UpdateChoice AskTakeBackBeforeClosing(const std::string& name) override;
    std::unique_ptr<WorkProgress> BeginWork(const std::string& what, std::size_t total,
                                            bool cancellable) override;
    std::optional<std::string> AskForText(const std::string& title, const std::string& label,
                                          const std::string& initial) override;
    std::optional<std::size_t> ChooseFromList(const std::string& title, const std::string& label,
                                              const std::vector<ListItem>& items) override;

    // Forgets what was recorded; the queues stay.
    void ClearRecords();

  private:
    static Dialog Record(DialogKind kind, const FileRequest& request);
    std::optional<FileChoice> Answer(const FileRequest& request,
                                     std::vector<std::string> paths) const;
};

}  // namespace skn::test
