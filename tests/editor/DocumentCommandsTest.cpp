/*
 * Runs the editor's commands on a real document and real files in a temporary folder, with a fake
 * prompt in place of the user. A test queues the answers and dialog results, runs a command, and
 * then compares the recorded messages, the document's state and what is on disk. The fixture holds
 * the folder, prompt, document and commands; the classes derived from it add parameter tables or
 * an output folder. Messages recorded during set-up are cleared before the command under test, so
 * that the first one recorded is its own.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/FileSystem.h"
#include "core/PackageIo.h"
#include "document/Document.h"
#include "editor/DocumentCommands.h"
#include "tests/support/FakePrompt.h"
#include "tests/support/PackageBuilder.h"

namespace skn::test {
namespace {

// Follows the document's path, or "Untitled" for a document without a file.
const std::string kQuestionTail = " has changed.\nDo you want to save the changes?";

// The members are public because the cases in the tables are plain lambdas outside the class, and
// the Drop case reads the test's folder.
class DocumentCommandsTest : public ::testing::Test {
  public:
    // Uses EXPECT because ASSERT can only stand in a function that returns void. The extraction
    // tests rely on each entry holding "content of " and its name.
    std::string WritePackage(const std::string& file, const std::vector<std::string>& names) {
        const std::string path = dir.File(file);
        EXPECT_TRUE(WriteNamedPackage(path, names));
        return path;
    }
    // An opened package with one entry inserted, so that it has unsaved changes.
    std::string OpenModified() {
        // The file on disk has one entry and the document has two from here on. The tests below
        // tell from that count whether a save took place.
        const std::string path = WritePackage("doc.skn", {"a.txt"});
        EXPECT_TRUE(commands.OpenPath(path));
        EXPECT_TRUE(WriteFile(dir.File("new.txt"), "new"));
        EXPECT_TRUE(commands.InsertFileItem(dir.File("new.txt")));
        EXPECT_TRUE(document.modified());
        prompt.ClearRecords();
        return path;
    }

    // Members are built in the order they are declared, so the document and the prompt have to
    // stand before the commands, which are constructed from them.
    TempDir dir;
    FakePrompt prompt;
    Document document;
    DocumentCommands commands{document, prompt};
};

// Every command that would drop a modified document asks first, as closing the window does.
struct DropCase {
    // The command is run through a function that also receives the fixture, so that a case can
    // name files in the test's own folder.
    const char* name;
    std::function<void(DocumentCommandsTest&, DocumentCommands&)> run;
    DocumentState after;  // when the command goes on
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class LosingChanges : public DocumentCommandsTest,
                      public ::testing::WithParamInterface<DropCase> {};

TEST_P(LosingChanges, CancelKeepsEverything) {
    const std::string path = OpenModified();
    prompt.answers = {MessageAnswer::Cancel};
    // A package stands ready to be opened although Cancel must prevent it. Were the command to go
    // on, Open and Drop would load it, and the path compared below would differ.
    prompt.openResults = {WritePackage("other.skn", {"b.txt"})};
    GetParam().run(*this, commands);

    // Asserted, since the lines below read the first message.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "The content in " + path + kQuestionTail);
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::YesNoCancel);
    EXPECT_TRUE(prompt.dialogs.empty());
    EXPECT_EQ(document.path(), path);
    EXPECT_TRUE(document.modified());
    EXPECT_EQ(document.package().entries.size(), 2u);
}

// The package is loaded again from the old path, because by then the document may be empty, new or
// showing another file. One entry on disk means that the inserted one was dropped.
TEST_P(LosingChanges, NoDropsTheChanges) {
    const std::string path = OpenModified();
    prompt.answers = {MessageAnswer::No};
    prompt.openResults = {WritePackage("other.skn", {"b.txt"})};
    GetParam().run(*this, commands);

    EXPECT_EQ(document.state(), GetParam().after);
    EXPECT_FALSE(document.modified());
    SkinPackage onDisk;
    ASSERT_TRUE(LoadPackage(path, onDisk).ok());
    EXPECT_EQ(onDisk.entries.size(), 1u) << "nothing was saved";
}

// The save must go to the old path before the command replaces the document: two entries there,
// while the document has already reached its next state.
TEST_P(LosingChanges, YesSavesFirst) {
    const std::string path = OpenModified();
    prompt.answers = {MessageAnswer::Yes};
    prompt.openResults = {WritePackage("other.skn", {"b.txt"})};
    GetParam().run(*this, commands);

    EXPECT_EQ(document.state(), GetParam().after);
    SkinPackage onDisk;
    ASSERT_TRUE(LoadPackage(path, onDisk).ok());
    EXPECT_EQ(onDisk.entries.size(), 2u);
}

// Needs a modified document that has no file, so that saving has to go through Save As. It is
// reached by dropping the first document with No, starting a new one and inserting a file. The
// empty result then cancels the dialog, the save fails, and the command must stop there.
TEST_P(LosingChanges, AFailedSaveStopsTheCommand) {
    OpenModified();
    prompt.answers = {MessageAnswer::No};
    commands.New();
    ASSERT_TRUE(WriteFile(dir.File("x.txt"), "x"));
    ASSERT_TRUE(commands.InsertFileItem(dir.File("x.txt")));
    prompt.ClearRecords();
    prompt.answers = {MessageAnswer::Yes};
    prompt.saveResults = {""};  // the Save As dialog cancelled
    prompt.openResults = {WritePackage("other.skn", {"b.txt"})};
    GetParam().run(*this, commands);

    EXPECT_EQ(prompt.messages[0].text, "The content in Untitled" + kQuestionTail);
    EXPECT_EQ(document.state(), DocumentState::NewDocument);
    // In the New case the state would be NewDocument even if the command had gone on; only the
    // modified flag shows that the old document is still there.
    EXPECT_TRUE(document.modified());
}

TEST_P(LosingChanges, AnUnmodifiedDocumentIsNeverAskedAbout) {
    commands.OpenPath(WritePackage("doc.skn", {"a.txt"}));
    prompt.openResults = {WritePackage("other.skn", {"b.txt"})};
    GetParam().run(*this, commands);

    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(document.state(), GetParam().after);
}

// New and Close need no file. Open takes its path from the queued dialog result, while Drop is
// handed the path directly and relies on each test writing other.skn before it runs the command.
INSTANTIATE_TEST_SUITE_P(
    Commands, LosingChanges,
    ::testing::Values(DropCase{"New", [](auto&, DocumentCommands& c) { c.New(); },
                               DocumentState::NewDocument},
                      DropCase{"Open", [](auto&, DocumentCommands& c) { c.Open(); },
                               DocumentState::OpenedDocument},
                      DropCase{"Drop",
                               [](DocumentCommandsTest& t, DocumentCommands& c) {
                                   c.OpenDropped(t.dir.File("other.skn"));
                               },
                               DocumentState::OpenedDocument},
                      DropCase{"Close", [](auto&, DocumentCommands& c) { c.Close(); },
                               DocumentState::NoDocument}),
    [](const auto& info) { return std::string(info.param.name); });

class ExtractCommand : public DocumentCommandsTest {
  protected:
    // Makes the output folder and queues it as the user's choice. The choice has no slash at its
    // end, but the messages are expected to show one.
    void SetUp() override {
        ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
        prompt.folderResults = {dir.File("out")};
    }
    std::string Out(const std::string& name) const { return dir.File("out/" + name); }
    // The count is of the selected entries whose target already exists, not of all the selected
    // ones.
    std::string ReplaceQuestion(std::size_t count) const {
        return std::to_string(count) + " of the selected entries already exist in " +
               dir.File("out/") + ".\nDo you want to replace them?";
    }
};

// The expected outcome for one answer to the replace question. The number of messages includes the
// question: 2 with the report that follows it, 1 when Cancel ends the command.
struct ReplaceCase {
    const char* name;
    MessageAnswer answer;
    const char* a;  // out/a.txt afterwards
    const char* b;  // out/b.txt afterwards
    std::size_t messages;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ExtractReplace : public ExtractCommand, public ::testing::WithParamInterface<ReplaceCase> {};

// Two of the three targets exist, so the question must say 2 and come once for both, not once for
// each file.
TEST_P(ExtractReplace, AsksOnceBeforeWritingAnything) {
    const ReplaceCase& c = GetParam();
    commands.OpenPath(WritePackage("p.skn", {"a.txt", "b.txt", "c.txt"}));
    ASSERT_TRUE(WriteFile(Out("a.txt"), "old a"));
    ASSERT_TRUE(WriteFile(Out("b.txt"), "old b"));
    prompt.ClearRecords();
    prompt.answers = {c.answer};

    commands.Extract({0, 1, 2});

    ASSERT_EQ(prompt.messages.size(), c.messages);
    EXPECT_EQ(prompt.messages[0].text, ReplaceQuestion(2));
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(prompt.messages[0].title, "");
    EXPECT_EQ(ReadFileText(Out("a.txt")), c.a);
    EXPECT_EQ(ReadFileText(Out("b.txt")), c.b);
    // c.txt had nothing in its way, so its absence from the folder shows that the question comes
    // before the first write. There is no report to read after a cancel.
    if (c.answer == MessageAnswer::Cancel) {
        EXPECT_EQ(Listing(dir.File("out")), (std::vector<std::string>{"a.txt", "b.txt"}));
        return;
    }
    EXPECT_EQ(ReadFileText(Out("c.txt")), "content of c.txt");
    const std::string& report = prompt.messages[1].text;
    // Yes writes all three. No still writes c.txt, which clashes with nothing, and the report
    // names the two files left as they were.
    if (c.answer == MessageAnswer::Yes) {
        EXPECT_EQ(report, "3 files has been extracted to\n" + dir.File("out/"));
    } else {
        EXPECT_EQ(report, "1 file has been extracted to\n" + dir.File("out/") +
                              "\n\nKept, since they already exist:\na.txt\nb.txt");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ExtractReplace,
    ::testing::Values(ReplaceCase{"Yes", MessageAnswer::Yes, "content of a.txt", "content of b.txt",
                                  2},
                      ReplaceCase{"No", MessageAnswer::No, "old a", "old b", 2},
                      ReplaceCase{"Cancel", MessageAnswer::Cancel, "old a", "old b", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows 0, 2 and 3 share one name. Extracting rows 2 and 3 must give "second": a lookup by name
// would find "first". Row 3 then has the same target as row 2 and is reported instead of writing
// over it. The folder starts empty, so there is no replace question and the two messages are the
// report and the failures.
TEST_F(ExtractCommand, WritesEachSelectedRowsOwnEntry) {
    PackageBuilder builder;
    builder.Add("same.txt", Bytes("first")).Add("other.txt", Bytes("o"));
    builder.Add("same.txt", Bytes("second")).Add("same.txt", Bytes("third"));
    ASSERT_TRUE(WriteFile(dir.File("p.skn"), builder.Build()));
    commands.OpenPath(dir.File("p.skn"));
    prompt.ClearRecords();

    commands.Extract({2, 3});

    EXPECT_EQ(ReadFileText(Out("same.txt")), "second");
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[0].text, "1 file has been extracted to\n" + dir.File("out/"));
    EXPECT_EQ(prompt.messages[1].text,
              "These entries could not be extracted:\n"
              "entry \"same.txt\": another selected entry has the same name");
}

// The bytes 0x81 0x20 form no character in the code page. The file name escapes each of them,
// giving "%81%20", while the message shows the entry's name with one replacement character (EF BF
// BD in UTF-8) for the pair.
TEST_F(ExtractCommand, NamesTheSubstituteOfAnUnmappedName) {
    PackageBuilder builder;
    builder.Add("odd\x81\x20.txt", Bytes("odd"));
    ASSERT_TRUE(WriteFile(dir.File("p.skn"), builder.Build()));
    commands.OpenPath(dir.File("p.skn"));
    prompt.ClearRecords();

    commands.Extract({0});

    EXPECT_EQ(ReadFileText(Out("odd%81%20.txt")), "odd");
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "1 file has been extracted to\n" + dir.File("out/") +
                                           "\n\nWritten under other names:\nodd\xEF\xBF\xBD"
                                           ".txt as odd%81%20.txt");
}

// The observer sees every change, in the order the view must apply it.
class Recorder : public DocumentObserver {
  public:
    // Each call adds one line of text, with its row numbers, to the same log, so a single
    // comparison covers the calls, their order and their rows.
    void EntriesReset() override { log.push_back("reset"); }
    void EntriesInserted(const std::vector<std::int32_t>& rows) override {
        std::string text = "insert";
        for (const std::int32_t row : rows) text += " " + std::to_string(row);
        log.push_back(text);
    }
    void EntriesRemoved(const std::vector<std::int32_t>& rows) override {
        std::string text = "remove";
        for (const std::int32_t row : rows) text += " " + std::to_string(row);
        log.push_back(text);
    }
    void StateChanged() override { log.push_back("state"); }
    std::vector<std::string> log;
};

// New and Close each report a reset and then the state; an insertion or a removal reports its rows
// and then the state. The last insertion fails, and must add nothing to the log.
TEST_F(DocumentCommandsTest, TellsTheObserverOfEveryChange) {
    Recorder recorder;
    document.SetObserver(&recorder);
    ASSERT_TRUE(WriteFile(dir.File("x.txt"), "x"));

    document.New();
    ASSERT_TRUE(document.Insert(dir.File("x.txt")).ok());
    ASSERT_TRUE(document.Insert(dir.File("x.txt")).ok());
    // Only rows 0 and 1 exist. The rows 5 and -1 are ignored, the repeated 1 counts once, and the
    // observer gets the rest in rising order: "remove 0 1".
    document.Delete({5, 1, 1, -1, 0});
    document.Close();
    EXPECT_FALSE(document.Insert(dir.File("missing")).ok());

    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"reset", "state", "insert 0", "state", "insert 1", "state",
                                        "remove 0 1", "state", "reset", "state"}));
    // The recorder is local and is destroyed before the document, which belongs to the fixture.
    // Without this the document would be left with a pointer to an object that is gone.
    document.SetObserver(nullptr);
}

}  // namespace
}  // namespace skn::test

namespace skn::test {
namespace {

// Each file dialog starts in the folder the editor was started in until the user chooses a file
// with it, then in that file's folder; the other dialogs keep their own folder.
struct FolderCase {
    const char* name;
    // The kind under which the folder is remembered; the test expects the other kinds to stay
    // unchanged.
    FileDialogKind kind;
    // Shows the dialog once; the fake answers with `chosen` (a cancel when it is empty).
    std::function<void(FakePrompt&, DocumentCommands&, const std::string& chosen)> show;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class DialogStart : public DocumentCommandsTest,
                    public ::testing::WithParamInterface<FolderCase> {};

TEST_P(DialogStart, StartsWhereTheEditorStartedThenWhereTheUserLastChose) {
    // The working folder is changed only while the commands are constructed and then put back,
    // because the whole process shares it. This also shows that the starting folder is taken at
    // construction and not when a dialog opens.
    const std::string before = CurrentFolder();
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // The fixture's own commands were constructed before the folder changed, so the test needs a
    // second object.
    DocumentCommands started{document, prompt};
    ASSERT_EQ(::chdir(before.c_str()), 0);
    std::filesystem::create_directory(dir.File("sub"));
    ASSERT_TRUE(WriteFile(dir.File("sub/a.txt"), "a"));

    started.New();
    // The dialog is shown three times: cancelled, answered, cancelled. The second showing must
    // still start in the first folder, as the cancel taught it nothing, and the third must start
    // in "sub/", the folder of the file chosen in the second.
    GetParam().show(prompt, started, "");
    GetParam().show(prompt, started, dir.File("sub/a.txt"));
    GetParam().show(prompt, started, "");
    ASSERT_EQ(prompt.dialogs.size(), 3u);
    EXPECT_EQ(prompt.dialogs[0].initialFolder, dir.path());
    EXPECT_EQ(prompt.dialogs[1].initialFolder, dir.path()) << "a cancel remembers nothing";
    EXPECT_EQ(prompt.dialogs[2].initialFolder, dir.File("sub/"));
    // Goes through the kinds that were not used and expects each still at the starting folder, so
    // one dialog's choice cannot move another's.
    for (const FileDialogKind other :
         {FileDialogKind::Open, FileDialogKind::InsertFile, FileDialogKind::SaveAs,
          FileDialogKind::Replace, FileDialogKind::ImportPicture, FileDialogKind::SavePng}) {
        if (other != GetParam().kind) {
            EXPECT_EQ(started.folders().InitialFolder(other), dir.path());
        }
    }
}

// The cases are shown three times in a row, so those that may leave a different document end with
// New. Save As also begins with New, to have a package without a file.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogStart,
    ::testing::Values(FolderCase{"Open", FileDialogKind::Open,
                                 [](FakePrompt& p, DocumentCommands& c, const std::string& chosen) {
                                     p.openResults = {chosen};
                                     c.Open();
                                     c.New();
                                 }},
                      FolderCase{"InsertFile", FileDialogKind::InsertFile,
                                 [](FakePrompt& p, DocumentCommands& c, const std::string& chosen) {
                                     p.openResults = {chosen};
                                     c.InsertFile();
                                 }},
                      FolderCase{"SaveAsOfANewPackage", FileDialogKind::SaveAs,
                                 [](FakePrompt& p, DocumentCommands& c, const std::string& chosen) {
                                     c.New();
                                     // An empty choice must stay empty to count as a cancel; with
                                     // the extension added it would be a file called ".skn". A
                                     // real choice becomes "sub/a.txt.skn", which leaves the
                                     // folder the same.
                                     p.saveResults = {chosen.empty() ? "" : chosen + ".skn"};
                                     c.SaveAs();
                                     c.New();
                                 }},
                      FolderCase{"Replace", FileDialogKind::Replace,
                                 [](FakePrompt& p, DocumentCommands& c, const std::string& chosen) {
                                     p.openResults = {chosen};
                                     c.ChooseReplacement();
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace skn::test

namespace skn::test {
namespace {

const std::string kChangedTail =
    " was changed by another program after it was opened.\nDo you want to replace it with "
    "this version?";

// What another program does to the open package's file before Save.
struct DiskChange {
    // The label starts the test's name, and "Yes" or "No" is added for the answer.
    const char* label;
    std::function<void(const std::string& path)> change;
    // Whether Save has to ask before it writes.
    bool asked;
};

void PrintTo(const DiskChange& c, std::ostream* os) { *os << c.label; }

// Each disk change is paired with both answers; true stands for Yes.
class SaveOverChanges : public DocumentCommandsTest,
                        public ::testing::WithParamInterface<std::tuple<DiskChange, bool>> {};

// A package that another program rewrote, as skntool add does.
void AddElsewhere(const std::string& path) {
    SkinPackage other;
    ASSERT_TRUE(LoadPackage(path, other).ok());
    // Inserts the package's own file, simply because it is sure to exist; the test needs another
    // entry and does not look at its content.
    ASSERT_TRUE(InsertFile(path, other).ok());
    ASSERT_TRUE(SavePackage(path, other).ok());
}

TEST_P(SaveOverChanges, AsksBeforeWritingOverAnotherProgramsVersion) {
    const DiskChange& disk = std::get<0>(GetParam());
    const bool yes = std::get<1>(GetParam());
    const std::string path = OpenModified();
    disk.change(path);
    // Read after the change, so it is the other program's version. It is compared only when the
    // user answers No, which must leave it as it is, byte for byte.
    const ByteBuffer theirs = ReadFile(path);
    prompt.answers = {yes ? MessageAnswer::Yes : MessageAnswer::No};

    const bool saved = commands.Save();

    if (!disk.asked) {
        EXPECT_TRUE(prompt.messages.empty());
    } else {
        ASSERT_EQ(prompt.messages.size(), 1u);
        EXPECT_EQ(prompt.messages[0].text, path + kChangedTail);
        EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
        EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::YesNo);
    }
    // Save writes when nothing had to be asked, whatever answer is queued, or when the user said
    // Yes. In the remaining case Save returns false and the document stays modified.
    const bool written = !disk.asked || yes;
    EXPECT_EQ(saved, written);
    EXPECT_EQ(document.modified(), !written);
    SkinPackage onDisk;
    if (written) {
        ASSERT_TRUE(LoadPackage(path, onDisk).ok());
        EXPECT_EQ(onDisk.entries.size(), 2u);
        // Saved now: the next Save has nothing to ask.
        prompt.ClearRecords();
        // The save has to renew what the document remembers of its file. Otherwise the next Save
        // would take the document's own writing for another program's change and ask again.
        EXPECT_TRUE(commands.Save());
        EXPECT_TRUE(prompt.messages.empty());
    } else {
        EXPECT_EQ(ReadFile(path), theirs);
    }
}

// Five changes with two answers make ten tests. A deleted file is not asked about, since no
// version is left to be written over.
INSTANTIATE_TEST_SUITE_P(
    Changes, SaveOverChanges,
    ::testing::Combine(
        ::testing::Values(
            DiskChange{"Unchanged", [](const std::string&) {}, false},
            DiskChange{"AddedTo", AddElsewhere, true},
            DiskChange{"RewrittenInPlace",
                       [](const std::string& p) {
                           ByteBuffer bytes = ReadFile(p);
                           // Flipping one bit of the last byte leaves the length as it was, so a
                           // comparison of sizes alone would miss this change.
                           bytes.back() ^= 1;
                           ASSERT_TRUE(WriteFile(p, bytes));
                       },
                       true},
            DiskChange{"Touched",
                       [](const std::string& p) {
                           // The access time is left alone and the modification time is set to
                           // 12345 seconds after the epoch. The content stays the same, yet Save
                           // is expected to ask: a different time is enough.
                           const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
                           ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
                       },
                       true},
            DiskChange{"Deleted", [](const std::string& p) { std::filesystem::remove(p); }, false}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).label) +
               (std::get<1>(info.param) ? "Yes" : "No");
    });

// The file that changed is not the one being written, so there is nothing to ask. Afterwards the
// document must follow the copy, or the plain Save would go by the state of the old file.
TEST_F(DocumentCommandsTest, SaveAsElsewhereAsksNothingAboutTheOldFile) {
    const std::string path = OpenModified();
    AddElsewhere(path);
    prompt.saveResults = {dir.File("copy.skn")};
    EXPECT_TRUE(commands.SaveAs());
    EXPECT_TRUE(prompt.messages.empty());
    // The copy is the document's file now, and unchanged since.
    prompt.ClearRecords();
    EXPECT_TRUE(commands.Save());
    EXPECT_TRUE(prompt.messages.empty());
}

}  // namespace
}  // namespace skn::test

namespace skn::test {
namespace {

namespace fs = std::filesystem;

// The package lies in the output folder and holds an entry with the package's own file name, so
// one target is the file being read. That entry is refused while the two around it are written,
// which shows that the refusal does not end the extraction.
TEST_F(ExtractCommand, NeverWritesOverThePackageItselfAndWritesTheOthers) {
    const std::string path = dir.File("out/p.skn");
    ASSERT_TRUE(WriteNamedPackage(path, {"a.txt", "p.skn", "b.txt"}));
    const ByteBuffer package = ReadFile(path);
    commands.OpenPath(path);
    prompt.ClearRecords();
    prompt.answers = {MessageAnswer::Yes};

    commands.Extract({0, 1, 2});

    EXPECT_EQ(ReadFile(path), package);
    EXPECT_EQ(ReadFileText(Out("a.txt")), "content of a.txt");
    EXPECT_EQ(ReadFileText(Out("b.txt")), "content of b.txt");
    // Both messages are reports. The replace question is not among them, although p.skn exists in
    // the folder: a target that will not be written is not asked about.
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[0].text, "2 files has been extracted to\n" + dir.File("out/"));
    EXPECT_EQ(prompt.messages[1].text, "These entries could not be extracted:\n" + path +
                                           ": it is the package being read; it is not written "
                                           "over");
}

// Whatever stands at a target counts as existing, as lstat sees it, and is never followed.
struct LinkCase {
    const char* label;
    MessageAnswer answer;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.label; }

class ExtractOverLinks : public ExtractCommand, public ::testing::WithParamInterface<LinkCase> {};

// Three links that would mislead code that follows them: one to a folder, one to nothing and one
// to a file outside. With No they must still be links; with Yes each becomes a plain file holding
// its entry.
TEST_P(ExtractOverLinks, KeepsOrReplacesTheLinksThemselves) {
    commands.OpenPath(WritePackage("p.skn", {"a.txt", "b.txt", "c.txt"}));
    ASSERT_TRUE(fs::create_directory(dir.File("elsewhere")));
    ASSERT_TRUE(WriteFile(dir.File("outside.txt"), "outside"));
    // Followed, this link would put the extracted file inside the other folder.
    fs::create_symlink(dir.File("elsewhere"), Out("a.txt"));
    // A check that follows links would report this target as missing and leave it out of the
    // count. The question has to say 3.
    fs::create_symlink(dir.File("nothing"), Out("b.txt"));
    fs::create_symlink(dir.File("outside.txt"), Out("c.txt"));
    prompt.ClearRecords();
    prompt.answers = {GetParam().answer};

    commands.Extract({0, 1, 2});

    ASSERT_FALSE(prompt.messages.empty());
    EXPECT_EQ(prompt.messages[0].text, ReplaceQuestion(3));
    const bool kept = GetParam().answer == MessageAnswer::No;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        EXPECT_EQ(fs::is_symlink(Out(name)), kept) << name;
        if (!kept) {
            EXPECT_EQ(ReadFileText(Out(name)), std::string("content of ") + name);
        }
    }
    // Holds for both answers: the folder is still empty, the missing target was not created, and
    // the outside file has its old content. Nothing was written through a link.
    EXPECT_TRUE(fs::is_empty(dir.File("elsewhere")));
    EXPECT_FALSE(fs::exists(dir.File("nothing")));
    EXPECT_EQ(ReadFileText(dir.File("outside.txt")), "outside");
}

INSTANTIATE_TEST_SUITE_P(Answers, ExtractOverLinks,
                         ::testing::Values(LinkCase{"Kept", MessageAnswer::No},
                                           LinkCase{"Replaced", MessageAnswer::Yes}),
                         [](const auto& info) { return std::string(info.param.label); });

// The fake prompt stops the work at 64 of 150 entries. What was written by then stays, and the
// single message gives both numbers instead of reporting a failure.
TEST_F(ExtractCommand, SaysHowFarAStoppedExtractionGot) {
    std::vector<std::string> names;
    std::vector<std::int32_t> rows;
    for (int i = 0; i < 150; ++i) {
        // Counting from 1000 gives names of equal length, f1000.txt to f1149.txt, so they sort in
        // the order of their rows.
        names.push_back("f" + std::to_string(1000 + i) + ".txt");
        rows.push_back(i);
    }
    commands.OpenPath(WritePackage("p.skn", names));
    prompt.ClearRecords();
    prompt.stopWorkAt = 64;

    commands.Extract(rows);

    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "64 of 150 files has been extracted to\n" +
                                           dir.File("out/") +
                                           "\n\nThe extraction was stopped before the others.");
    // The folder must hold exactly as many files as the message claims, so no half-written or
    // temporary file may stay behind.
    EXPECT_EQ(Listing(dir.File("out")).size(), 64u);
}

}  // namespace
}  // namespace skn::test
