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

#include "editor/ApplicationTitle.h"
#include "gui/MainWindow.h"
#include "gui/QtPrompt.h"
#include "gui/QtSystemDialogs.h"
#include "tests/gui/DialogScript.h"

using namespace std::string_literals;

Q_DECLARE_METATYPE(std::vector<skn::FileFilter>)

namespace {

using Filters = std::vector<skn::FileFilter>;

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
        if (folder.isEmpty()) continue;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
    }
    files.sort();
    files.removeDuplicates();
    return files;
}

struct BoxSeen {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

BoxSeen Inspect(QMessageBox* box) {
    BoxSeen seen;
    // The title that the window system gets, after Qt's own handling of "[*]".
    seen.title = box->windowHandle()->title();
    seen.text = box->text();
    seen.format = box->textFormat();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    seen.defaultButton =
        box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    return seen;
}

struct DialogSeen {
    QString title;
    QStringList nameFilters;
    QString selectedFilter;
    QString directory;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::Options options;
};

DialogSeen Inspect(QFileDialog* dialog) {
    return {dialog->windowTitle(),
            dialog->nameFilters(),
            dialog->selectedNameFilter(),
            dialog->directory().absolutePath(),
            dialog->acceptMode(),
            dialog->fileMode(),
            dialog->options()};
}

}  // namespace

Q_DECLARE_METATYPE(skn::MessageButtons)
Q_DECLARE_METATYPE(skn::MessageIcon)
Q_DECLARE_METATYPE(skn::MessageAnswer)

class QtDialogsTest : public QObject {
    Q_OBJECT

  public:
  private slots:
    void initTestCase();
    void messageBox_data();
    void messageBox();
    void nameFilters_data();
    void nameFilters();
    void saveDialogShowsRequestAndReportsChoice();
    void openDialogTakesMissingName();
    void cancelChoosesNothing();
    void folderChooserShowsTitle();
    void openLoopWithRealBoxes();
    void openFilesTakesSeveralExistingFiles();
    void saveLoopWithRealBoxes();
    void openByCtrlOStartsWhereTheEditorStarted();
    void leavesNoSettingsBehind();

  private:
    QString Write(const QString& name);

    QStringList userFilesBefore_;
    QTemporaryDir files_;
};

void QtDialogsTest::initTestCase() {
    QVERIFY(files_.isValid());
    userFilesBefore_ = UserFiles();
    skn::SetApplicationTitle("theme.skn - Quillfire2 Skin Editor");
}

QString QtDialogsTest::Write(const QString& name) {
    const QString path = files_.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write("x");
    return path;
}

