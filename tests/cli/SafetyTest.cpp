/*
 * Runs skntool commands in process on temporary folders with links, odd names, edited files, huge
 * lists or too little room, and checks the exit code, the messages and what is left on disk. Many
 * tests are tables of cases: a case's function alters a fresh Ground, the command runs on
 * arguments whose "@" words become paths in it, and contents or listings are compared with what
 * they should be. The thumbnail test holds a descriptor open across the command, and the watch
 * test runs the watcher on a second thread and follows it through a stream that counts lines.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cli/FolderCommands.h"
#include "core/CodePage.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "document/FolderManifest.h"
#include "document/PackageFolder.h"
#include "imaging/QtImageFileCodec.h"
#include "tests/cli/RunTool.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/PictureBytes.h"

namespace skn {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Outcome;
using test::PackageBuilder;
using test::RunSkntool;
using test::TempDir;

// Lies in a file beside the packed folder, and no fixture puts it into a package. Finding it in
// one means that a link was read through.
constexpr const char* kSecret = "SECRET-BYTES-0600";

ByteBuffer Pixel() { return test::B15(1, 1, {0x7FFF}); }

// A package of a text and a picture, its folder as unpack makes it and a secret beside them:
// the ground every case below starts from.
class Ground {
  public:
    // The checks here are EXPECT and not ASSERT, because ASSERT returns from the function and
    // cannot be used in a constructor. A failed step is recorded and the test goes on.
    Ground() {
        EXPECT_TRUE(test::WriteFile(dir.File("a.skn"), PackageBuilder()
                                                           .Add("skin.ini", Bytes("[a]\r\nx=1\r\n"))
                                                           .Add("p.B15", Pixel())
                                                           .Build()));
        EXPECT_TRUE(test::WriteFile(dir.File("secret"), kSecret));
        // The test runs as the owner, so reading through a link would succeed. The tests then
        // catch it by content and do not pass merely because access was denied.
        fs::permissions(dir.File("secret"), fs::perms::owner_read | fs::perms::owner_write);
        // This needs a.skn on disk already. The folder it makes holds skin.ini, p.B15.png and
        // skntool.manifest, which the pack and unpack --force cases go on to alter.
        EXPECT_EQ(RunSkntool({"unpack", dir.File("a.skn"), dir.File("d")}).code, 0);
    }
    // The arguments with each word that starts with "@" made a path in the folder.
    std::vector<std::string> Args(std::vector<std::string> args) const {
        // The vector is the function's own copy, so a case's table entry stays as it is. {"pack",
        // "@d", "@out.skn"} keeps its first word and gets two full paths.
        for (std::string& arg : args) {
            if (arg.starts_with("@")) arg = dir.File(arg.substr(1));
        }
        return args;
    }
    // A relative target is made a full path in the folder, because a link's own text is resolved
    // from the directory the link lies in: plain "secret" in d/stolen.txt would mean d/secret. The
    // target need not exist yet.
    void Link(const std::string& to, const std::string& at) const {
        fs::create_symlink(to.starts_with("/") ? to : dir.File(to), dir.File(at));
    }
    // Open to the setup functions and tests, which build their paths with it. A const Ground fixes
    // this member but not the disk, so setups that take a const reference can still change files.
    TempDir dir;
};

// Compares raw bytes, so it finds the text wherever in the package it lies. An empty needle would
// count as held by any haystack that is not empty.
bool Holds(const ByteBuffer& haystack, const std::string& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// Keeps the package's order, which the callers compare too. A failed load is recorded with the
// path but does not end the calling test.
std::vector<std::string> EntryNames(const std::string& path) {
    SkinPackage package;
    EXPECT_TRUE(LoadPackage(path, package).ok()) << path;
    std::vector<std::string> names;
    for (const SkinEntry& entry : package.entries) names.push_back(entry.name);
    return names;
}

// Items 1 and 13: what pack makes of links and of names that add refuses in the folder.
struct FolderCase {
    std::string name;
    // Runs after the folder was unpacked and before pack, so the manifest still describes the
    // folder as it was before the change.
    std::function<void(const Ground&)> setup;
    // Any code but 0 also means that no package may appear, and then the entries below are not
    // compared.
    int code;
    std::vector<std::string> warnings;  // each must be on standard error
    std::vector<std::string> entries;   // of the package made, in order
};

class HostileFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(HostileFolder, IsPackedWithoutReadingThroughLinksOrMakingBadNames) {
    const FolderCase& c = GetParam();
    const Ground ground;
    c.setup(ground);
    const Outcome outcome = RunSkntool(ground.Args({"pack", "@d", "@out.skn"}));
    EXPECT_EQ(outcome.code, c.code) << outcome.err;
    for (const std::string& warning : c.warnings) {
        EXPECT_NE(outcome.err.find(warning), std::string::npos) << outcome.err;
    }
    // A refused pack must leave nothing at the output path, not even a part of a package. The
    // watching build is not tried for such a case.
    if (c.code != 0) {
        EXPECT_FALSE(fs::exists(ground.dir.File("out.skn")));
        return;
    }
    EXPECT_EQ(EntryNames(ground.dir.File("out.skn")), c.entries);
    // The names alone would not show a secret packed under a name that is allowed, so the bytes
    // are searched as well.
    EXPECT_FALSE(Holds(test::ReadFile(ground.dir.File("out.skn")), kSecret));
    // The watching build shares the rules: one build, then stopped.
    const std::atomic<bool> stop{true};
    cli::WatchOptions watch;
    // The options hold only a pointer, so the flag has to outlive the call to WatchFolder.
    watch.stop = &stop;
    const QtImageFileCodec codec;
    std::ostringstream printed, errors;
    EXPECT_EQ(cli::WatchFolder(ground.dir.File("d"), ground.dir.File("watched.skn"), {}, codec,
                               watch, printed, errors),
              0);
    EXPECT_EQ(EntryNames(ground.dir.File("watched.skn")), c.entries);
    EXPECT_FALSE(Holds(test::ReadFile(ground.dir.File("watched.skn")), kSecret));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, HostileFolder,
    ::testing::Values(
        FolderCase{"AddedLinkToASecret",
                   [](const Ground& g) { g.Link("secret", "d/stolen.txt"); },
                   0,
                   {"d/stolen.txt: warning: is a symbolic link, which is not followed; not packed"},
                   {"skin.ini", "p.B15"}},
        FolderCase{"ListedFileReplacedByALink",
                   [](const Ground& g) {
                       // The name must be free first, since creating a symbolic link fails where
                       // something exists. The manifest still lists skin.ini, so this case covers
                       // a listed file, where the one before covers an added one.
                       fs::remove(g.dir.File("d/skin.ini"));
                       g.Link("/etc/passwd", "d/skin.ini");
                   },
                   0,
                   {"d/skin.ini: warning: is a symbolic link"},
                   {"p.B15"}},
        FolderCase{"ImageLinkToASecret",
                   [](const Ground& g) { g.Link("secret", "d/key.png"); },
                   0,
                   {"d/key.png: warning: is a symbolic link"},
                   {"skin.ini", "p.B15"}},
        FolderCase{"ManifestIsALink",
                   [](const Ground& g) {
                       // The manifest's content stays valid and can be reached through the link,
                       // so the link is the one thing left to refuse. Here that ends the command
                       // with 1, while links at other names just cost a warning and their entry.
                       fs::rename(g.dir.File("d/skntool.manifest"), g.dir.File("m"));
                       g.Link("m", "d/skntool.manifest");
                   },
                   1,
                   {"is a symbolic link, which is not followed"},
                   {}},
        FolderCase{"ControlCharactersInNames",
                   [](const Ground& g) {
                       // The warnings expected below spell these characters as escapes, a
                       // backslash and an n for the newline, so a file name cannot break a message
                       // into two lines or send a control sequence to the terminal.
                       for (const char* name : {"new\nline.txt", "tab\tx.txt", "esc\x1b[2J.txt"}) {
                           EXPECT_TRUE(test::WriteFile(g.dir.File("d/") + name, "x"));
                       }
                       // An acceptable file beside the refused ones shows that they are skipped
                       // one by one. It comes last in the package, after the entries that the
                       // manifest lists.
                       EXPECT_TRUE(test::WriteFile(g.dir.File("d/good.txt"), "x"));
                   },
                   0,
                   {"d/new\\nline.txt: warning: ", "d/tab\\tx.txt: warning: ",
                    "d/esc\\x1b[2J.txt: warning: "},
                   {"skin.ini", "p.B15", "good.txt"}},
        FolderCase{"NameThatIsNoUtf8",
                   [](const Ground& g) {
                       // The bytes FF and FE occur nowhere in UTF-8, so this name cannot be
                       // decoded. The warning shows them as hexadecimal escapes.
                       EXPECT_TRUE(test::WriteFile(g.dir.File("d/\xff\xfe.txt"), "x"));
                       EXPECT_TRUE(test::WriteFile(g.dir.File("d/good.txt"), "x"));
                   },
                   0,
                   {"d/\\xff\\xfe.txt: warning: "},
                   {"skin.ini", "p.B15", "good.txt"}}),
    [](const auto& info) { return info.param.name; });

// Items 2, 4 and 14: a write whose target is, after links, a file the command reads.
struct OwnInputCase {
    std::string name;
    std::function<void(const Ground&)> setup;
    std::vector<std::string> args;
    std::string cause;
};

class OwnInput : public ::testing::TestWithParam<OwnInputCase> {};

TEST_P(OwnInput, IsRefusedAndTheInputStaysWhole) {
    const OwnInputCase& c = GetParam();
    const Ground ground;
    // Made before the setup, because some cases put a link or a package into it. Export, extract
    // and unpack then use it as their target folder.
    fs::create_directory(ground.dir.File("x"));
    c.setup(ground);
    // Read after the setup, which in the last case moves the package into x and leaves a link at
    // a.skn. The bytes reached through that link are then what must stay whole.
    const ByteBuffer package = test::ReadFile(ground.dir.File("a.skn"));
    const ByteBuffer picture = Pixel();
    // Links to p.B15 that a setup made dangle until this line, which is allowed. The file has to
    // be there before the command runs, since several cases read it.
    EXPECT_TRUE(test::WriteFile(ground.dir.File("p.B15"), picture));
    const Outcome outcome = RunSkntool(ground.Args(c.args));
    EXPECT_EQ(outcome.code, 1) << outcome.err;
    EXPECT_NE(outcome.err.find(c.cause), std::string::npos) << outcome.err;
    // The message alone would not prove that the file was spared: a command could open it for
    // writing, cut it short and then complain. Both inputs are compared in every case.
    EXPECT_EQ(test::ReadFile(ground.dir.File("a.skn")), package);
    EXPECT_EQ(test::ReadFile(ground.dir.File("p.B15")), picture);
}

// Expected where the output path leads to the file the command reads, and kItself below where a
// package would take itself in as an entry. Both are searched for within standard error, so the
// text around them may differ.
constexpr const char* kBeingRead = "it is the package being read; it is not written over";
constexpr const char* kItself = "it is the package itself; it is not put into itself";

INSTANTIATE_TEST_SUITE_P(
    Targets, OwnInput,
    ::testing::Values(
        OwnInputCase{"ThumbnailOverALinkToItsPackage",
                     [](const Ground& g) { g.Link("a.skn", "out.png"); },
                     {"thumbnail", "@a.skn", "@out.png"},
                     kBeingRead},
        OwnInputCase{"ThumbnailOverALinkToItsPicture",
                     [](const Ground& g) { g.Link("p.B15", "out.png"); },
                     {"thumbnail", "@p.B15", "@out.png"},
                     kBeingRead},
        OwnInputCase{"RenderOverALinkToItsPackage",
                     [](const Ground& g) { g.Link("a.skn", "out.png"); },
                     {"render", "@a.skn", "p.B15", "@out.png"},
                     kBeingRead},
        OwnInputCase{"ConvertOverALinkToItsInput",
                     [](const Ground& g) { g.Link("p.B15", "out.png"); },
                     {"convert", "@p.B15", "@out.png"},
                     kBeingRead},
        OwnInputCase{"ExportOverALinkToItsPackage",
                     [](const Ground& g) { g.Link("a.skn", "x/p.B15.png"); },
                     {"export", "-C", "@x", "@a.skn"},
                     kBeingRead},
        OwnInputCase{"ExtractOverALinkToItsPackage",
                     [](const Ground& g) { g.Link("a.skn", "x/skin.ini"); },
                     {"extract", "-C", "@x", "@a.skn", "skin.ini"},
                     kBeingRead},
        OwnInputCase{
            "AddThePackageToItself", [](const Ground&) {}, {"add", "@a.skn", "@a.skn"}, kItself},
        OwnInputCase{"AddALinkToThePackage",
                     [](const Ground& g) { g.Link("a.skn", "l.txt"); },
                     {"add", "@a.skn", "@l.txt"},
                     kItself},
        OwnInputCase{"CreateOverItsOwnFile",
                     [](const Ground&) {},
                     {"create", "--force", "@a.skn", "@a.skn"},
                     kItself},
        OwnInputCase{"PackThroughALinkIntoItsFolder",
                     [](const Ground& g) {
                         // By its own path l.skn lies outside the folder, and only following the
                         // link shows that the package would land inside. With --force given, the
                         // existing target cannot be the reason for the refusal.
                         fs::copy_file(g.dir.File("a.skn"), g.dir.File("d/inside.skn"));
                         g.Link("d/inside.skn", "l.skn");
                     },
                     {"pack", "--force", "@d", "@l.skn"},
                     "the package may not lie in the folder it is packed from"},
        OwnInputCase{"UnpackIntoThePackagesFolder",
                     [](const Ground& g) {
                         // The package moves into x and a link takes its old place. The path given
                         // to unpack thus names another folder than x, though the file really lies
                         // in the one to be unpacked into.
                         fs::copy_file(g.dir.File("a.skn"), g.dir.File("x/a.skn"));
                         fs::remove(g.dir.File("a.skn"));
                         g.Link("x/a.skn", "a.skn");
                     },
                     {"unpack", "--force", "@a.skn", "@x"},
                     "unpack it into a folder of its own"}),
    [](const auto& info) { return info.param.name; });

// Item 3: what unpack --force may replace or remove in a folder an earlier unpack made.
struct ForceCase {
    std::string name;
    std::function<void(const Ground&)> change;  // to the folder "d" after the first unpack
    // Its entries decide which names the second unpack needs. A changed file at a needed name
    // stops the command, and one at a name that is not needed is kept.
    PackageBuilder second;                      // unpacked with --force over it
    int code;
    std::string message;  // on standard error, or the summary line
    std::vector<std::pair<std::string, std::string>> files;  // in "d" afterwards, and what
                                                             // they hold ("" for absent)
};

class UnpackForce : public ::testing::TestWithParam<ForceCase> {};

TEST_P(UnpackForce, RemovesOrReplacesOnlyWhatAnUnpackWroteUnchanged) {
    const ForceCase& c = GetParam();
    const Ground ground;
    c.change(ground);
    ASSERT_TRUE(test::WriteFile(ground.dir.File("b.skn"), c.second.Build()));
    // A listing gives names, not contents, so it shows that a refused unpack added and removed
    // nothing. Whether a file kept its text is checked through c.files.
    const std::vector<std::string> before = test::Listing(ground.dir.File("d"));
    const Outcome outcome = RunSkntool(ground.Args({"unpack", "--force", "@b.skn", "@d"}));
    EXPECT_EQ(outcome.code, c.code) << outcome.err;
    // Refusals go to standard error and the summary to standard output. Joining the two lets one
    // field of the case serve for both.
    EXPECT_NE((outcome.out + outcome.err).find(c.message), std::string::npos)
        << outcome.out << outcome.err;
    if (c.code != 0) {
        EXPECT_EQ(test::Listing(ground.dir.File("d")), before);
    }
    for (const auto& [file, content] : c.files) {
        const std::string path = ground.dir.File("d/" + file);
        if (content.empty()) {
            // symlink_status looks at the name itself. Plain exists follows links and would call a
            // dangling one absent, so a link left behind would go unnoticed.
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << file;
        } else {
            EXPECT_EQ(test::ReadFileText(path), content) << file;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnpackForce,
    ::testing::Values(
        ForceCase{"EditedFileAtAnEntrysName",
                  [](const Ground& g) {
                      // The manifest lists this file, but its content no longer agrees with what
                      // was recorded. As the new package has an entry of the same name, the whole
                      // unpack is refused.
                      EXPECT_TRUE(test::WriteFile(g.dir.File("d/skin.ini"), "hours of work"));
                  },
                  PackageBuilder().Add("skin.ini", Bytes("new")),
                  1,
                  "d/skin.ini: it is not a file that an earlier unpack wrote",
                  {{"skin.ini", "hours of work"}}},
        ForceCase{"EditedFileNoEntryTakes",
                  [](const Ground& g) {
                      // The same edit, but here no new entry wants the name, so the unpack
                      // succeeds and leaves the file. The unedited p.B15.png goes, as it is still
                      // what the first unpack wrote.
                      EXPECT_TRUE(test::WriteFile(g.dir.File("d/skin.ini"), "hours of work"));
                  },
                  PackageBuilder().Add("other.txt", Bytes("new")),
                  0,
                  "kept 1 earlier file that changed since",
                  {{"skin.ini", "hours of work"}, {"other.txt", "new"}, {"p.B15.png", ""}}},
        ForceCase{"ForgedManifestNamesAnotherFile",
                  [](const Ground& g) {
                      EXPECT_TRUE(test::WriteFile(g.dir.File("d/thesis.doc"), "my thesis"));
                      std::string manifest = test::ReadFileText(g.dir.File("d/skntool.manifest"));
                      // The 9 equals the length of "my thesis", so the length alone would not give
                      // the false line away. Being listed in the manifest must not be enough to
                      // have a file removed.
                      manifest += "other\tthesis.doc\tthesis.doc\tcheck=9:0123456789abcdef\n";
                      EXPECT_TRUE(test::WriteFile(g.dir.File("d/skntool.manifest"), manifest));
                  },
                  PackageBuilder().Add("skin.ini", Bytes("new")),
                  0,
                  "d/thesis.doc: kept",
                  {{"thesis.doc", "my thesis"}, {"skin.ini", "new"}}},
        ForceCase{"ForeignFileAtAnEntrysName",
                  [](const Ground& g) {
                      // Unlike the edited skin.ini, this file is not in the manifest at all. An
                      // entry that needs its name is refused in the same way.
                      EXPECT_TRUE(test::WriteFile(g.dir.File("d/notes.txt"), "mine"));
                  },
                  PackageBuilder().Add("notes.txt", Bytes("theirs")),
                  1,
                  "d/notes.txt: it is not a file that an earlier unpack wrote",
                  {{"notes.txt", "mine"}}},
        ForceCase{"UnchangedFilesAreReplacedAndRemoved",
                  [](const Ground&) {},
                  PackageBuilder().Add("skin.ini", Bytes("new")),
                  0,
                  "unpacked 1 entry into",
                  {{"skin.ini", "new"}, {"p.B15.png", ""}}}),
    [](const auto& info) { return info.param.name; });

// Item 12: a failed unpack takes back what it wrote (a file-size limit stands in for a full
// disk), whether it made the folder or wrote into one.
TEST(Unpack, ThatFailsLeavesTheFolderAsItWas) {
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "into an earlier unpack" : "into a new folder");
        const Ground ground;
        // The small file fits under the limit set below and big.bin, with 262144 bytes against
        // 65536, does not. The package is itself larger than the limit, so it has to be written
        // before the limit is lowered.
        ASSERT_TRUE(test::WriteFile(ground.dir.File("big.skn"),
                                    PackageBuilder()
                                        .Add("skin.ini", Bytes("small"))
                                        .Add("big.bin", ByteBuffer(256 << 10, 7))
                                        .Build()));
        // Two levels are missing in the new case, and the check at the end looks for the upper
        // one. Unpack must thus take back the parent it made and not just the folder named.
        const std::string folder = ground.dir.File(existing ? "d" : "new/deeper");
        const std::vector<std::string> before =
            existing ? test::Listing(folder) : std::vector<std::string>{};
        // Kept because equal listings would not reveal a manifest that was rewritten under its old
        // name.
        const ByteBuffer manifest = test::ReadFile(ground.dir.File("d/skntool.manifest"));
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        // Only the soft limit goes down, since a process may raise that again up to the hard limit
        // without privileges. It holds for the whole process, so it stays in force just around the
        // command.
        small.rlim_cur = 64 << 10;
        // By default this signal ends the process when a write passes the limit. When it is
        // ignored, the write fails with an error instead, and the command gets the chance to clean
        // up.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const Outcome outcome =
            RunSkntool({"unpack", "--force", ground.dir.File("big.skn"), folder});
        // Restored before the checks, so that these and the test's own output run under the normal
        // limit. The limit goes first and the signal second, so the default action never meets the
        // small limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(outcome.code, 1);
        EXPECT_NE(outcome.err.find("File too large"), std::string::npos) << outcome.err;
        if (existing) {
            EXPECT_EQ(test::Listing(folder), before);
            EXPECT_EQ(test::ReadFile(ground.dir.File("d/skntool.manifest")), manifest);
        } else {
            EXPECT_FALSE(fs::exists(ground.dir.File("new")));
        }
    }
}

// Item 12: names of the longest kind, whose file name with ".png" (or in UTF-8) passes the
// file system's limit, unpack, pack back and export under a shorter name.
struct LongNameCase {
    std::string name;
    std::string entry;  // name bytes
    ByteBuffer data;
    bool exports;  // a picture whose name export takes
};

class LongName : public ::testing::TestWithParam<LongNameCase> {};

TEST_P(LongName, UnpacksPacksBackAndExports) {
    const LongNameCase& c = GetParam();
    TempDir dir;
    // The picture or text goes in twice under one name, so a shortened file name must also differ
    // from its twin's. The skin.ini is there as an entry of ordinary length.
    ASSERT_TRUE(test::WriteFile(dir.File("a.skn"), PackageBuilder()
                                                       .Add(c.entry, c.data)
                                                       .Add(c.entry, c.data)
                                                       .Add("skin.ini", Bytes("x"))
                                                       .Build()));
    const Outcome unpacked = RunSkntool({"unpack", dir.File("a.skn"), dir.File("d")});
    ASSERT_EQ(unpacked.code, 0) << unpacked.err;
    // Common Linux file systems allow 255 bytes in a name, counted in bytes and not in characters.
    for (const std::string& file : test::Listing(dir.File("d"))) EXPECT_LE(file.size(), 255U);
    // Three files for the entries and one manifest. A smaller number would mean that two entries
    // shared a file.
    EXPECT_EQ(test::Listing(dir.File("d")).size(), 4U);
    const Outcome packed = RunSkntool({"pack", dir.File("d"), dir.File("b.skn")});
    ASSERT_EQ(packed.code, 0) << packed.err;
    // Three kept and none added or removed shows that pack led the shortened files back to their
    // entries. Had it gone by the file names, the long ones would count as removed.
    EXPECT_EQ(packed.out, dir.File("b.skn") + ": 3 kept, 0 changed, 0 added, 0 removed\n");
    SkinPackage before, after;
    ASSERT_TRUE(LoadPackage(dir.File("a.skn"), before).ok());
    ASSERT_TRUE(LoadPackage(dir.File("b.skn"), after).ok());
    ASSERT_EQ(after.entries.size(), before.entries.size());
    for (std::size_t i = 0; i < before.entries.size(); ++i) {
        EXPECT_EQ(after.entries[i].name, before.entries[i].name);
        EXPECT_EQ(after.entries[i].data, before.entries[i].data);
    }
    if (!c.exports) return;
    fs::create_directory(dir.File("x"));
    const Outcome exported = RunSkntool({"export", "-C", dir.File("x"), dir.File("a.skn")});
    EXPECT_EQ(exported.code, 0) << exported.err;
    const std::vector<std::string> files = test::Listing(dir.File("x"));
    // Both pictures have the same entry name and skin.ini is no picture, so one file is expected.
    ASSERT_EQ(files.size(), 1U);
    EXPECT_LE(files[0].size(), 255U);
    // The cut must fall before the endings, so that the file still shows its picture format and
    // opens as a PNG.
    EXPECT_TRUE(files[0].ends_with(".B15.png")) << files[0];
    EXPECT_NE(exported.err.find(dir.File("x/" + files[0]) + ": entry \"" +
                                ToCharacterView(c.entry) + "\" is written under this shorter name"),
              std::string::npos)
        << exported.err;
}

// Each long name is 254 or 255 bytes. The first has 251 + 4 = 255 and would reach 259 with ".png".
// The second has 250 bytes that make 125 double-byte characters, so 375 bytes in UTF-8 before its
// ending. The third has 120 + 131 + 4 = 255.
INSTANTIATE_TEST_SUITE_P(
    Names, LongName,
    ::testing::Values(
        LongNameCase{"Picture255Bytes", std::string(251, 'A') + ".B15", Pixel(), true},
        // Two bytes of GBK are three of UTF-8.
        LongNameCase{"DoubleByteText", std::string(250, '\xD6') + ".ini", Bytes("t"), false},
        LongNameCase{"ControlCharacters", std::string(120, '\x01') + std::string(131, 'b') + ".B15",
                     Pixel(), false}),
    [](const auto& info) { return info.param.name; });

// Item 8: many entries of one name get "~2" onwards, each found at once.
TEST(UniqueFileNames, GivesSixteenThousandEntriesOfOneNameTheirOwnNames) {
    const std::vector<std::string> names =
        UniqueFileNames(std::vector<std::string>(16000, "skin.ini"), {});
    // An ASSERT, because the checks below index up to 15999 and would read past the end of a
    // shorter result.
    ASSERT_EQ(names.size(), 16000U);
    EXPECT_EQ(names[0], "skin.ini");
    EXPECT_EQ(names[1], "skin.ini~2");
    // The first entry keeps the bare name and counts as number one, so the entry at index i gets
    // the number i + 1.
    EXPECT_EQ(names[15999], "skin.ini~16000");
    // A name that a generated one took already is passed.
    EXPECT_EQ(UniqueFileNames({"a~2", "a", "a"}, {}),
              (std::vector<std::string>{"a~2", "a", "a~3"}));
}

// Item 6: sizes in a manifest that no input could hold are refused before anything is made.
TEST(Manifest, WhoseSizesExhaustMemoryIsRefusedBeforeAllocating) {
    const Ground ground;
    std::string manifest = test::ReadFileText(ground.dir.File("d/skntool.manifest"));
    const std::size_t zeros = manifest.find("zeros=");
    ASSERT_NE(zeros, std::string::npos);
    // Replaces everything from "zeros=" to the end of that line with the largest unsigned 32-bit
    // number. The rest of the manifest stays valid, so this size is what pack has to refuse.
    manifest.replace(zeros, manifest.find('\n', zeros) - zeros, "zeros=4294967295");
    ASSERT_TRUE(test::WriteFile(ground.dir.File("d/skntool.manifest"), manifest));
    const Outcome outcome = RunSkntool(ground.Args({"pack", "@d", "@out.skn"}));
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find("zero bytes are longer than an entry can be"), std::string::npos)
        << outcome.err;
    EXPECT_FALSE(fs::exists(ground.dir.File("out.skn")));

    // A manifest of many lines against a budget it passes.
    std::string many = "skntool folder 1\nid\tx\n";
    // Each line is well formed and about 40 bytes long, so the whole text stays below the 1048576
    // given as the budget. It is the memory for the parsed lines that passes it.
    for (int i = 0; i < 20000; ++i)
        many += "other\tf" + std::to_string(i) + "\tn\tcheck=0:0000000000000000\n";
    const Result<FolderManifest> refused = ReadManifest(many, 1 << 20);
    EXPECT_EQ(refused.status().code(), ErrorCode::OutOfMemory);
    // The text has 20002 line ends, two of them in the heading, so the count in the message
    // includes the empty rest after the last one.
    EXPECT_NE(refused.status().message().find("20003 lines need more memory"), std::string::npos)
        << refused.status().message();
    // The same text passes with a larger budget, which shows that the refusal came from the budget
    // and not from the lines.
    EXPECT_TRUE(ReadManifest(many, 1 << 30).ok());
}

// Item 9: endless lists on standard input end at a bound with a message.
TEST(FilesFrom, AnEndlessListEndsAtABound) {
    TempDir dir;
    struct Endless {
        std::vector<std::string> args;
        std::string input;
        std::string cause;
    };
    // Finite input stands in for an endless list. The first two give 3145728 separators, three
    // times the number of paths allowed, with nothing between them, so empty paths must count too.
    // The third has 8192 bytes without a separator, twice the allowed length, and must fail
    // although no path ever ends.
    for (const Endless& c : {Endless{{"create", "-0", "-T", "-", dir.File("x.skn")},
                                     std::string(3 << 20, '\0'),
                                     "standard input: lists more than 1048576 paths"},
                             Endless{{"create", "-T", "-", dir.File("x.skn")},
                                     std::string(3 << 20, '\n'),
                                     "standard input: lists more than 1048576 paths"},
                             Endless{{"create", "-0", "-T", "-", dir.File("x.skn")},
                                     std::string(1 << 13, 'a'),
                                     "standard input: a listed path is longer than 4096 bytes"}}) {
        const Outcome outcome = RunSkntool(c.args, c.input);
        EXPECT_EQ(outcome.code, 1);
        EXPECT_NE(outcome.err.find(c.cause), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(dir.File("x.skn")));
    }
}

// Item 15: "-" is standard input or output where the usage says so, and no package's name.
struct DashCase {
    std::string name;
    std::vector<std::string> args;
    std::string input;  // "@NAME": that file's bytes
    int code;
    // An empty text here or in err matches any output, so such a case leaves that stream
    // unchecked.
    std::string out;  // standard output begins with this
    std::string err;  // found on standard error
};

class Dash : public ::testing::TestWithParam<DashCase> {};

TEST_P(Dash, IsAStreamOrRefused) {
    const DashCase& c = GetParam();
    const Ground ground;
    ASSERT_TRUE(test::WriteFile(ground.dir.File("p.B15"), Pixel()));
    const std::string input =
        c.input.starts_with("@") ? test::ReadFileText(ground.dir.File(c.input.substr(1))) : c.input;
    // Taken once all the input files exist, so that any later difference comes from the command.
    const std::vector<std::string> before = test::Listing(ground.dir.path());
    const Outcome outcome = RunSkntool(ground.Args(c.args), input);
    EXPECT_EQ(outcome.code, c.code) << outcome.err;
    EXPECT_TRUE(outcome.out.starts_with(c.out)) << outcome.out;
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(ground.dir.File("-")));
    // A command that took "-" for a file name would create it in the current directory, not in the
    // test's folder, so both places are looked at.
    EXPECT_FALSE(fs::exists("-"));
    // A thumbnail that succeeds with a named output is the one kind of run that may add a file.
    // Every other run must leave the folder's names as they were.
    if (c.code != 0 || c.args[0] != "thumbnail" || c.args.back() == "-") {
        EXPECT_EQ(test::Listing(ground.dir.path()), before);
    }
}

// The eight bytes that begin every PNG file. None of them is zero, so the string made from this
// literal holds them all.
const std::string kPng = "\x89PNG\r\n\x1a\n";

// Diff reports input it cannot read with 2, where the other commands here use 1. Its case with
// equal packages returns 0, which shows that the package on standard input was really read.
INSTANTIATE_TEST_SUITE_P(
    Streams, Dash,
    ::testing::Values(
        DashCase{"ThumbnailToStandardOutput", {"thumbnail", "@a.skn", "-"}, "", 0, kPng, ""},
        DashCase{
            "ThumbnailOfAPackageOnStandardInput", {"thumbnail", "-", "-"}, "@a.skn", 0, kPng, ""},
        DashCase{
            "ThumbnailOfAPictureOnStandardInput", {"thumbnail", "-", "-"}, "@p.B15", 0, kPng, ""},
        DashCase{"ThumbnailOfNothingOnStandardInput",
                 {"thumbnail", "-", "@t.png"},
                 "nothing",
                 1,
                 "",
                 "standard input: "},
        DashCase{"DiffWithStandardInput", {"diff", "-", "@a.skn"}, "@a.skn", 0, "", ""},
        DashCase{"DiffAgainstStandardInput",
                 {"diff", "@a.skn", "-"},
                 "nothing",
                 2,
                 "",
                 "skntool: standard input: "},
        DashCase{
            "CreateDash", {"create", "-"}, "", 1, "", "skntool: -: a package is written to a file"},
        DashCase{"AddDash",
                 {"add", "-", "@p.B15"},
                 "",
                 1,
                 "",
                 "skntool: -: a package is written to a file"}),
    [](const auto& info) { return info.param.name; });

// Issue 32's first point: a file manager opens OUTPUT, runs the thumbnailer and reads through
// the descriptor it holds; a new OUTPUT still appears whole.
TEST(ThumbnailOutput, IsWrittenInPlaceWhenItIsThere) {
    const Ground ground;
    const std::string output = ground.dir.File("out.png");
    ASSERT_TRUE(test::WriteFile(output, "old"));
    // The descriptor stays with the file it opened, whatever later happens to the name. Had the
    // command put a new file in its place, the read below would still find the three bytes of
    // "old" and not eight.
    const int held = ::open(output.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const Outcome outcome =
        RunSkntool({"thumbnail", "-s", "128", "--", ground.dir.File("a.skn"), output});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    char head[8] = {};
    EXPECT_EQ(::pread(held, head, sizeof head, 0), 8);
    ::close(held);
    // The array has no terminating zero, so the length is given explicitly.
    EXPECT_EQ(std::string(head, 8), kPng);
    const Outcome fresh =
        RunSkntool({"thumbnail", ground.dir.File("a.skn"), ground.dir.File("new.png")});
    EXPECT_EQ(fresh.code, 0) << fresh.err;
    EXPECT_EQ(test::ReadFileText(ground.dir.File("new.png")).substr(0, 8), kPng);
    // The exact list also shows that no temporary file stays behind after either way of writing.
    EXPECT_EQ(test::Listing(ground.dir.path()),
              (std::vector<std::string>{"a.skn", "d", "new.png", "out.png", "secret"}));
}

// A stream that tells a waiting test of every line written to it.
class Lines : public std::streambuf {
  public:
    // Waits until `count` lines are there or the deadline passes; true when they are.
    bool WaitFor(std::size_t count, std::chrono::seconds deadline = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        // The count is of all lines since the start, not of those that come after the call. It is
        // tested before the first wait as well, so a line printed earlier is not missed.
        return changed_.wait_for(lock, deadline, [&] { return lines_ >= count; });
    }
    std::string text() {
        const std::lock_guard lock(mutex_);
        return text_;
    }

  protected:
    // No buffer is ever set, so each character written to the stream arrives here and none waits
    // for a flush.
    int overflow(int c) override {
        // A call without a character has nothing to store. Any value but eof reports success, so
        // the stream stays usable.
        if (c == traits_type::eof()) return 0;
        const std::lock_guard lock(mutex_);
        text_ += static_cast<char>(c);
        if (c == '\n') {
            // The newline is already in the text and the lock is still held. A waiter that sees
            // the new count therefore finds the whole line in text().
            ++lines_;
            changed_.notify_all();
        }
        return c;
    }

  private:
    // Guards text_ and lines_, which the watcher's thread writes while the test's thread reads
    // them.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    std::size_t lines_ = 0;
};

// Item 10: the watch builds on the kernel's word, so it needs no look at the folder between
// changes (the look every hour never comes); where inotify is refused, it looks as before.
class Watch : public ::testing::TestWithParam<bool> {};

TEST_P(Watch, BuildsAfterEachSettledChange) {
    const bool kernel = GetParam();
    const Ground ground;
    std::atomic<bool> stop{false};
    Lines lines;
    std::ostream printed(&lines);
    std::ostringstream errors;
    cli::WatchOptions options;
    options.settle = std::chrono::milliseconds(50);
    // One hour is far beyond the 30 seconds that WaitFor allows, so the first way passes only if
    // kernel events start the builds. Without them, a look every 20 milliseconds has to find the
    // changes.
    options.poll = kernel ? std::chrono::hours(1) : std::chrono::milliseconds(20);
    options.kernelEvents = kernel;
    options.stop = &stop;
    const QtImageFileCodec codec;
    const std::string out = ground.dir.File("out.skn");
    // The thread uses the test's locals by reference, so it has to be joined before they go out of
    // scope.
    std::thread watcher(
        [&] { cli::WatchFolder(ground.dir.File("d"), out, {}, codec, options, printed, errors); });
    // Each change waits for the line of the build before it. Two changes within one settling time
    // could end in a single build, and the three separate lines expected below would not come.
    EXPECT_TRUE(lines.WaitFor(1));
    ASSERT_TRUE(test::WriteFile(ground.dir.File("d/two.txt"), "two"));
    EXPECT_TRUE(lines.WaitFor(2));
    fs::remove(ground.dir.File("d/skin.ini"));
    EXPECT_TRUE(lines.WaitFor(3));
    // The flag is the thread's way out, so it must be set before the join, which would otherwise
    // wait forever.
    stop = true;
    watcher.join();
    // Times differ from run to run and are cut off first. The first build keeps two entries, the
    // second adds two.txt to them, and the third drops skin.ini from those three and so keeps two
    // again.
    EXPECT_EQ(test::WithoutTimes(lines.text()),
              out + ": 2 kept, 0 changed, 0 added, 0 removed\n" + out +
                  ": 2 kept, 0 changed, 1 added, 0 removed (added two.txt)\n" + out +
                  ": 2 kept, 0 changed, 0 added, 1 removed (removed skin.ini)\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, Watch, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Inotify" : "Polling"; });

}  // namespace
}  // namespace skn
