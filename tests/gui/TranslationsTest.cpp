/*
 * Builds the main window, the About box and the findings window under a chosen locale and compares
 * the texts they show with expected strings. The installed translation is shared by the whole
 * process, so order matters: InstallTranslations runs first, the widgets are built after it, and
 * the C locale is put back at the end. One parameterised test takes its expectations from a
 * LanguageCase; two plain tests check the environment's locale and a locale that has no
 * translation.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QTreeWidget>
#include <ostream>
#include <string>
#include <vector>

#include "document/Document.h"
#include "editor/DocumentCommands.h"
#include "gui/FindingsWindow.h"
#include "gui/MainWindow.h"
#include "gui/QtPrompt.h"
#include "gui/Translations.h"
#include "tests/gui/DialogScript.h"
#include "tests/support/FakePrompt.h"

namespace skn {
namespace {

// What a message box showed, read while it is open.
struct ShownBox {
    std::string title;
    std::string text;
    std::string okButton;
};

// Runs `show`, which opens one message box through `prompt`, and reads and closes that box.
template <class Show>
ShownBox ReadMessageBox(QtPrompt& prompt, Show show) {
    // The step added to the script runs during show(), not here. It writes through a reference to
    // shown, which therefore has to live until show() has returned.
    ShownBox shown;
    test::DialogScript script;
    script.Then<QMessageBox>([&shown](QMessageBox& box) {
        shown.title = box.windowTitle().toStdString();
        shown.text = box.text().toStdString();
        // button() gives null when the box has no OK button. okButton then stays empty and the
        // caller's comparison fails, instead of the test crashing.
        if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
            shown.okButton = ok->text().toStdString();
        }
        box.accept();
    });
    prompt.SetDialogRunner(script.Runner());
    show();
    // The prompt outlives script, so its runner is taken out before script is destroyed.
    prompt.SetDialogRunner({});
    EXPECT_EQ(script.problems().join(u'\n').toStdString(), "");
    return shown;
}

// Titles come in menu bar order and keep the '&' that marks the shortcut letter, so a translation
// that loses or moves it fails as well.
std::vector<std::string> MenuTitles(const MainWindow& window) {
    std::vector<std::string> titles;
    for (const QAction* menu : window.menuBar()->actions()) {
        titles.push_back(menu->text().toStdString());
    }
    return titles;
}

// A missing action yields "(none)", which shows up readably in the failed comparison where a null
// pointer would crash.
std::string ActionText(const MainWindow& window, const char* name) {
    const auto* action = window.findChild<QAction*>(QString::fromLatin1(name));
    return action ? action->text().toStdString() : "(none)";
}

struct LanguageCase {
    std::string name;
    QLocale locale;  // QLocale::system() is what the environment (LANG) chose
    std::vector<std::string> menus;
    std::string openItem;
    std::string openTitle;
    std::string aboutTitle;
    std::string aboutFirstLine;
    std::string okButton;
    std::string findingsTitle;
    std::vector<std::string> findingsHeader;
    std::string noProblems;
    std::string suggestion;

    // GoogleTest finds this by argument-dependent lookup and prints the case's name rather than
    // the raw bytes of the struct.
    friend void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }
};

class Language : public ::testing::TestWithParam<LanguageCase> {
  protected:
    // A failed assertion in SetUp keeps the test body from running, so texts are not compared
    // under the wrong language. The C and English cases need true here too, although they expect
    // the untranslated texts.
    void SetUp() override { ASSERT_TRUE(InstallTranslations(GetParam().locale)); }
    // Runs after a failed body as well, so the next test in this process starts from the English
    // texts.
    void TearDown() override { InstallTranslations(QLocale::c()); }
};

TEST_P(Language, ShowsTheMenusDialogsMessagesAndFindingsInIt) {
    const LanguageCase& c = GetParam();

    test::FakePrompt fake;
    MainWindow window(fake);
    EXPECT_EQ(MenuTitles(window), c.menus);
    EXPECT_EQ(ActionText(window, "mnuOpen"), c.openItem);
    // trigger() calls the connected slots before it returns, so the request for the dialog is
    // already recorded when the next line counts it.
    window.findChild<QAction*>(QStringLiteral("mnuOpen"))->trigger();
    // Has to be an ASSERT, because the next line indexes the first dialog.
    ASSERT_EQ(fake.dialogs.size(), 1u);
    EXPECT_EQ(fake.dialogs[0].title, c.openTitle);

    // The About box through the real message box, with Qt's own OK button.
    Document document;
    QtPrompt prompt;
    DocumentCommands commands(document, prompt);
    const ShownBox about = ReadMessageBox(prompt, [&commands] { commands.About(); });
    EXPECT_EQ(about.title, c.aboutTitle);
    // Only the first line is compared. Without a line break find() gives npos, and substr then
    // yields the whole text.
    EXPECT_EQ(about.text.substr(0, about.text.find('\n')), c.aboutFirstLine);
    EXPECT_EQ(about.okButton, c.okButton);

    // With no findings the list still has a row 0, which carries the "no problems" text in column
    // 2, the Message column of the header checked below.
    FindingsWindow none([] { return std::vector<Finding>{}; }, nullptr);
    EXPECT_EQ(none.windowTitle().toStdString(), c.findingsTitle);
    std::vector<std::string> header;
    for (int column = 0; column < none.list()->columnCount(); ++column) {
        header.push_back(none.list()->headerItem()->text(column).toStdString());
    }
    EXPECT_EQ(header, c.findingsHeader);
    EXPECT_EQ(none.list()->topLevelItem(0)->text(2).toStdString(), c.noProblems);

    // The finding's own message stays as given; only the hint around "b.ini" is translated. That
    // is why the Chinese case also expects its text to begin with "no such entry".
    const Finding finding{Severity::Warning, 0, "a.ini", 3, "no such entry", "b.ini"};
    FindingsWindow one([finding] { return std::vector<Finding>{finding}; }, nullptr);
    EXPECT_EQ(one.list()->topLevelItem(0)->text(2).toStdString(), c.suggestion);
}

// The last argument turns each case's name into part of the test name, so names may hold only
// letters and digits and must differ.
INSTANTIATE_TEST_SUITE_P(Locales, Language,
                         ::testing::Values(LanguageCase{"SimplifiedChineseFromTheEnvironment",
                                                        QLocale::system(),
                                                        {"文件(&F)", "编辑(&E)", "帮助(&H)"},
                                                        "打开(&O)...",
                                                        "打开",
                                                        "关于",
                                                        "Quillfire2 皮肤编辑器 (0.0.5)",
                                                        "确定",
                                                        "检查皮肤包",
                                                        {"条目", "行", "消息"},
                                                        "未发现问题。",
                                                        "no such entry（您是否指“b.ini”？）"},
                                           LanguageCase{"C",
                                                        QLocale::c(),
                                                        {"&File", "&Edit", "&Help"},
                                                        "&Open...",
                                                        "Open",
                                                        "About",
                                                        "Quillfire2 Skin Editor (0.0.5)",
                                                        "OK",
                                                        "Check Package",
                                                        {"Entry", "Line", "Message"},
                                                        "No problems found.",
                                                        "no such entry (did you mean \"b.ini\"?)"},
                                           LanguageCase{
                                               "English",
                                               QLocale(QLocale::English, QLocale::UnitedStates),
                                               {"&File", "&Edit", "&Help"},
                                               "&Open...",
                                               "Open",
                                               "About",
                                               "Quillfire2 Skin Editor (0.0.5)",
                                               "OK",
                                               "Check Package",
                                               {"Entry", "Line", "Message"},
                                               "No problems found.",
                                               "no such entry (did you mean \"b.ini\"?)"}),
                         [](const auto& info) { return info.param.name; });

// The first LanguageCase relies on QLocale::system(). Under another LANG this test fails too and
// says how to run the program.
TEST(Languages, TheEnvironmentAsksForSimplifiedChinese) {
    EXPECT_EQ(QLocale::system().name().toStdString(), "zh_CN")
        << "run with LANG=zh_CN.UTF-8, as ctest does";
}

// An unknown language is reported by a false result, and windows can still be built and show the
// source texts.
TEST(Languages, WithoutATranslationTheTextsStayEnglish) {
    EXPECT_FALSE(InstallTranslations(QLocale(QLocale::Icelandic, QLocale::Iceland)));
    test::FakePrompt fake;
    const MainWindow window(fake);
    EXPECT_EQ(MenuTitles(window), (std::vector<std::string>{"&File", "&Edit", "&Help"}));
    // A plain TEST has no TearDown, so the reset is made by hand.
    InstallTranslations(QLocale::c());
}

}  // namespace
}  // namespace skn