void QtDialogsTest::messageBox_data() {
    QTest::addColumn<skn::MessageButtons>("buttons");
    QTest::addColumn<skn::MessageIcon>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("action");
    QTest::addColumn<skn::MessageAnswer>("answer");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<QMessageBox::Icon>("shownIcon");
    QTest::addColumn<QMessageBox::StandardButtons>("shownButtons");
    QTest::addColumn<QMessageBox::StandardButton>("shownDefault");

    using B = skn::MessageButtons;
    using I = skn::MessageIcon;
    using A = skn::MessageAnswer;
    const QMessageBox::StandardButtons ok = QMessageBox::Ok;
    const QMessageBox::StandardButtons yesNo = QMessageBox::Yes | QMessageBox::No;
    const QMessageBox::StandardButtons yesNoCancel = yesNo | QMessageBox::Cancel;
    const QString app = "theme.skn - Quillfire2 Skin Editor";
    const QString twoLines = "/tmp/a.skn\r\nFile not found.";
    const QString shownTwoLines = "/tmp/a.skn\nFile not found.";

    QTest::newRow("OkInformation")
        << B::Ok << I::Information << "Extract" << twoLines << "Ok" << A::Ok << "Extract"
        << shownTwoLines << QMessageBox::Information << ok << QMessageBox::Ok;
    QTest::newRow("OkExclamationEscape")
        << B::Ok << I::Exclamation << "Open" << twoLines << "Escape" << A::Ok << "Open"
        << shownTwoLines << QMessageBox::Warning << ok << QMessageBox::Ok;
    QTest::newRow("OkNoIconApplicationTitle")
        << B::Ok << I::None << ""
        << "Done"
        << "Close" << A::Ok << app << "Done" << QMessageBox::NoIcon << ok << QMessageBox::Ok;
    QTest::newRow("YesNoYes") << B::YesNo << I::Exclamation << "Save As"
                              << "Replace?"
                              << "Yes" << A::Yes << "Save As"
                              << "Replace?" << QMessageBox::Warning << yesNo << QMessageBox::Yes;
    QTest::newRow("YesNoNo") << B::YesNo << I::Exclamation << "Save As"
                             << "Replace?"
                             << "No" << A::No << "Save As"
                             << "Replace?" << QMessageBox::Warning << yesNo << QMessageBox::Yes;
    QTest::newRow("YesNoEnterTakesDefault") << B::YesNo << I::Exclamation << ""
                                            << "Replace?"
                                            << "Enter" << A::Yes << app << "Replace?"
                                            << QMessageBox::Warning << yesNo << QMessageBox::Yes;
    QTest::newRow("YesNoEscape") << B::YesNo << I::Exclamation << ""
                                 << "Replace?"
                                 << "Escape" << A::No << app << "Replace?" << QMessageBox::Warning
                                 << yesNo << QMessageBox::Yes;
    QTest::newRow("YesNoClose") << B::YesNo << I::Information << ""
                                << "Replace?"
                                << "Close" << A::No << app << "Replace?" << QMessageBox::Information
                                << yesNo << QMessageBox::Yes;
    QTest::newRow("YesNoCancelYes") << B::YesNoCancel << I::Exclamation << ""
                                    << "Save changes?"
                                    << "Yes" << A::Yes << app << "Save changes?"
                                    << QMessageBox::Warning << yesNoCancel << QMessageBox::Yes;
    QTest::newRow("YesNoCancelNo") << B::YesNoCancel << I::Exclamation << ""
                                   << "Save changes?"
                                   << "No" << A::No << app << "Save changes?"
                                   << QMessageBox::Warning << yesNoCancel << QMessageBox::Yes;
    QTest::newRow("YesNoCancelCancel") << B::YesNoCancel << I::Exclamation << ""
                                       << "Save changes?"
                                       << "Cancel" << A::Cancel << app << "Save changes?"
                                       << QMessageBox::Warning << yesNoCancel << QMessageBox::Yes;
    QTest::newRow("YesNoCancelEscape") << B::YesNoCancel << I::None << ""
                                       << "Save changes?"
                                       << "Escape" << A::Cancel << app << "Save changes?"
                                       << QMessageBox::NoIcon << yesNoCancel << QMessageBox::Yes;
    QTest::newRow("YesNoCancelClose") << B::YesNoCancel << I::Exclamation << ""
                                      << "Save changes?"
                                      << "Close" << A::Cancel << app << "Save changes?"
                                      << QMessageBox::Warning << yesNoCancel << QMessageBox::Yes;
    QTest::newRow("BracketedStarInTitle")
        << B::Ok << I::None << "x[*].skn* - Quillfire2 Skin Editor"
        << "Done"
        << "Ok" << A::Ok << "x[*].skn* - Quillfire2 Skin Editor"
        << "Done" << QMessageBox::NoIcon << ok << QMessageBox::Ok;
    QTest::newRow("MarkupShownAsTyped") << B::Ok << I::Exclamation << ""
                                        << "<b>x</b>.skn\r\ncannot be read"
                                        << "Ok" << A::Ok << app << "<b>x</b>.skn\ncannot be read"
                                        << QMessageBox::Warning << ok << QMessageBox::Ok;
}

