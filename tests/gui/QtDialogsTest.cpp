/*
 * Tests QtPrompt and QtSystemDialogs with real Qt message boxes and file dialogs. A DialogScript
 * holds one step for each dialog expected, in order and typed by the dialog's class; its Runner,
 * set on the object under test, lets the steps stand in for the user. A step copies what the
 * dialog shows into BoxSeen or DialogSeen and then answers it, and the test compares the copy
 * after the call has returned. The QtDialogs fixture gives each case a temporary folder and checks
 * at the end that the per-user folders hold the same files as before.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "gui/MainWindow.h"
#include "gui/QtPrompt.h"
#include "gui/QtSystemDialogs.h"
#include "tests/gui/DialogScript.h"
#include "tests/gui/QtValues.h"

namespace {

using Filters = std::vector<skn::FileFilter>;

// The order matters: the index in a FileRequest and the filter in a FileChoice both count from 0
// in this list, so 1 stands for "All Files".
const Filters kSkinFilter = {{"Quillfire2 Skin Files (*.skn)", {"*.skn"}},
                             {"All Files (*.*)", {"*.*"}}};

using skn::test::Accept;
using skn::test::DialogScript;
using skn::test::SelectFile;

// The files in the per-user folders that Qt writes settings and state to. The test harness
// starts each test with them empty, so that a file any dialog writes shows up.
QStringList UserFiles() {
    QStringList files;
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        const QString folder = qEnvironmentVariable(variable);
        // An unset variable reads as an empty string and names no folder to search.
        if (folder.isEmpty()) continue;
        // Hidden files and folders are included because settings commonly lie under dot folders
        // such as .config.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
    }
    // Directory order is not fixed, so the list is sorted to make two snapshots comparable. An XDG
    // folder may lie inside HOME, and its files would then be listed twice without the next step.
    files.sort();
    files.removeDuplicates();
    return files;
}

// What a message box showed, copied while it was open. The defaults remain if no box was seen;
// format then stays AutoText and fails the check for PlainText.
struct BoxSeen {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Call this only for a box on screen: windowHandle() is null until the widget has a native window.
BoxSeen Inspect(QMessageBox* box) {
    BoxSeen seen;
    // The title that the window system gets, after Qt's own handling of "[*]".
    seen.title = box->windowHandle()->title();
    seen.text = box->text();
    seen.format = box->textFormat();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    // Turns the button widget into its enum value, which can be compared after the box is gone. A
    // box without a default button gives null, which must not be looked up.
    seen.defaultButton =
        box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    return seen;
}

// The same kind of copy for a file dialog. Inspect fills it by position, so a new or moved field
// needs the same change in the list there.
struct DialogSeen {
    QString title;
    QStringList nameFilters;
    QString selectedFilter;
    QString directory;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::Options options;
};

// absolutePath() has no slash at the end, so a request for "folder/" still compares equal to the
// plain path of the test's folder.
DialogSeen Inspect(QFileDialog* dialog) {
    return {dialog->windowTitle(),
            dialog->nameFilters(),
            dialog->selectedNameFilter(),
            dialog->directory().absolutePath(),
            dialog->acceptMode(),
            dialog->fileMode(),
            dialog->options()};
}

const char kApplicationTitle[] = "theme.skn - Quillfire2 Skin Editor";

// Each case starts with the application's title set and a folder for its files, and ends
// having written nothing to the per-user folders: no dialog may leave settings behind.
class QtDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(files_.isValid());
        // Taken before the test body runs, so that TearDown can tell the files that a dialog added
        // from those already there.
        userFilesBefore_ = UserFiles();
    }

    // Runs after the test body's locals are destroyed, and so also catches files written when a
    // prompt or dialog object goes away.
    void TearDown() override { EXPECT_EQ(UserFiles(), userFilesBefore_); }

    // Creates a file of one byte for cases that need an existing one. If it cannot be opened, the
    // path is returned all the same and the dialog's checks fail later.
    QString Write(const QString& name) {
        const QString path = files_.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write("x");
        return path;
    }

    QStringList userFilesBefore_;
    QTemporaryDir files_;
};

// One message and one answer. The fields up to text go to ShowMessage, action is what the user
// does, answer is what must be returned, and the shown fields are what the box must display.
struct MessageCase {
    const char* name;
    skn::MessageButtons buttons;
    skn::MessageIcon icon;
    QString title;
    QString text;
    // "Escape" and "Enter" are keys and "Close" closes the window; "Yes", "No" and "Cancel" click
    // that button. Any other string clicks Ok.
    QString action;
    skn::MessageAnswer answer;
    QString shownTitle;
    QString shownText;
    QMessageBox::Icon shownIcon;
    QMessageBox::StandardButtons shownButtons;
    QMessageBox::StandardButton shownDefault;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class MessageBox : public QtDialogs, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageBox, ShowsTheMessageAndReportsTheAnswer) {
    const MessageCase& c = GetParam();
    BoxSeen seen;
    DialogScript script;
    script.Then<QMessageBox>([&](QMessageBox& message) {
        QMessageBox* box = &message;
        // The box is read before it is answered, since the answer closes it.
        seen = Inspect(box);
        if (c.action == "Escape") {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (c.action == "Enter") {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (c.action == "Close") {
            box->close();
        } else {
            const auto which = c.action == "Yes"      ? QMessageBox::Yes
                               : c.action == "No"     ? QMessageBox::No
                               : c.action == "Cancel" ? QMessageBox::Cancel
                                                      : QMessageBox::Ok;
            // The action must name a button that the case's box has, because button() returns null
            // for one that it lacks.
            box->button(which)->click();
        }
    });
    skn::QtPrompt prompt;
    prompt.SetTitle(kApplicationTitle);
    prompt.SetDialogRunner(script.Runner());
    const skn::MessageAnswer got =
        prompt.ShowMessage(c.text.toStdString(), c.icon, c.buttons, c.title.toStdString());

    EXPECT_EQ(script.problems(), QStringList{});
    EXPECT_EQ(got, c.answer);
    EXPECT_EQ(seen.title, c.shownTitle);
    EXPECT_EQ(seen.text, c.shownText);
    // Required in each case: with Qt's AutoText, a file name such as <b>x</b>.skn would be drawn
    // in bold without its tags.
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, c.shownIcon);
    EXPECT_EQ(seen.buttons, c.shownButtons);
    EXPECT_EQ(seen.defaultButton, c.shownDefault);
}

using B = skn::MessageButtons;
using I = skn::MessageIcon;
using A = skn::MessageAnswer;
// Declared as flag sets and not as single enum values, to match the type that standardButtons()
// returns.
const QMessageBox::StandardButtons kOk = QMessageBox::Ok;
const QMessageBox::StandardButtons kYesNo = QMessageBox::Yes | QMessageBox::No;
// Built from kYesNo, which has to stay above it: within one source file, such constants are
// initialised from top to bottom.
const QMessageBox::StandardButtons kYesNoCancel = kYesNo | QMessageBox::Cancel;
const QString kTwoLines = "/tmp/a.skn\nFile not found.";

// The rows fix these rules. An empty title gives the application's title. Escape and the close box
// answer Ok on a box with Ok alone, No on Yes/No, and Cancel on Yes/No/Cancel. Yes is the default
// wherever it is offered, so Enter answers Yes. The title "x[*].skn*" must arrive unchanged,
// although Qt normally takes "[*]" in a window title as the place for its modified mark.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBox,
    ::testing::Values(
        MessageCase{"OkInformation", B::Ok, I::Information, "Extract", kTwoLines, "Ok", A::Ok,
                    "Extract", kTwoLines, QMessageBox::Information, kOk, QMessageBox::Ok},
        MessageCase{"OkExclamationEscape", B::Ok, I::Exclamation, "Open", kTwoLines, "Escape",
                    A::Ok, "Open", kTwoLines, QMessageBox::Warning, kOk, QMessageBox::Ok},
        MessageCase{"OkNoIconApplicationTitle", B::Ok, I::None, "", "Done", "Close", A::Ok,
                    kApplicationTitle, "Done", QMessageBox::NoIcon, kOk, QMessageBox::Ok},
        MessageCase{"YesNoYes", B::YesNo, I::Exclamation, "Save As", "Replace?", "Yes", A::Yes,
                    "Save As", "Replace?", QMessageBox::Warning, kYesNo, QMessageBox::Yes},
        MessageCase{"YesNoNo", B::YesNo, I::Exclamation, "Save As", "Replace?", "No", A::No,
                    "Save As", "Replace?", QMessageBox::Warning, kYesNo, QMessageBox::Yes},
        MessageCase{"YesNoEnterTakesDefault", B::YesNo, I::Exclamation, "", "Replace?", "Enter",
                    A::Yes, kApplicationTitle, "Replace?", QMessageBox::Warning, kYesNo,
                    QMessageBox::Yes},
        MessageCase{"YesNoEscape", B::YesNo, I::Exclamation, "", "Replace?", "Escape", A::No,
                    kApplicationTitle, "Replace?", QMessageBox::Warning, kYesNo, QMessageBox::Yes},
        MessageCase{"YesNoClose", B::YesNo, I::Information, "", "Replace?", "Close", A::No,
                    kApplicationTitle, "Replace?", QMessageBox::Information, kYesNo,
                    QMessageBox::Yes},
        MessageCase{"YesNoCancelYes", B::YesNoCancel, I::Exclamation, "", "Save changes?", "Yes",
                    A::Yes, kApplicationTitle, "Save changes?", QMessageBox::Warning, kYesNoCancel,
                    QMessageBox::Yes},
        MessageCase{"YesNoCancelNo", B::YesNoCancel, I::Exclamation, "", "Save changes?", "No",
                    A::No, kApplicationTitle, "Save changes?", QMessageBox::Warning, kYesNoCancel,
                    QMessageBox::Yes},
        MessageCase{"YesNoCancelCancel", B::YesNoCancel, I::Exclamation, "", "Save changes?",
                    "Cancel", A::Cancel, kApplicationTitle, "Save changes?", QMessageBox::Warning,
                    kYesNoCancel, QMessageBox::Yes},
        MessageCase{"YesNoCancelEscape", B::YesNoCancel, I::None, "", "Save changes?", "Escape",
                    A::Cancel, kApplicationTitle, "Save changes?", QMessageBox::NoIcon,
                    kYesNoCancel, QMessageBox::Yes},
        MessageCase{"YesNoCancelClose", B::YesNoCancel, I::Exclamation, "", "Save changes?",
                    "Close", A::Cancel, kApplicationTitle, "Save changes?", QMessageBox::Warning,
                    kYesNoCancel, QMessageBox::Yes},
        MessageCase{"BracketedStarInTitle", B::Ok, I::None, "x[*].skn* - Quillfire2 Skin Editor",
                    "Done", "Ok", A::Ok, "x[*].skn* - Quillfire2 Skin Editor", "Done",
                    QMessageBox::NoIcon, kOk, QMessageBox::Ok},
        MessageCase{"MarkupShownAsTyped", B::Ok, I::Exclamation, "", "<b>x</b>.skn\ncannot be read",
                    "Ok", A::Ok, kApplicationTitle, "<b>x</b>.skn\ncannot be read",
                    QMessageBox::Warning, kOk, QMessageBox::Ok}),
    [](const auto& info) { return std::string(info.param.name); });

// A filter list as the editor states it, and the strings that Qt's file dialog must get for it.
struct NameFiltersCase {
    const char* name;
    Filters filters;
    QStringList expected;
};

void PrintTo(const NameFiltersCase& c, std::ostream* os) { *os << c.name; }

class NameFilters : public QtDialogs, public ::testing::WithParamInterface<NameFiltersCase> {};

TEST_P(NameFilters, AreWhatTheDialogLists) {
    const NameFiltersCase& c = GetParam();
    // The conversion is a static function, so these cases open no dialog and need no script.
    EXPECT_EQ(skn::QtSystemDialogs::NameFilters(c.filters), c.expected);
}

// Qt reads the patterns from the parentheses of a name filter. A description that already ends in
// its own patterns therefore gets no second list, while "Pictures (old)" becomes "Pictures (old)
// (*.bmp)". "*.*" turns into "*", because in Qt the former matches only names with a dot, and a
// filter without patterns also gets "*". An empty list stays empty.
INSTANTIATE_TEST_SUITE_P(
    Lists, NameFilters,
    ::testing::Values(
        NameFiltersCase{"SkinFilter", kSkinFilter,
                        QStringList{"Quillfire2 Skin Files (*.skn)", "All Files (*)"}},
        NameFiltersCase{"InsertFilter", Filters{{"All Files (*.*)", {"*.*"}}},
                        QStringList{"All Files (*)"}},
        NameFiltersCase{"DescriptionWithoutPattern", Filters{{"Text files", {"*.txt"}}},
                        QStringList{"Text files (*.txt)"}},
        NameFiltersCase{"SeveralPatterns", Filters{{"Themes", {"*.ini", "*.txt"}}},
                        QStringList{"Themes (*.ini *.txt)"}},
        NameFiltersCase{"MissingPattern", Filters{{"Anything", {}}}, QStringList{"Anything (*)"}},
        NameFiltersCase{"PatternsShownWithSpaces",
                        Filters{{"Images (*.png *.bmp *.jpg *.jpeg *.gif)",
                                 {"*.png", "*.bmp", "*.jpg", "*.jpeg", "*.gif"}}},
                        QStringList{"Images (*.png *.bmp *.jpg *.jpeg *.gif)"}},
        NameFiltersCase{"OtherTextInParentheses", Filters{{"Pictures (old)", {"*.bmp"}}},
                        QStringList{"Pictures (old) (*.bmp)"}},
        NameFiltersCase{"Empty", Filters{}, QStringList{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtDialogs, SaveDialogShowsRequestAndReportsChoice) {
    const QString existing = Write("theme.skn");
    // The last value asks for the second filter, "All Files", to be selected at first.
    const skn::FileRequest request{"Save As", kSkinFilter, (files_.path() + "/").toStdString(), 1};

    DialogSeen seen;
    DialogScript script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        seen = Inspect(&dialog);
        // Switches away from the requested filter, so that the 0 expected in the choice can only
        // come from what the user picked and not from the request.
        dialog.selectNameFilter(dialog.nameFilters().first());
        SelectFile(dialog, existing);
        Accept(dialog);
    });
    skn::QtSystemDialogs system;
    system.SetDialogRunner(script.Runner());
    const std::optional<skn::FileChoice> choice = system.SaveFile(request);
    EXPECT_EQ(script.problems(), QStringList{});
    ASSERT_TRUE(choice);

    EXPECT_EQ(seen.title, QString("Save As"));
    EXPECT_EQ(seen.nameFilters, (QStringList{"Quillfire2 Skin Files (*.skn)", "All Files (*)"}));
    EXPECT_EQ(seen.selectedFilter, QString("All Files (*)"));
    EXPECT_EQ(seen.directory, files_.path());
    EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(seen.fileMode, QFileDialog::AnyFile);
    // The chosen file exists, yet Qt must not ask about replacing it. ShowSaveDialog puts that
    // question itself, as SaveLoopWithRealBoxes shows, and the user would be asked twice.
    EXPECT_TRUE(seen.options.testFlag(QFileDialog::DontConfirmOverwrite));
    // The steps work on Qt's own widgets, which a native dialog of the platform would not offer.
    EXPECT_TRUE(seen.options.testFlag(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(choice->paths, std::vector<std::string>{existing.toStdString()});
    EXPECT_EQ(choice->filter, 0u);
}

TEST_F(QtDialogs, OpenDialogTakesMissingName) {
    // Only the path is formed here; no file is created.
    const QString missing = files_.filePath("missing.skn");
    const skn::FileRequest request{"Open", kSkinFilter, (files_.path() + "/").toStdString()};

    DialogSeen seen;
    DialogScript script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        seen = Inspect(&dialog);
        SelectFile(dialog, missing);
        Accept(dialog);
    });
    skn::QtSystemDialogs system;
    system.SetDialogRunner(script.Runner());
    const std::optional<skn::FileChoice> choice = system.OpenFile(request);
    EXPECT_EQ(script.problems(), QStringList{});
    ASSERT_TRUE(choice);
    EXPECT_EQ(seen.title, QString("Open"));
    EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptOpen);
    // AnyFile lets the dialog accept a name that does not exist. With ExistingFile, Qt would
    // refuse it, and the prompt could not show its own "File not found." message.
    EXPECT_EQ(seen.fileMode, QFileDialog::AnyFile);
    // The request names no filter index, so the first filter is selected.
    EXPECT_EQ(seen.selectedFilter, QString("Quillfire2 Skin Files (*.skn)"));
    EXPECT_EQ(choice->paths, std::vector<std::string>{missing.toStdString()});
    EXPECT_EQ(choice->filter, 0u);
}

TEST_F(QtDialogs, CancelChoosesNothing) {
    const skn::FileRequest request{"Open", kSkinFilter, (files_.path() + "/").toStdString(), 1};
    DialogScript script;
    script.Then<QFileDialog>([](QFileDialog& dialog) {
        // A filter changed before cancelling must not turn the result into a choice.
        dialog.selectNameFilter(dialog.nameFilters().first());
        dialog.reject();
    });
    skn::QtSystemDialogs system;
    system.SetDialogRunner(script.Runner());
    EXPECT_FALSE(system.OpenFile(request));
    EXPECT_EQ(script.problems(), QStringList{});
}

TEST_F(QtDialogs, FolderChooserShowsTitle) {
    DialogSeen seen;
    DialogScript script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        seen = Inspect(&dialog);
        // Moves the dialog to the test's folder without selecting anything in it; accepting then
        // returns that folder itself.
        dialog.setDirectory(files_.path());
        Accept(dialog);
    });
    skn::QtSystemDialogs system;
    system.SetDialogRunner(script.Runner());
    const std::string folder = system.BrowseFolder("Browser for Folder");
    EXPECT_EQ(script.problems(), QStringList{});
    EXPECT_EQ(seen.title, QString("Browser for Folder"));
    EXPECT_EQ(seen.fileMode, QFileDialog::Directory);
    EXPECT_TRUE(seen.options.testFlag(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(QString::fromStdString(folder), files_.path());
}

// Plays the whole open loop: a missing name, the message about it, then a second dialog with a
// file that exists.
TEST_F(QtDialogs, OpenLoopWithRealBoxes) {
    const QString existing = Write("open.skn");
    const QString missing = files_.filePath("gone.skn");
    BoxSeen box;
    DialogSeen again;
    DialogScript script;
    script
        .Then<QFileDialog>([&](QFileDialog& dialog) {
            // The request starts at the first filter. Picking the last one shows that the loop
            // carries the user's filter into the second dialog and into the result, where its
            // index is 1.
            dialog.selectNameFilter(dialog.nameFilters().last());
            SelectFile(dialog, missing);
            Accept(dialog);
        })
        .Then<QMessageBox>([&](QMessageBox& message) {
            box = Inspect(&message);
            message.button(QMessageBox::Ok)->click();
        })
        .Then<QFileDialog>([&](QFileDialog& second) {
            again = Inspect(&second);
            SelectFile(second, existing);
            Accept(second);
        });
    skn::QtPrompt prompt;
    prompt.SetTitle(kApplicationTitle);
    prompt.SetDialogRunner(script.Runner());
    const std::optional<skn::FileChoice> choice =
        prompt.ShowOpenDialog({"Open", kSkinFilter, files_.path().toStdString()});
    EXPECT_EQ(script.problems(), QStringList{});

    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->paths, std::vector<std::string>{existing.toStdString()});
    EXPECT_EQ(box.title, QString("Open"));
    // The message names the full path that was typed, then gives the reason on lines of its own.
    EXPECT_EQ(box.text,
              missing + "\nFile not found.\nPlease verify the correct file name was given.");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(again.title, QString("Open"));
    EXPECT_EQ(again.selectedFilter, QString("All Files (*)"));
    EXPECT_EQ(choice->filter, 1u);
}

TEST_F(QtDialogs, OpenFilesTakesSeveralExistingFiles) {
    const QString first = Write("a.png");
    const QString second = Write("b.png");
    DialogSeen seen;
    DialogScript script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        seen = Inspect(&dialog);
        // Quoted names separated by a space are how Qt's file dialog takes several files in its
        // name box. They are relative, and resolve against the folder that the request opened.
        SelectFile(dialog, QStringLiteral("\"a.png\" \"b.png\""));
        Accept(dialog);
    });
    skn::QtPrompt prompt;
    prompt.SetTitle(kApplicationTitle);
    prompt.SetDialogRunner(script.Runner());
    skn::FileRequest request{"Import Picture", kSkinFilter, files_.path().toStdString()};
    // Changes the mode from AnyFile to ExistingFiles, so that more than one file can be accepted.
    request.multiple = true;
    const std::optional<skn::FileChoice> choice = prompt.ShowOpenDialog(request);
    EXPECT_EQ(script.problems(), QStringList{});

    EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFiles);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->paths, (std::vector<std::string>{first.toStdString(), second.toStdString()}));
}

TEST_F(QtDialogs, SaveLoopWithRealBoxes) {
    const QString existing = Write("saved.skn");
    BoxSeen box;
    DialogScript script;
    script
        .Then<QFileDialog>([&](QFileDialog& dialog) {
            // The name is typed without its extension. The message checked below names saved.skn,
            // so the extension of the filter has to be added before the prompt looks for an
            // existing file.
            SelectFile(dialog, files_.filePath("saved"));
            Accept(dialog);
        })
        .Then<QMessageBox>([&](QMessageBox& message) {
            box = Inspect(&message);
            // No leads back to the dialog instead of ending the save, which is why the script
            // needs a third step; cancelling there gives no choice.
            message.button(QMessageBox::No)->click();
        })
        .Then<QFileDialog>([](QFileDialog& second) { second.reject(); });
    skn::QtPrompt prompt;
    prompt.SetTitle(kApplicationTitle);
    prompt.SetDialogRunner(script.Runner());
    const std::optional<skn::FileChoice> choice =
        prompt.ShowSaveDialog({"Save As", kSkinFilter, files_.path().toStdString()});
    EXPECT_EQ(script.problems(), QStringList{});

    EXPECT_FALSE(choice);
    EXPECT_EQ(box.title, QString("Save As"));
    EXPECT_EQ(box.text, existing + " already exists\nDo you want to replace it?");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.defaultButton, QMessageBox::Yes);
}

TEST_F(QtDialogs, OpenByCtrlOStartsWhereTheEditorStarted) {
    QTemporaryDir started;
    const QString before = QDir::currentPath();
    // The current folder is changed only while the window is built and then put back. The dialog
    // can open in the started folder later only if the editor noted it at construction.
    ASSERT_TRUE(QDir::setCurrent(started.path()));
    skn::QtPrompt prompt;
    prompt.SetTitle(kApplicationTitle);
    DialogScript script;
    prompt.SetDialogRunner(script.Runner());
    skn::MainWindow window(prompt);
    ASSERT_TRUE(QDir::setCurrent(before));
    // The window's constructor takes the prompt, so the prompt has to exist first and can learn
    // its owner only now.
    prompt.SetOwner(&window);
    window.show();
    // The window is made active again after each dialog, so that its key acts.
    const auto press = [&] {
        window.activateWindow();
        // This ASSERT leaves only the lambda, not the test, so each press() is followed by a check
        // of HasFatalFailure().
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    };

    QString shown;
    const auto look = [&](QFileDialog& dialog) {
        shown = dialog.directory().absolutePath();
        dialog.reject();
    };
    // Steps are queued before the key is pressed, because the dialog opens and is answered during
    // press().
    script.Then<QFileDialog>(look);
    press();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(script.problems(), QStringList{});
    EXPECT_EQ(shown, QDir(started.path()).absolutePath());

    // Chosen once, the dialog starts in that file's folder the next time.
    ASSERT_TRUE(QDir(files_.path()).mkpath("chosen"));
    const QString package = files_.filePath("chosen/p.skn");
    QFile file(package);
    // Opening and closing the file leaves it empty. That is enough here: the package is refused,
    // yet its folder must be remembered, as the last check shows.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        SelectFile(dialog, package);
        Accept(dialog);
    });
    // The empty file is refused with a message, which is closed.
    script.Then<QMessageBox>([](QMessageBox& box) { box.accept(); });
    press();
    ASSERT_FALSE(HasFatalFailure());
    // The same step runs again and overwrites shown, which now has to hold the folder of the
    // refused file and no longer the started one.
    script.Then<QFileDialog>(look);
    press();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(script.problems(), QStringList{});
    EXPECT_EQ(shown, QDir(files_.filePath("chosen")).absolutePath());
}

TEST_F(QtDialogs, LeavesNoSettingsBehind) {
    skn::QtSystemDialogs system;
    const skn::FileRequest request{"Open", kSkinFilter, (files_.path() + "/").toStdString()};
    DialogScript script;
    const auto reject = [](QFileDialog& dialog) { dialog.reject(); };
    // One step for each of the three calls below; each dialog is cancelled, so anything written
    // would come from merely showing it.
    script.Then<QFileDialog>(reject).Then<QFileDialog>(reject).Then<QFileDialog>(reject);
    system.SetDialogRunner(script.Runner());
    system.OpenFile(request);
    system.SaveFile(request);
    system.BrowseFolder("Browser for Folder");
    EXPECT_EQ(script.problems(), QStringList{});
    // Checked here while system still exists; TearDown checks once more after it has been
    // destroyed.
    EXPECT_EQ(UserFiles(), userFilesBefore_);
}

}  // namespace
