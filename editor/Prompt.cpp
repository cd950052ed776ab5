/*
 * Words the program's standard questions and gives Prompt its plain default behaviour. Each
 * MessageBoxes question builds a translated text, shows it through ShowMessage and maps the button
 * pressed to a bool or a small choice type, so callers deal with no raw answers. Whatever is not
 * an explicit Yes or No ends as a refusal or as Cancel. The Prompt defaults show nothing: work
 * runs without visible progress, and questions for a text or a list item come back unanswered.
 */
#include "editor/Prompt.h"

#include "core/Translation.h"

namespace skn {

namespace {

// Progress for prompts that display none: the count is ignored and the answer is true each time,
// so work that asks whether to go on is not stopped here.
class NoProgress : public WorkProgress {
  public:
    bool Advance(std::size_t /*done*/) override { return true; }
};

}  // namespace

// The texts keep the contexts of the commands that first asked them, so that their
// translations stay where they are.
SaveChoice MessageBoxes::AskSaveChanges(const std::string& documentName) {
    // FillIn runs on the translated text, so a translation may put %1 wherever its grammar needs
    // it.
    const MessageAnswer answer = ShowMessage(FillIn(Translate("DocumentCommands",
                                                              "The content in %1 has changed.\n"
                                                              "Do you want to save the changes?"),
                                                    {documentName}),
                                             MessageIcon::Exclamation, MessageButtons::YesNoCancel);
    if (answer == MessageAnswer::Yes) return SaveChoice::Save;
    if (answer == MessageAnswer::No) return SaveChoice::Discard;
    // Cancel is the fallback rather than a test of its own, so an unexpected answer neither saves
    // nor discards anything.
    return SaveChoice::Cancel;
}

// True for Yes alone; any other answer keeps the file. ShowSaveDialog relies on this and shows its
// dialog again on false.
bool MessageBoxes::ConfirmReplace(const std::string& path) {
    return ShowMessage(
               FillIn(Translate("FileDialogs", "%1 already exists\nDo you want to replace it?"),
                      {path}),
               MessageIcon::Exclamation, MessageButtons::YesNo,
               Translate("FileDialogs", "Save As")) == MessageAnswer::Yes;
}

// Differs from ConfirmReplace in its reason: the file is expected to exist, but its content is no
// longer what was opened, so a Yes overwrites another program's work.
bool MessageBoxes::ConfirmReplaceChanged(const std::string& path) {
    return ShowMessage(FillIn(Translate("DocumentCommands",
                                        "%1 was changed by another program after it was "
                                        "opened.\nDo you want to replace it with this "
                                        "version?"),
                              {path}),
                       MessageIcon::Exclamation, MessageButtons::YesNo) == MessageAnswer::Yes;
}

// One question covers all the existing files, so the answer holds for the whole group: No gives
// Skip for these files, while Cancel stands apart as its own result.
ReplaceChoice MessageBoxes::AskReplaceExisting(std::size_t count, const std::string& folder) {
    const MessageAnswer answer =
        ShowMessage(FillIn(Translate("DocumentCommands",
                                     "%1 of the selected entries already exist in "
                                     "%2.\nDo you want to replace them?"),
                           {std::to_string(count), folder}),
                    MessageIcon::Exclamation, MessageButtons::YesNoCancel);
    if (answer == MessageAnswer::Yes) return ReplaceChoice::Replace;
    if (answer == MessageAnswer::No) return ReplaceChoice::Skip;
    return ReplaceChoice::Cancel;
}

// The number appears in the text just as passed, with nothing added, so the caller must hand over
// the number the user is meant to see. The marks are filled in the order of the list: %1 the
// number, %2 the name already there, %3 the new name.
bool MessageBoxes::ConfirmNameClash(std::size_t otherNumber, const std::string& otherName,
                                    const std::string& name) {
    return ShowMessage(FillIn(Translate("DocumentCommands",
                                        "Entry %1 is already named \"%2\".\n"
                                        "Do you want to use the name \"%3\" anyway?"),
                              {std::to_string(otherNumber), otherName, name}),
                       MessageIcon::Exclamation, MessageButtons::YesNo) == MessageAnswer::Yes;
}

// Asks about one named entry, unlike AskReplaceExisting, which gives a count; the answers map to
// the same three choices.
ReplaceChoice MessageBoxes::AskReplaceEntry(const std::string& name) {
    const MessageAnswer answer = ShowMessage(
        FillIn(Translate("PictureCommands",
                         "%1 already exists in the package.\nDo you want to replace it?"),
               {name}),
        MessageIcon::Exclamation, MessageButtons::YesNoCancel);
    if (answer == MessageAnswer::Yes) return ReplaceChoice::Replace;
    if (answer == MessageAnswer::No) return ReplaceChoice::Skip;
    return ReplaceChoice::Cancel;
}

// The window classes' own contexts, where their translations were first made.
SaveChoice MessageBoxes::AskSaveTextChanges(const std::string& name) {
    const MessageAnswer answer = ShowMessage(
        FillIn(Translate("skn::TextEditor", "Do you want to save the changes to %1?"), {name}),
        MessageIcon::Exclamation, MessageButtons::YesNoCancel);
    if (answer == MessageAnswer::Yes) return SaveChoice::Save;
    if (answer == MessageAnswer::No) return SaveChoice::Discard;
    return SaveChoice::Cancel;
}

namespace {

// Shared by the two questions below, so both show the same words and need one translation. They
// differ in their buttons and in what the answers mean.
std::string TakeBackQuestion(const std::string& name) {
    return FillIn(Translate("skn::ExternalEditor",
                            "%1 was changed in another program.\nDo you want to update it in "
                            "the package?"),
                  {name});
}

}  // namespace

// Offers no Cancel, so No and a dismissed box both come back as false.
bool MessageBoxes::ConfirmTakeBack(const std::string& name) {
    return ShowMessage(TakeBackQuestion(name), MessageIcon::Exclamation, MessageButtons::YesNo) ==
           MessageAnswer::Yes;
}

// Three outcomes are needed here because closing can itself be called off: Keep declines the
// update, while Cancel is reported separately so that the caller can stop closing.
UpdateChoice MessageBoxes::AskTakeBackBeforeClosing(const std::string& name) {
    const MessageAnswer answer =
        ShowMessage(TakeBackQuestion(name), MessageIcon::Exclamation, MessageButtons::YesNoCancel);
    if (answer == MessageAnswer::Yes) return UpdateChoice::Update;
    if (answer == MessageAnswer::No) return UpdateChoice::Keep;
    return UpdateChoice::Cancel;
}

// Returns a real object instead of null, because RunWork dereferences the result without a check.
std::unique_ptr<WorkProgress> Prompt::BeginWork(const std::string& /*what*/, std::size_t /*total*/,
                                                bool /*cancellable*/) {
    return std::make_unique<NoProgress>();
}

// Calls the work directly and returns when it has finished. The progress object is destroyed on
// the way out, also when the work throws, so the work must not keep the reference it is given.
void Prompt::RunWork(const std::string& what, std::size_t total, bool cancellable,
                     const std::function<void(WorkProgress&)>& work) {
    const std::unique_ptr<WorkProgress> progress = BeginWork(what, total, cancellable);
    work(*progress);
}

// Answers nullopt at once, so callers must handle a missing text even though no question was
// shown. An empty string would be a different result: a text that was given.
std::optional<std::string> Prompt::AskForText(const std::string& /*title*/,
                                              const std::string& /*label*/,
                                              const std::string& /*initial*/) {
    return std::nullopt;
}

// Nullopt stands for no choice; it cannot be confused with index 0, which is a valid first item.
std::optional<std::size_t> Prompt::ChooseFromList(const std::string& /*title*/,
                                                  const std::string& /*label*/,
                                                  const std::vector<ListItem>& /*items*/) {
    return std::nullopt;
}

}  // namespace skn
