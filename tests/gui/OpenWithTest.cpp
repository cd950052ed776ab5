#include <sys/stat.h>

#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "gui/DesktopApplications.h"
#include "tests/gui/WindowFixture.h"

namespace skn::test {
namespace {

namespace fs = std::filesystem;

// A desktop of its own: its applications and its choice of default in a temporary folder,
// with the system's MIME database and none of its applications. GIO reads the folders' names
// once per process, so the folder is made before anything asks and kept for every suite.
class OpenWith : public WindowFixture {
  protected:
    static void SetUpTestSuite() {
        static TempDir folder;
        if (desktop != nullptr) return;
        desktop = &folder;
        const std::string data = desktop->File("data");
        const std::string home = desktop->File("home");
        const std::string config = desktop->File("config");
        fs::create_directories(data + "/applications");
        fs::create_directories(home + "/applications");
        fs::create_directories(config);
        // The MIME types themselves come from the system, so that a.txt is text/plain here
        // as anywhere.
        fs::create_directory_symlink("/usr/share/mime", data + "/mime");
        ::setenv("XDG_DATA_DIRS", data.c_str(), 1);
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", desktop->File("no-config").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");

        // Writes what it is given, as an editor saves.
        editScript = desktop->File("edit.sh");
        EXPECT_TRUE(WriteFile(editScript, Bytes("printf 'from %s' \"$0\" > \"$1\"\n")));
        // A program that a case takes away after the list was made.
        const std::string broken = desktop->File("broken.sh");
        EXPECT_TRUE(WriteFile(broken, Bytes("#!/bin/sh\n")));
        ::chmod(broken.c_str(), 0755);
        const auto entry = [](const std::string& folder, const std::string& id,
                              const std::string& lines) {
            EXPECT_TRUE(WriteFile(folder + "/applications/" + id,
                                  Bytes("[Desktop Entry]\nType=Application\n" + lines)));
        };
        entry(data, "fake-editor.desktop",
              "Name=Fake Editor\nIcon=accessories-text-editor\nMimeType=text/plain;\n"
              "Exec=sh " +
                  editScript + " %f\n");
        entry(data, "fake-viewer.desktop",
              "Name=Fake Viewer\nMimeType=text/plain;image/png;\nExec=sh " + editScript + " %f\n");
        entry(data, "picture-tool.desktop",
              "Name=Picture Tool\nMimeType=image/png;\nExec=sh " + editScript + " %f\n");
        entry(data, "hidden.desktop",
              "Name=Hidden Tool\nNoDisplay=true\nMimeType=text/plain;\nExec=sh %f\n");
        entry(home, "broken-tool.desktop",
              "Name=Broken Tool\nMimeType=text/plain;\nExec=" + broken + " %f\n");
        // The index that update-desktop-database keeps beside the entries, which GIO reads
        // for the types each entry declares.
        EXPECT_TRUE(WriteFile(data + "/applications/mimeinfo.cache",
                              Bytes("[MIME Cache]\n"
                                    "text/plain=fake-editor.desktop;fake-viewer.desktop;"
                                    "hidden.desktop;\n"
                                    "image/png=fake-viewer.desktop;picture-tool.desktop;\n")));
        EXPECT_TRUE(WriteFile(home + "/applications/mimeinfo.cache",
                              Bytes("[MIME Cache]\ntext/plain=broken-tool.desktop;\n")));
        EXPECT_TRUE(WriteFile(config + "/mimeapps.list",
                              Bytes("[Default Applications]\ntext/plain=fake-viewer.desktop;\n")));
    }
    void SetUp() override {
        // The private folders go into the test's own folder, so that one the editor keeps
        // (a change it did not take) goes with it.
        temporary.emplace(dir.path());
        WindowFixture::SetUp();
        window->externalEditor().SetSettleTime(30);
        window->show();
    }

    std::vector<std::string> ChoiceTexts(std::size_t question = 0) const {
        std::vector<std::string> texts;
        if (question >= prompt.choices.size()) return texts;
        for (const ListItem& item : prompt.choices[question].items) texts.push_back(item.text);
        return texts;
    }

    void TearDown() override {
        WindowFixture::TearDown();
        temporary.reset();
    }

    bool WaitForMessages(std::size_t count) {
        return QTest::qWaitFor([&] { return prompt.messages.size() >= count; }, 10000);
    }

    const ByteBuffer& Data(std::size_t row) const {
        return window->document().package().entries[row].data;
    }

    std::optional<TemporaryFolder> temporary;
    static TempDir* desktop;
    static std::string editScript;
};

TempDir* OpenWith::desktop = nullptr;
std::string OpenWith::editScript;

TEST_F(OpenWith, ListsTheDesktopsApplicationsForTheTypeDefaultFirst) {
    const std::vector<DesktopApplication> text = ApplicationsForType("text/plain");
    std::vector<std::string> ids;
    for (const DesktopApplication& application : text) ids.push_back(application.id);
    // The default of mimeapps.list first; one that the desktop hides is not offered.
    ASSERT_EQ(ids.size(), 3U);
    EXPECT_EQ(ids[0], "fake-viewer.desktop");
    EXPECT_NE(std::find(ids.begin(), ids.end(), "fake-editor.desktop"), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), "broken-tool.desktop"), ids.end());
    EXPECT_EQ(text[0].name, "Fake Viewer");
    for (const DesktopApplication& application : text) {
        if (application.id == "fake-editor.desktop") {
            EXPECT_EQ(application.icon, "accessories-text-editor");
        }
    }
    EXPECT_EQ(ApplicationsForType("image/png").size(), 2U);
    EXPECT_TRUE(ApplicationsForType("application/x-nothing-opens-this").empty());
}