void QtDialogsTest::messageBox() {
    QFETCH(skn::MessageButtons, buttons);
    QFETCH(skn::MessageIcon, icon);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, action);
    QFETCH(skn::MessageAnswer, answer);

    BoxSeen seen;
    DialogScript script;
    script.Then<QMessageBox>([&](QMessageBox& message) {
        QMessageBox* box = &message;
        seen = Inspect(box);
        if (action == "Escape") {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (action == "Enter") {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (action == "Close") {
            box->close();
        } else {
            const auto which = action == "Yes"      ? QMessageBox::Yes
                               : action == "No"     ? QMessageBox::No
                               : action == "Cancel" ? QMessageBox::Cancel
                                                    : QMessageBox::Ok;
            box->button(which)->click();
        }
    });
    skn::QtPrompt prompt;
    prompt.SetDialogRunner(script.Runner());
    const skn::MessageAnswer got =
        prompt.ShowMessage(text.toStdString(), icon, buttons, title.toStdString());

    QCOMPARE(script.problems(), QStringList{});
    QCOMPARE(got, answer);
    QTEST(seen.title, "shownTitle");
    QTEST(seen.text, "shownText");
    QCOMPARE(seen.format, Qt::PlainText);
    QTEST(seen.icon, "shownIcon");
    QTEST(seen.buttons, "shownButtons");
    QTEST(seen.defaultButton, "shownDefault");
}

void QtDialogsTest::nameFilters_data() {
    QTest::addColumn<Filters>("filters");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("SkinFilter") << kSkinFilter
                                << QStringList{"Quillfire2 Skin Files (*.skn)", "All Files (*)"};
    QTest::newRow("InsertFilter") << Filters{{"All Files (*.*)", {"*.*"}}}
                                  << QStringList{"All Files (*)"};
    QTest::newRow("DescriptionWithoutPattern")
        << Filters{{"Text files", {"*.txt"}}} << QStringList{"Text files (*.txt)"};
    QTest::newRow("SeveralPatterns")
        << Filters{{"Themes", {"*.ini", "*.txt"}}} << QStringList{"Themes (*.ini *.txt)"};
    QTest::newRow("MissingPattern") << Filters{{"Anything", {}}} << QStringList{"Anything (*)"};
    QTest::newRow("PatternsShownWithSpaces")
        << Filters{{"Images (*.png *.bmp *.jpg *.jpeg *.gif)",
                    {"*.png", "*.bmp", "*.jpg", "*.jpeg", "*.gif"}}}
        << QStringList{"Images (*.png *.bmp *.jpg *.jpeg *.gif)"};
    QTest::newRow("OtherTextInParentheses")
        << Filters{{"Pictures (old)", {"*.bmp"}}} << QStringList{"Pictures (old) (*.bmp)"};
    QTest::newRow("Empty") << Filters{} << QStringList{};
}

void QtDialogsTest::nameFilters() {
    QFETCH(Filters, filters);
    QTEST(skn::QtSystemDialogs::NameFilters(filters), "expected");
}

void QtDialogsTest::saveDialogShowsRequestAndReportsChoice() {
    const QString existing = Write("theme.skn");
    const skn::FileRequest request{"Save As", kSkinFilter, (files_.path() + "/").toStdString(), 1};

    DialogSeen seen;
    DialogScript script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        seen = Inspect(&dialog);
        dialog.selectNameFilter(dialog.nameFilters().first());
        SelectFile(dialog, existing);
        Accept(dialog);
    });
    skn::QtSystemDialogs system;
    system.SetDialogRunner(script.Runner());
    const std::optional<skn::FileChoice> choice = system.SaveFile(request);
    QCOMPARE(script.problems(), QStringList{});
    QVERIFY(choice);

    QCOMPARE(seen.title, "Save As");
    QCOMPARE(seen.nameFilters, (QStringList{"Quillfire2 Skin Files (*.skn)", "All Files (*)"}));
    QCOMPARE(seen.selectedFilter, "All Files (*)");
    QCOMPARE(seen.directory, files_.path());
    QCOMPARE(seen.acceptMode, QFileDialog::AcceptSave);
    QCOMPARE(seen.fileMode, QFileDialog::AnyFile);
    QVERIFY(seen.options.testFlag(QFileDialog::DontConfirmOverwrite));
    QVERIFY(seen.options.testFlag(QFileDialog::DontUseNativeDialog));
    QCOMPARE(choice->paths, std::vector<std::string>{existing.toStdString()});
    QCOMPARE(choice->filter, 0u);
}

void QtDialogsTest::openDialogTakesMissingName() {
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
    QCOMPARE(script.problems(), QStringList{});
    QVERIFY(choice);
    QCOMPARE(seen.title, "Open");
    QCOMPARE(seen.acceptMode, QFileDialog::AcceptOpen);
    QCOMPARE(seen.fileMode, QFileDialog::AnyFile);
    QCOMPARE(seen.selectedFilter, "Quillfire2 Skin Files (*.skn)");
    QCOMPARE(choice->paths, std::vector<std::string>{missing.toStdString()});
    QCOMPARE(choice->filter, 0u);
}

void QtDialogsTest::cancelChoosesNothing() {
    const skn::FileRequest request{"Open", kSkinFilter, (files_.path() + "/").toStdString(), 1};
    DialogScript script;
    script.Then<QFileDialog>([](QFileDialog& dialog) {
        dialog.selectNameFilter(dialog.nameFilters().first());
        dialog.reject();
    });
    skn::QtSystemDialogs system;
    system.SetDialogRunner(script.Runner());
    QVERIFY(!system.OpenFile(request));
    QCOMPARE(script.problems(), QStringList{});
}

void QtDialogsTest::folderChooserShowsTitle() {
    DialogSeen seen;
    DialogScript script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        seen = Inspect(&dialog);
        dialog.setDirectory(files_.path());
        Accept(dialog);
    });
    skn::QtSystemDialogs system;
    system.SetDialogRunner(script.Runner());
    const std::string folder = system.BrowseFolder("Browser for Folder");
    QCOMPARE(script.problems(), QStringList{});
    QCOMPARE(seen.title, "Browser for Folder");
    QCOMPARE(seen.fileMode, QFileDialog::Directory);
    QVERIFY(seen.options.testFlag(QFileDialog::ShowDirsOnly));
    QCOMPARE(QString::fromStdString(folder), files_.path());
}

void QtDialogsTest::openLoopWithRealBoxes() {
    const QString existing = Write("open.skn");
    const QString missing = files_.filePath("gone.skn");
    BoxSeen box;
    DialogSeen again;
    DialogScript script;
    script
        .Then<QFileDialog>([&](QFileDialog& dialog) {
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
    prompt.SetDialogRunner(script.Runner());
    const std::optional<skn::FileChoice> choice =
        prompt.ShowOpenDialog({"Open", kSkinFilter, files_.path().toStdString()});
    QCOMPARE(script.problems(), QStringList{});

    QVERIFY(choice);
    QCOMPARE(choice->paths, std::vector<std::string>{existing.toStdString()});
    QCOMPARE(box.title, "Open");
    QCOMPARE(box.text,
             missing + "\nFile not found.\nPlease verify the correct file name was given.");
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(again.title, "Open");
    QCOMPARE(again.selectedFilter, "All Files (*)");
    QCOMPARE(choice->filter, 1u);
}

void QtDialogsTest::openFilesTakesSeveralExistingFiles() {
    const QString first = Write("a.png");
    const QString second = Write("b.png");
    DialogSeen seen;
    DialogScript script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        seen = Inspect(&dialog);
        SelectFile(dialog, QStringLiteral("\"a.png\" \"b.png\""));
        Accept(dialog);
    });
    skn::QtPrompt prompt;
    prompt.SetDialogRunner(script.Runner());
    skn::FileRequest request{"Import Picture", kSkinFilter, files_.path().toStdString()};
    request.multiple = true;
    const std::optional<skn::FileChoice> choice = prompt.ShowOpenDialog(request);
    QCOMPARE(script.problems(), QStringList{});

    QCOMPARE(seen.fileMode, QFileDialog::ExistingFiles);
    QVERIFY(choice);
    QCOMPARE(choice->paths, (std::vector<std::string>{first.toStdString(), second.toStdString()}));
}