TEST_F(OpenWith, TheChosenApplicationEditsTheFile) {
    NewWith({"a.txt"});
    Select({0});
    std::size_t editor = 0;
    for (const DesktopApplication& application : ApplicationsForType("text/plain")) {
        if (application.id == "fake-editor.desktop") break;
        ++editor;
    }
    prompt.choiceResults = {editor};
    prompt.answers = {MessageAnswer::Yes};
    Action("openWithAction")->trigger();
    ASSERT_EQ(prompt.choices.size(), 1U);
    EXPECT_EQ(prompt.choices[0].title, "Open With");
    EXPECT_EQ(prompt.choices[0].label, "Open a.txt with:");
    EXPECT_EQ(ChoiceTexts().back(), "Other...");
    EXPECT_EQ(ChoiceTexts().size(), 4U);
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(prompt.messages[0].text, "a.txt" + kQuestion);
    EXPECT_EQ(Data(0), Bytes("from " + editScript + std::string(2, '\0')));
}

// What was there when the list was made is gone when the choice is made.
struct GoneCase {
    const char* name;
    const char* removed;  // under the suite's folder
    const char* message;
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class OpenWithGone : public OpenWith, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(OpenWithGone, TheApplicationSaysWhyItCannotStart) {
    const GoneCase& c = GetParam();
    const std::string removed = desktop->File(c.removed);
    const std::string kept = removed + ".kept";
    NewWith({"a.txt"});
    Select({0});
    std::size_t broken = 0;
    for (const DesktopApplication& application : ApplicationsForType("text/plain")) {
        if (application.id == "broken-tool.desktop") break;
        ++broken;
    }
    prompt.choiceResults = {broken};
    prompt.whileChoosing = [&] { fs::rename(removed, kept); };
    Action("openWithAction")->trigger();
    fs::rename(kept, removed);
    ASSERT_EQ(prompt.messages.size(), 1U);
    EXPECT_EQ(prompt.messages[0].text, c.message);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::Ok);
}

INSTANTIATE_TEST_SUITE_P(
    Removed, OpenWithGone,
    ::testing::Values(
        GoneCase{"DesktopEntry", "home/applications/broken-tool.desktop",
                 "Broken Tool: cannot start the program: its desktop entry or its program is "
                 "no longer there"},
        GoneCase{"Program", "broken.sh",
                 "Broken Tool: cannot start the program: its desktop entry or its program is "
                 "no longer there"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenWith, CancelStartsNothing) {
    NewWith({"a.txt"});
    Select({0});
    prompt.choiceResults = {std::nullopt};
    Action("openWithAction")->trigger();
    EXPECT_EQ(prompt.choices.size(), 1U);
    EXPECT_TRUE(prompt.textQuestions.empty());
    EXPECT_TRUE(prompt.messages.empty());
}

// Other...: a command line split as the shell splits it.
struct CommandCase {
    const char* name;
    const char* line;     // SCRIPT stands for the editing script's path
    const char* message;  // the start of the one message, or "" for the question of a change
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class OpenWithCommand : public OpenWith, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(OpenWithCommand, RunsTheCommandLineOrSaysWhyNot) {
    const CommandCase& c = GetParam();
    NewWith({"a.txt"});
    // A folder with a space in its name, so that the words need their quotes.
    const std::string folder = dir.File("with space");
    fs::create_directory(folder);
    const std::string script = folder + "/edit.sh";
    fs::copy_file(editScript, script);
    const auto fill = [&script](std::string text) {
        if (const auto at = text.find("SCRIPT"); at != std::string::npos)
            text.replace(at, 6, script);
        return text;
    };
    const std::string line = fill(c.line);
    Select({0});
    prompt.choiceResults = {FakePrompt::kLastItem};
    prompt.textResults = {line};
    prompt.answers = {MessageAnswer::Yes};
    Action("openWithAction")->trigger();
    ASSERT_EQ(prompt.textQuestions.size(), 1U);
    EXPECT_EQ(prompt.textQuestions[0].second, "");
    if (*c.message) {
        ASSERT_EQ(prompt.messages.size(), 1U);
        EXPECT_EQ(prompt.messages[0].text.rfind(fill(c.message), 0), 0U) << prompt.messages[0].text;
    } else {
        ASSERT_TRUE(WaitForMessages(1));
        EXPECT_EQ(prompt.messages[0].text, "a.txt" + kQuestion);
        EXPECT_EQ(Data(0), Bytes("from " + script + std::string(2, '\0')));
    }
    // The command line is offered again for the rest of the run.
    prompt.choiceResults = {FakePrompt::kLastItem};
    prompt.textResults = {std::nullopt};
    Action("openWithAction")->trigger();
    ASSERT_EQ(prompt.textQuestions.size(), 2U);
    EXPECT_EQ(prompt.textQuestions[1].second, line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OpenWithCommand,
    ::testing::Values(CommandCase{"DoubleQuotes", "sh \"SCRIPT\"", ""},
                      CommandCase{"SingleQuotes", "sh 'SCRIPT'", ""},
                      CommandCase{"UnfinishedQuote", "sh 'SCRIPT",
                                  "sh 'SCRIPT: cannot read the command line: "},
                      CommandCase{"MissingProgram", "/nonexistent/program --flag",
                                  "/nonexistent/program: cannot start the program"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitCommandLine, SplitsAsTheShellDoes) {
    const Result<std::vector<std::string>> words =
        SplitCommandLine(R"(gimp --new-instance 'it''s here' "a \"b\"" c\ d $HOME)");
    ASSERT_TRUE(words);
    EXPECT_EQ(words.value(), (std::vector<std::string>{"gimp", "--new-instance", "its here",
                                                       "a \"b\"", "c d", "$HOME"}));
}

}  // namespace
}  // namespace skn::test