void QtDialogsTest::saveLoopWithRealBoxes() {
    const QString existing = Write("saved.skn");
    BoxSeen box;
    DialogScript script;
    script
        .Then<QFileDialog>([&](QFileDialog& dialog) {
            SelectFile(dialog, files_.filePath("saved"));
            Accept(dialog);
        })
        .Then<QMessageBox>([&](QMessageBox& message) {
            box = Inspect(&message);
            message.button(QMessageBox::No)->click();
        })
        .Then<QFileDialog>([](QFileDialog& second) { second.reject(); });
    skn::QtPrompt prompt;
    prompt.SetDialogRunner(script.Runner());
    const std::optional<skn::FileChoice> choice =
        prompt.ShowSaveDialog({"Save As", kSkinFilter, files_.path().toStdString()});
    QCOMPARE(script.problems(), QStringList{});

    QVERIFY(!choice);
    QCOMPARE(box.title, "Save As");
    QCOMPARE(box.text, existing + " already exists\nDo you want to replace it?");
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.defaultButton, QMessageBox::Yes);
}

void QtDialogsTest::openByCtrlOStartsWhereTheEditorStarted() {
    QTemporaryDir started;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(started.path()));
    skn::QtPrompt prompt;
    DialogScript script;
    prompt.SetDialogRunner(script.Runner());
    skn::MainWindow window(prompt);
    QVERIFY(QDir::setCurrent(before));
    prompt.SetOwner(&window);
    window.show();
    // The window is made active again after each dialog, so that its key acts.
    const auto press = [&] {
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    };

    QString shown;
    const auto look = [&](QFileDialog& dialog) {
        shown = dialog.directory().absolutePath();
        dialog.reject();
    };
    script.Then<QFileDialog>(look);
    press();
    QCOMPARE(script.problems(), QStringList{});
    QCOMPARE(shown, QDir(started.path()).absolutePath());

    // Chosen once, the dialog starts in that file's folder the next time.
    QVERIFY(QDir(files_.path()).mkpath("chosen"));
    const QString package = files_.filePath("chosen/p.skn");
    QFile file(package);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        SelectFile(dialog, package);
        Accept(dialog);
    });
    // The empty file is refused with a message, which is closed.
    script.Then<QMessageBox>([](QMessageBox& box) { box.accept(); });
    press();
    script.Then<QFileDialog>(look);
    press();
    QCOMPARE(script.problems(), QStringList{});
    QCOMPARE(shown, QDir(files_.filePath("chosen")).absolutePath());
}

void QtDialogsTest::leavesNoSettingsBehind() {
    skn::QtSystemDialogs system;
    const skn::FileRequest request{"Open", kSkinFilter, (files_.path() + "/").toStdString()};
    DialogScript script;
    const auto reject = [](QFileDialog& dialog) { dialog.reject(); };
    script.Then<QFileDialog>(reject).Then<QFileDialog>(reject).Then<QFileDialog>(reject);
    system.SetDialogRunner(script.Runner());
    system.OpenFile(request);
    system.SaveFile(request);
    system.BrowseFolder("Browser for Folder");
    QCOMPARE(script.problems(), QStringList{});
    QCOMPARE(UserFiles(), userFilesBefore_);
}

QTEST_MAIN(QtDialogsTest)
#include "QtDialogsTest.moc"
