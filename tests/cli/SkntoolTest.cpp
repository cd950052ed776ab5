/*
 * Runs the skntool commands inside the test process and checks exit codes, both output streams and
 * the files left on disk. A test fills its folder with loose files for the create command to pack,
 * or with a package built in memory when a name or a damaged stream could not come from such
 * files. An argument list then goes to skn::cli::Run, and the result is compared with expected
 * text or with a package loaded back. The codes follow one scheme: 0 for success, 1 for work
 * refused or damage found, 2 for a wrong command line.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "tests/support/PackageBuilder.h"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;
using skn::test::Listing;
using skn::test::ReadFileText;
using skn::test::WriteFile;

// What one run gives back: the value returned by Run and the full text of the two streams.
struct Outcome {
    int code;
    std::string out;
    std::string err;
};

class SkntoolTest : public ::testing::Test {
  protected:
    std::string P(const std::string& name) const { return dir_.File(name); }

    // The arguments start at the command, without a program name. Both streams are fresh for each
    // call, so the text in an Outcome belongs to that run alone. Passing another table lets a test
    // run commands of its own.
    Outcome Tool(const Args& args,
                 const skn::cli::CommandTable& table = skn::cli::BuiltinCommands()) const {
        std::ostringstream out;
        std::ostringstream err;
        const int code = skn::cli::Run(table, args, out, err);
        return {code, out.str(), err.str()};
    }

    // Loose files named after `names` with the given contents.
    void Files(const std::vector<std::pair<std::string, std::string>>& files) const {
        // A name given again in a later call gets the new content, which is how a test packs two
        // versions of one file.
        for (const auto& [name, content] : files) WriteFile(P(name), content);
    }

    // Writes a package built in memory, for names and streams that insertion cannot make.
    void WritePackage(const std::string& name, const skn::test::PackageBuilder& builder) const {
        // ASSERT_TRUE compiles only in a function returning void, and a failure leaves this
        // helper, not the test that called it.
        ASSERT_TRUE(skn::test::WriteFile(P(name), builder.Build()));
    }

    skn::test::TempDir dir_;
    // Members are initialised in the order of declaration, so dir_ has to stay above root_, which
    // reads its path.
    const fs::path root_{dir_.path()};
};

// Insertion adds two bytes to these text files: "abc" is listed with 5 bytes instead of 3, and the
// 14 bytes of b.ini with 16. The packed sizes are read from the stored package, since they depend
// on the compressor and would be brittle as constants.
TEST_F(SkntoolTest, CreateThenListLong) {
    Files({{"a.txt", "abc"}, {"b.ini", "[skin]\nname=x\n"}});

    const Outcome create = Tool({"create", P("p.skn"), P("a.txt"), P("b.ini")});
    ASSERT_EQ(create.code, 0) << create.err;
    const Outcome list = Tool({"list", "-l", P("p.skn")});

    ASSERT_EQ(list.code, 0) << list.err;
    skn::SkinPackage package;
    ASSERT_TRUE(skn::LoadPackage(P("p.skn"), package).ok());
    EXPECT_EQ(package.id, skn::kDefaultPackageId);
    EXPECT_EQ(list.out, "1\t5\t" + std::to_string(package.entries[0].packedData.size()) +
                            "\ta.txt\n" + "2\t16\t" +
                            std::to_string(package.entries[1].packedData.size()) + "\tb.ini\n");
    EXPECT_EQ(Tool({"list", P("p.skn")}).out, "a.txt\nb.ini\n");
}

TEST_F(SkntoolTest, ListShowsNamesAsUtf8) {
    Files({{"你好.txt", "hi"}});
    ASSERT_EQ(Tool({"create", P("p.skn"), P("你好.txt")}).code, 0);

    EXPECT_EQ(Tool({"list", P("p.skn")}).out, "你好.txt\n");
}

// Names that a file name on disk cannot give: control characters, a backslash, and bytes
// that the code page does not map (0x82 0xFF and 0xFF 0x41 are no GBK characters).
class OddNamesTest : public SkntoolTest {
  protected:
    void SetUp() override {
        // The last name ends in 0xFF 0x41. Although 0x41 alone is the letter A, it counts here as
        // the second byte of a pair that maps to no character, so the listings must not show an A.
        WritePackage("p.skn", skn::test::PackageBuilder()
                                  .Add("a\nb.txt", skn::test::Bytes("1"))
                                  .Add("tab\there\\x\x01\x7f", skn::test::Bytes("22"))
                                  .Add("\x82\xFF.ini", skn::test::Bytes("333"))
                                  .Add("end\xFF\x41", skn::test::Bytes("4444")));
    }

    // The index counts from 0, while the tool's own listing counts from 1, so PackedSize(0)
    // belongs to the line that starts with 1. The load is checked with EXPECT_TRUE because
    // ASSERT_TRUE cannot be used in a function that returns a value.
    std::string PackedSize(std::size_t index) const {
        skn::SkinPackage package;
        EXPECT_TRUE(skn::LoadPackage(P("p.skn"), package).ok());
        return std::to_string(package.entries.at(index).packedData.size());
    }
};

TEST_F(OddNamesTest, ListPrintsEachNameEscapedOnItsOwnLine) {
    const Outcome list = Tool({"list", P("p.skn")});
    const Outcome details = Tool({"list", "-l", P("p.skn")});

    ASSERT_EQ(list.code, 0) << list.err;
    // A line break inside a name has to come out as the two characters \n, or one entry would look
    // like two. An unmapped pair becomes a single U+FFFD (EF BF BD in UTF-8), and a real backslash
    // is doubled so that it cannot be taken for an escape.
    EXPECT_EQ(list.out,
              "a\\nb.txt\n"
              "tab\\there\\\\x\\x01\\x7f\n"
              "\xEF\xBF\xBD.ini\n"
              "end\xEF\xBF\xBD\n");
    ASSERT_EQ(details.code, 0) << details.err;
    // The columns are index, unpacked size, packed size and name, split by tabs, which is why a
    // tab in a name has to be escaped. The sizes 1 to 4 equal the bytes given to the builder:
    // unlike insertion, it adds nothing.
    EXPECT_EQ(details.out, "1\t1\t" + PackedSize(0) + "\ta\\nb.txt\n" +  //
                               "2\t2\t" + PackedSize(1) + "\ttab\\there\\\\x\\x01\\x7f\n" +
                               "3\t3\t" + PackedSize(2) + "\t\xEF\xBF\xBD.ini\n" +  //
                               "4\t4\t" + PackedSize(3) + "\tend\xEF\xBF\xBD\n");
}

TEST_F(OddNamesTest, ListJsonGivesTheViewAndTheBytesOfUnmappedNames) {
    const Outcome list = Tool({"list", "--json", P("p.skn")});

    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out,
              R"({"entries":[)"
              R"({"index":1,"name":"a\nb.txt","size":1,"packedSize":)" +
                  PackedSize(0) + R"(,"damaged":false},)" +
                  R"({"index":2,"name":"tab\there\\x\u0001)" + "\x7f" +
                  R"(","size":2,"packedSize":)" + PackedSize(1) + R"(,"damaged":false},)" +
                  "{\"index\":3,\"name\":\"\xEF\xBF\xBD.ini\",\"nameBytes\":\"82ff2e696e69\"," +
                  R"("size":3,"packedSize":)" + PackedSize(2) + R"(,"damaged":false},)" +
                  "{\"index\":4,\"name\":\"end\xEF\xBF\xBD\",\"nameBytes\":\"656e64ff41\"," +
                  R"("size":4,"packedSize":)" + PackedSize(3) + R"(,"damaged":false}]})" + "\n");
    // With --json the -l flag changes nothing: the output is the same to the byte.
    EXPECT_EQ(Tool({"list", "-l", "--json", P("p.skn")}).out, list.out);
}

// Create accepts a package path with no files after it, and the result is a valid package with an
// empty array of entries.
TEST_F(SkntoolTest, ListJsonOfAnEmptyPackage) {
    ASSERT_EQ(Tool({"create", P("p.skn")}).code, 0);

    EXPECT_EQ(Tool({"list", "--json", P("p.skn")}).out, "{\"entries\":[]}\n");
}

TEST_F(SkntoolTest, InfoEscapesAndJsonShowsTheIdAndDamage) {
    // The second entry's stream cannot be inflated. Loading still succeeds and marks only that
    // entry with a damageCode, so info can describe the package and report the damage.
    WritePackage("p.skn", skn::test::PackageBuilder()
                              .Id("two\nlines \x82\xFF")
                              .Add("fine.ini", skn::test::Bytes("ok"))
                              .AddPacked("bad\tname", {0x78, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, 6));
    skn::SkinPackage package;
    skn::PackageLayout layout;
    ASSERT_TRUE(skn::LoadPackage(P("p.skn"), package, &layout).ok());
    // These values come from the library and the file system, so the test checks how info prints
    // them and does not fix the directory size or the zlib error number.
    const std::string directory = std::to_string(layout.directorySize);
    const std::string fileSize = std::to_string(fs::file_size(P("p.skn")));
    const std::string code = std::to_string(package.entries[1].damageCode);

    const Outcome text = Tool({"info", P("p.skn")});
    const Outcome json = Tool({"info", "--json", P("p.skn")});

    ASSERT_EQ(text.code, 0) << text.err;
    // Damaged entries are named by their index from 1, so entries[1] appears as 2. Info exits with
    // 0 although it found damage; verify is the command that turns damage into a failure.
    EXPECT_EQ(text.out, "ID: two\\nlines \xEF\xBF\xBD\nentries: 2\ndirectory size: " + directory +
                            "\nfile size: " + fileSize +
                            "\ndamaged entries: 1\n  2\tbad\\tname\t(zlib error " + code + ")\n");
    ASSERT_EQ(json.code, 0) << json.err;
    // The key idBytes appears because the end of the ID does not map to characters. It covers the
    // whole ID, not just the unmapped part: 74776f is "two", 0a the line break, and the last two
    // bytes are 82ff.
    EXPECT_EQ(json.out,
              "{\"id\":\"two\\nlines \xEF\xBF\xBD\",\"idBytes\":\"74776f0a6c696e65732082ff\","
              "\"entryCount\":2,\"directorySize\":" +
                  directory + ",\"fileSize\":" + fileSize +
                  ",\"damagedEntries\":[{\"index\":2,\"name\":\"bad\\tname\","
                  "\"zlibError\":" +
                  code + "}]}\n");
}

TEST_F(SkntoolTest, InfoJsonOfASoundPackageHasNoBytesBesideTheId) {
    ASSERT_EQ(Tool({"create", P("p.skn")}).code, 0);

    const Outcome json = Tool({"info", "--json", P("p.skn")});

    ASSERT_EQ(json.code, 0) << json.err;
    // The default ID maps fully to characters, so idBytes is absent altogether, not empty. A
    // package without entries has a directory of 0 bytes, yet the file itself has a size of its
    // own.
    EXPECT_EQ(json.out, std::string("{\"id\":\"") + skn::kDefaultPackageId +
                            "\",\"entryCount\":0,\"directorySize\":0,\"fileSize\":" +
                            std::to_string(fs::file_size(P("p.skn"))) +
                            ",\"damagedEntries\":[]}\n");
}

TEST_F(SkntoolTest, CreateRefusesAnExistingFileUnlessForced) {
    Files({{"p.skn", "not a package"}, {"a.txt", "abc"}});

    const Outcome refused = Tool({"create", P("p.skn"), P("a.txt")});
    EXPECT_EQ(refused.code, 1);
    // Searching backwards with rfind from position 0 can match only at the start, so this tests
    // for a prefix. The wording after the path is left open.
    EXPECT_EQ(refused.err.rfind("skntool: " + P("p.skn") + ": ", 0), 0u) << refused.err;
    EXPECT_EQ(ReadFileText(P("p.skn")), "not a package");

    // With --force the old content does not matter: the file replaced here was never a package.
    EXPECT_EQ(Tool({"create", "--force", P("p.skn"), P("a.txt")}).code, 0);
    EXPECT_EQ(Tool({"list", P("p.skn")}).out, "a.txt\n");
}

TEST_F(SkntoolTest, CreateWithAnUnreadableFileWritesNothing) {
    Files({{"a.txt", "abc"}});

    // The readable file stands before the missing one, so a command that wrote as it read would
    // already have left a package behind.
    const Outcome create = Tool({"create", P("p.skn"), P("a.txt"), P("missing.txt")});

    EXPECT_EQ(create.code, 1);
    EXPECT_NE(create.err.find("skntool: " + P("missing.txt") + ": "), std::string::npos)
        << create.err;
    EXPECT_FALSE(fs::exists(P("p.skn")));
}

// Three of the 60 arguments cannot be read: numbers 7 and 41 do not exist, and number 23 is a
// folder. The errors have to come in argument order, not in the order in which workers happen to
// meet them, and a first error must not hide the later ones.
TEST_F(SkntoolTest, CreateReportsEveryRefusedFileInArgumentOrderAtAnyThreadCount) {
    Args args = {"create", P("p.skn")};
    for (int i = 0; i < 60; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        if (i == 41 || i == 7 || i == 23) {
            args.push_back(i == 23 ? root_.string() : P("missing" + std::to_string(i)));
            continue;
        }
        // The lengths grow from 0 to 59 * 37 = 2183 bytes, so the empty file is covered too and
        // the workers get uneven pieces of work.
        Files({{name, std::string(static_cast<std::size_t>(i) * 37, 'x')}});
        args.push_back(P(name));
    }

    skn::SetWorkerCount(1);
    const Outcome one = Tool(args);
    skn::SetWorkerCount(16);
    const Outcome many = Tool(args);
    // The worker count is not part of the fixture and would outlast this test, so it is set back
    // before the checks.
    skn::SetWorkerCount(0);

    EXPECT_EQ(one.code, 1);
    const std::size_t first = one.err.find(P("missing7"));
    // The colon is needed because the paths of the missing files begin with the folder's path too.
    // Without it the search would stop at missing7.
    const std::size_t second = one.err.find(root_.string() + ": ");
    const std::size_t third = one.err.find(P("missing41"));
    // The value npos is larger than any position, so a first or second message that is absent
    // already breaks the chain of comparisons. Only the third needs a check of its own.
    EXPECT_TRUE(first < second && second < third && third != std::string::npos) << one.err;
    EXPECT_EQ(many.code, one.code);
    EXPECT_EQ(many.err, one.err);
    EXPECT_FALSE(fs::exists(P("p.skn")));
}

TEST_F(SkntoolTest, AddAppendsInOrderAndRefusesAllOnAnyFailure) {
    Files({{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
    ASSERT_EQ(Tool({"create", P("p.skn"), P("a.txt")}).code, 0);
    const std::string before = ReadFileText(P("p.skn"));

    // The good file b.txt comes before the folder that cannot be added. The package must stay the
    // same to the byte, so additions are all or nothing.
    const Outcome failed = Tool({"add", P("p.skn"), P("b.txt"), root_.string()});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(ReadFileText(P("p.skn")), before);

    // The files are given as c, then b, to show that entries keep the argument order and are not
    // sorted.
    ASSERT_EQ(Tool({"add", P("p.skn"), P("c.txt"), P("b.txt")}).code, 0);
    EXPECT_EQ(Tool({"list", P("p.skn")}).out, "a.txt\nc.txt\nb.txt\n");
}

TEST_F(SkntoolTest, RemoveTakesEveryEntryOfTheName) {
    Files({{"a.txt", "a"}, {"b.txt", "b"}});
    // The same file is packed twice, giving the entries a.txt, b.txt, a.txt. Entries are named
    // after the last part of the path, so remove takes the bare name.
    ASSERT_EQ(Tool({"create", P("p.skn"), P("a.txt"), P("b.txt"), P("a.txt")}).code, 0);

    const Outcome remove = Tool({"remove", P("p.skn"), "a.txt"});

    ASSERT_EQ(remove.code, 0) << remove.err;
    EXPECT_EQ(Tool({"list", P("p.skn")}).out, "b.txt\n");
}

TEST_F(SkntoolTest, RemoveOfAnUnknownNameIsAnErrorAndWritesNothing) {
    Files({{"a.txt", "a"}, {"b.txt", "b"}});
    ASSERT_EQ(Tool({"create", P("p.skn"), P("a.txt"), P("b.txt")}).code, 0);
    const std::string before = ReadFileText(P("p.skn"));

    // Names are matched with regard to case, so "A.TXT" does not find a.txt. The first name is
    // valid, but the one unknown name must keep it from being removed as well.
    const Outcome remove = Tool({"remove", P("p.skn"), "a.txt", "A.TXT"});

    EXPECT_EQ(remove.code, 1);
    EXPECT_EQ(remove.err, "skntool: " + P("p.skn") + ": no entry named \"A.TXT\"\n");
    EXPECT_EQ(ReadFileText(P("p.skn")), before);
}

TEST_F(SkntoolTest, ExtractWritesADuplicatedNameOnceWithTheFirstData) {
    Files({{"a.txt", "first"}, {"b.ini", "bee"}});
    ASSERT_EQ(Tool({"create", P("p.skn"), P("a.txt"), P("b.ini")}).code, 0);
    // Rewriting a.txt and adding it again gives the entries a.txt, b.ini, a.txt with different
    // data, so the content on disk shows which of the two was written.
    Files({{"a.txt", "second, longer"}});
    ASSERT_EQ(Tool({"add", P("p.skn"), P("a.txt")}).code, 0);
    fs::create_directory(P("out"));

    const Outcome all = Tool({"extract", "-C", P("out"), P("p.skn")});

    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(Listing(P("out")), (std::vector<std::string>{"a.txt", "b.ini"}));
    // Extraction writes the data as stored, including the two zero bytes that insertion put at the
    // end: 5 + 2 = 7 for "first". The length has to be given, since a string made from the literal
    // alone would end at the first zero.
    EXPECT_EQ(ReadFileText(P("out/a.txt")), std::string("first\0\0", 7));
    EXPECT_EQ(ReadFileText(P("out/b.ini")), std::string("bee\0\0", 5));
}

TEST_F(SkntoolTest, ExtractNamedEntriesOnly) {
    Files({{"a.txt", "a"}, {"b.ini", "b"}});
    ASSERT_EQ(Tool({"create", P("p.skn"), P("a.txt"), P("b.ini")}).code, 0);
    fs::create_directory(P("out"));

    // Naming an entry twice selects it once and is no error.
    const Outcome some = Tool({"extract", "-C", P("out"), P("p.skn"), "b.ini", "b.ini"});

    ASSERT_EQ(some.code, 0) << some.err;
    EXPECT_EQ(Listing(P("out")), (std::vector<std::string>{"b.ini"}));
}

TEST_F(SkntoolTest, ExtractGoesOnPastARefusedEntryAndFails) {
    // The first name would leave the target folder and the second is a device name on Windows.
    // Both stand before the good entry, so good.txt is reached only if extraction goes on after a
    // refusal.
    WritePackage("p.skn", skn::test::PackageBuilder()
                              .Add("../evil.txt", skn::test::Bytes("evil"))
                              .Add("con", skn::test::Bytes("device"))
                              .Add("good.txt", skn::test::Bytes("good")));
    fs::create_directory(P("out"));

    // An unknown name and a refused entry fail differently: here the run ends with the one message
    // about the name, while the run without names writes what it can and still exits with 1.
    const Outcome extract = Tool({"extract", "-C", P("out"), P("p.skn"), "missing"});
    const Outcome all = Tool({"extract", "-C", P("out"), P("p.skn")});

    EXPECT_EQ(extract.code, 1);
    EXPECT_EQ(extract.err, "skntool: " + P("p.skn") + ": no entry named \"missing\"\n");
    EXPECT_EQ(all.code, 1);
    EXPECT_NE(all.err.find("skntool: " + P("p.skn") + ": entry \"../evil.txt\""), std::string::npos)
        << all.err;
    EXPECT_NE(all.err.find("\"con\""), std::string::npos) << all.err;
    EXPECT_EQ(Listing(P("out")), (std::vector<std::string>{"good.txt"}));
    // The parent of "out" is the test's folder, so a file written through "../evil.txt" would show
    // up in this listing.
    EXPECT_EQ(Listing(root_), (std::vector<std::string>{"out", "p.skn"}));
}

TEST_F(SkntoolTest, ExtractNoClobberKeepsExistingFilesAndNamesThem) {
    Files({{"a.txt", "new a"}, {"b.ini", "new b"}});
    ASSERT_EQ(Tool({"create", P("p.skn"), P("a.txt"), P("b.ini")}).code, 0);
    fs::create_directory(P("out"));
    WriteFile(P("out/a.txt"), "old a");

    const Outcome keep = Tool({"extract", "-n", "-C", P("out"), P("p.skn")});

    // A file skipped because of -n is reported on standard error but does not count as a failure.
    EXPECT_EQ(keep.code, 0) << keep.err;
    EXPECT_EQ(keep.err, "skntool: " + P("out") + "/a.txt: exists; skipped\n");
    EXPECT_EQ(ReadFileText(P("out/a.txt")), "old a");
    EXPECT_EQ(ReadFileText(P("out/b.ini")), std::string("new b\0\0", 7));

    // Without -n the existing file is replaced, which shows that the package held "new a" all
    // along.
    const Outcome replace = Tool({"extract", "-C", P("out"), P("p.skn"), "a.txt"});
    EXPECT_EQ(replace.code, 0) << replace.err;
    EXPECT_EQ(ReadFileText(P("out/a.txt")), std::string("new a\0\0", 7));
}

TEST_F(SkntoolTest, ExtractOfASharedNameWarnsAndWritesTheFirst) {
    WritePackage("p.skn", skn::test::PackageBuilder()
                              .Add("a.txt", skn::test::Bytes("first"))
                              .Add("a.txt", skn::test::Bytes("second")));
    fs::create_directory(P("out"));

    const Outcome extract = Tool({"extract", "-C", P("out"), P("p.skn"), "a.txt"});

    EXPECT_EQ(extract.code, 0);
    // The number in brackets is the index of the entry that is written. The warning leaves the
    // exit code at 0, since the request was still met.
    EXPECT_EQ(extract.err, "skntool: " + P("p.skn") +
                               ": warning: 2 entries are named \"a.txt\"; the first one (1) is "
                               "written\n");
    EXPECT_EQ(ReadFileText(P("out/a.txt")), "first");
}

// Every entry can be reached: by index, and under a substitute name for bytes that have no
// character.
TEST_F(SkntoolTest, IndexesReachEveryEntry) {
    WritePackage("p.skn", skn::test::PackageBuilder()
                              .Add("a.txt", skn::test::Bytes("first"))
                              .Add("odd\x81\x20", skn::test::Bytes("odd"))
                              .Add("a.txt", skn::test::Bytes("second")));
    fs::create_directory(P("out"));

    // With -i the operands are indexes from 1. Index 3 reaches the second a.txt, which by name
    // stays hidden behind the first. The bytes 81 20 have no character, so each is written as a
    // percent sign and two hex digits.
    const Outcome extract = Tool({"extract", "-i", "-C", P("out"), P("p.skn"), "2", "3"});
    EXPECT_EQ(extract.code, 0) << extract.err;
    EXPECT_EQ(Listing(P("out")), (std::vector<std::string>{"a.txt", "odd%81%20"}));
    EXPECT_EQ(ReadFileText(P("out/a.txt")), "second");

    // The package has three entries, so 4 is the first index past the end.
    const Outcome outOfRange = Tool({"remove", "--index", P("p.skn"), "4"});
    EXPECT_EQ(outOfRange.code, 1);
    EXPECT_EQ(outOfRange.err, "skntool: " + P("p.skn") + ": there is no entry 4\n");

    // The indexes may be given in falling order. Entries 1 and 2 go, so the one left must be the
    // former entry 3, which its data proves, as its name alone could not.
    ASSERT_EQ(Tool({"remove", "-i", P("p.skn"), "2", "1"}).code, 0);
    skn::SkinPackage package;
    ASSERT_TRUE(skn::LoadPackage(P("p.skn"), package).ok());
    ASSERT_EQ(package.entries.size(), 1u);
    EXPECT_EQ(package.entries[0].data, skn::test::Bytes("second"));
}

TEST_F(SkntoolTest, ExtractWithSyncWritesAndReportsTheSame) {
    WritePackage("p.skn", skn::test::PackageBuilder()
                              .Add("a.txt", skn::test::Bytes("aa"))
                              .Add("../evil.txt", skn::test::Bytes("evil"))
                              .Add("b.ini", skn::test::Bytes("bee")));
    fs::create_directory(P("plain"));
    fs::create_directory(P("synced"));

    const Outcome plain = Tool({"extract", "-C", P("plain"), P("p.skn")});
    const Outcome synced = Tool({"extract", "-C", P("synced"), "--sync", P("p.skn")});

    // Both runs fail because of the refused entry between the two good ones. The messages can be
    // equal although the target folders differ only because a refusal names the package and the
    // entry, not the folder.
    EXPECT_EQ(synced.code, plain.code);
    EXPECT_EQ(synced.err, plain.err);
    EXPECT_EQ(Listing(P("synced")), (std::vector<std::string>{"a.txt", "b.ini"}));
    EXPECT_EQ(Listing(P("synced")), Listing(P("plain")));
    EXPECT_EQ(ReadFileText(P("synced/b.ini")), "bee");
}

TEST_F(SkntoolTest, ExtractIntoAMissingFolderFails) {
    Files({{"a.txt", "a"}});
    ASSERT_EQ(Tool({"create", P("p.skn"), P("a.txt")}).code, 0);

    // Extract does not create the folder given with -C. The message names that folder, not the
    // package, because that is where the fault lies.
    const Outcome extract = Tool({"extract", "-C", P("nowhere"), P("p.skn")});

    EXPECT_EQ(extract.code, 1);
    EXPECT_EQ(extract.err.rfind("skntool: " + P("nowhere") + ": ", 0), 0u) << extract.err;
}

TEST_F(SkntoolTest, SetIdThenInfo) {
    Files({{"a.txt", "abc"}});
    ASSERT_EQ(Tool({"create", P("p.skn"), P("a.txt")}).code, 0);

    ASSERT_EQ(Tool({"set-id", P("p.skn"), "我的皮肤 v2"}).code, 0);
    const Outcome info = Tool({"info", P("p.skn")});

    ASSERT_EQ(info.code, 0) << info.err;
    skn::SkinPackage package;
    skn::PackageLayout layout;
    ASSERT_TRUE(skn::LoadPackage(P("p.skn"), package, &layout).ok());
    // The ID is typed as UTF-8 but stored as GBK: four Chinese characters of 2 bytes each and the
    // 3 bytes of " v2" make the 11 bytes checked below. Info turns them back into UTF-8.
    EXPECT_EQ(package.id, "\xCE\xD2\xB5\xC4\xC6\xA4\xB7\xF4 v2");
    EXPECT_EQ(layout.idLength, 11);
    EXPECT_EQ(
        info.out,
        "ID: 我的皮肤 v2\nentries: 1\ndirectory size: " + std::to_string(layout.directorySize) +
            "\nfile size: " + std::to_string(fs::file_size(P("p.skn"))) + "\ndamaged entries: 0\n");
}

TEST_F(SkntoolTest, SetIdRefusesWhatThePackageCannotHold) {
    Files({{"a.txt", "abc"}});
    ASSERT_EQ(Tool({"create", P("p.skn"), P("a.txt")}).code, 0);
    const std::string before = ReadFileText(P("p.skn"));

    // The emoji has no GBK form, and 254 bytes is one more than an ID may have. The last check of
    // the test sets 253 bytes, so both sides of the limit are covered.
    const Outcome emoji = Tool({"set-id", P("p.skn"), "skin \xF0\x9F\x98\x80"});
    const Outcome tooLong = Tool({"set-id", P("p.skn"), std::string(254, 'x')});

    EXPECT_EQ(emoji.code, 1);
    EXPECT_EQ(emoji.err.rfind("skntool: " + P("p.skn") + ": ", 0), 0u) << emoji.err;
    EXPECT_EQ(tooLong.code, 1);
    EXPECT_EQ(ReadFileText(P("p.skn")), before);
    EXPECT_EQ(Tool({"set-id", P("p.skn"), std::string(253, 'x')}).code, 0);
}

TEST_F(SkntoolTest, VerifyAndInfoReportADamagedEntry) {
    WritePackage("p.skn", skn::test::PackageBuilder()
                              .Add("fine.ini", skn::test::Bytes("ok"))
                              .AddPacked("broken.b15", {0x78, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, 6));

    const Outcome verify = Tool({"verify", P("p.skn")});
    const Outcome info = Tool({"info", P("p.skn")});
    const Outcome extract = Tool({"extract", "-C", root_.string(), P("p.skn"), "broken.b15"});

    // The three commands treat the same damage differently: verify fails and names the entry, info
    // succeeds and lists it, and extract fails without leaving a file under the entry's name.
    EXPECT_EQ(verify.code, 1);
    EXPECT_NE(verify.err.find("skntool: " + P("p.skn") + ": entry 2 \"broken.b15\": "),
              std::string::npos)
        << verify.err;
    EXPECT_EQ(info.code, 0);
    EXPECT_NE(info.out.find("damaged entries: 1\n  2\tbroken.b15\t(zlib error "), std::string::npos)
        << info.out;
    EXPECT_EQ(extract.code, 1);
    EXPECT_FALSE(fs::exists(P("broken.b15")));
}

TEST_F(SkntoolTest, VerifyOfASoundPackageSucceeds) {
    Files({{"a.txt", "abc"}});
    ASSERT_EQ(Tool({"create", P("p.skn"), P("a.txt")}).code, 0);

    const Outcome verify = Tool({"verify", P("p.skn")});

    EXPECT_EQ(verify.code, 0) << verify.err;
    EXPECT_TRUE(verify.err.empty());
}

TEST_F(SkntoolTest, ALoadFailureNamesTheFile) {
    Files({{"junk.skn", "\x01"}});

    const Outcome list = Tool({"list", P("junk.skn")});
    const Outcome missing = Tool({"info", P("none.skn")});

    EXPECT_EQ(list.code, 1);
    EXPECT_EQ(list.err.rfind("skntool: " + P("junk.skn") + ": ", 0), 0u) << list.err;
    // The prefix "skntool: " has 9 characters, so the search starts just behind the colon that
    // follows the path. A second mention of the file anywhere later in the message would be found.
    EXPECT_EQ(list.err.find(P("junk.skn"), 10 + P("junk.skn").size()), std::string::npos)
        << "the file is named once: " << list.err;
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err.rfind("skntool: " + P("none.skn") + ": ", 0), 0u) << missing.err;
}

TEST_F(SkntoolTest, HelpAndVersion) {
    const Outcome help = Tool({"--help"});
    const Outcome version = Tool({"--version"});

    EXPECT_EQ(help.code, 0);
    // Each text has to follow "skntool " without a line break, so where the help wraps a long
    // usage matters here. An entry may stop before the end of the full usage.
    for (const char* command :
         {"list [-l] [--json] [--exclude PATTERN] PACKAGE [NAME...]", "info [--json] PACKAGE", "create [--force] [-T FILE] [-0]",
          "add [--replace] [-T FILE] [-0] PACKAGE [FILE...]", "remove [-i] [--exclude PATTERN] PACKAGE NAME...",
          "extract [-n] [-i] [-C DIR] [-p] [--sync] [--exclude PATTERN] PACKAGE", "set-id PACKAGE TEXT",
          "verify PACKAGE", "help [COMMAND]", "--help | --version"}) {
        EXPECT_NE(help.out.find(std::string("skntool ") + command), std::string::npos) << command;
    }
    // This name belongs to the command that the next test adds to a table of its own; the built-in
    // table must not know it.
    EXPECT_EQ(help.out.find("render"), std::string::npos);
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("skntool ") + skn::kVersion + "\n");
}

// Deriving from Options gives an added command the shared fields, such as operands and
// commandLine, next to its own flag.
struct ExtraOptions : skn::cli::Options {
    bool extra = false;
};

TEST_F(SkntoolTest, AnAddedCommandRunsAndShowsInHelp) {
    // The table is a separate object, so adding to it leaves the built-in commands as they are for
    // other tests. The added command keeps a reference to "seen", which therefore has to live as
    // long as the table is run.
    skn::cli::CommandTable table = skn::cli::BuiltinCommands();
    ExtraOptions seen;
    table.Add(skn::cli::Define<ExtraOptions>(
        {.name = "render",
         .options = {skn::cli::Flag('x', "extra", &ExtraOptions::extra, "an option of its own")},
         .operands = "PACKAGE NAME OUT.png",
         .leastOperands = 3,
         .mostOperands = 3,
         .summary = "draws a picture entry",
         .run = [&seen](const ExtraOptions& options, std::ostream&, std::ostream&) {
             seen = options;
             return skn::cli::kExitSuccess;
         }}));

    EXPECT_NE(Tool({"--help"}, table).out.find("skntool render [-x] PACKAGE NAME OUT.png"),
              std::string::npos);
    // The flag stands between the operands to show that options may come anywhere after the
    // command. None of these files exist, and the handler only records what it was given. Operands
    // come without the flag, while commandLine keeps all arguments after the command's name as
    // typed.
    EXPECT_EQ(Tool({"render", "p.skn", "--extra", "x.b15", "x.png"}, table).code, 0);
    EXPECT_EQ(seen.operands, (Args{"p.skn", "x.b15", "x.png"}));
    EXPECT_TRUE(seen.extra);
    EXPECT_EQ(seen.commandLine, (Args{"p.skn", "--extra", "x.b15", "x.png"}));
}

struct SelectionCase {
    const char* label;
    Args args;  // "PKG" stands for the package: a.txt, b.txt, skin.ini, sub.ini
    int code;
    std::string out;    // list's output, or the names left after remove
    std::string error;  // what standard error holds ("" for nothing)
};

// GoogleTest finds this overload through the type's namespace and prints the label when a case
// fails, instead of a dump of the row's bytes.
void PrintTo(const SelectionCase& row, std::ostream* out) { *out << row.label; }

class Selection : public SkntoolTest, public ::testing::WithParamInterface<SelectionCase> {};

// NAMEs and patterns select, --exclude passes over (by name or pattern, given again: any), and
// -q and -v may come before the command.
TEST_P(Selection, NamesPatternsExcludesAndLeadingOptions) {
    const SelectionCase& row = GetParam();
    Files({{"a.txt", "a"}, {"b.txt", "b"}, {"skin.ini", "s"}, {"sub.ini", "u"}});
    // Each row gets a new package, because the remove row changes it.
    ASSERT_EQ(Tool({"create", P("p.skn"), P("a.txt"), P("b.txt"), P("skin.ini"), P("sub.ini")})
                  .code,
              0);
    Args args = row.args;
    // The rows are built before any fixture exists, so they cannot contain the real path; it is
    // put in here.
    for (std::string& arg : args) {
        if (arg == "PKG") arg = P("p.skn");
    }
    const Outcome got = Tool(args);
    EXPECT_EQ(got.code, row.code) << got.err;
    // Reading front() needs at least one argument, which each row has. For remove the effect is
    // checked by listing the package afterwards; for other rows the command's own output is
    // compared.
    if (args.front() == "remove") {
        EXPECT_EQ(Tool({"list", P("p.skn")}).out, row.out);
    } else {
        EXPECT_EQ(got.out, row.out);
    }
    // An empty expectation is strict: standard error must hold nothing. Otherwise the text may
    // stand anywhere in it.
    if (row.error.empty()) {
        EXPECT_EQ(got.err, "");
    } else {
        EXPECT_NE(got.err.find(row.error), std::string::npos) << got.err;
    }
}

// Patterns select but do not order: "s*" before "*.txt" still lists a.txt first. One unknown name
// suppresses the whole listing, a.txt included. Excludes are applied to what was selected: in
// RemoveExcept "*.txt" picks a.txt and b.txt, b.txt is passed over, and only a.txt goes. The last
// two rows are usage errors and give 2, not 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Selection,
    ::testing::Values(
        SelectionCase{"ListAll", {"list", "PKG"}, 0, "a.txt\nb.txt\nskin.ini\nsub.ini\n", ""},
        SelectionCase{"ListPatternInPackageOrder", {"list", "PKG", "s*", "*.txt"}, 0,
                      "a.txt\nb.txt\nskin.ini\nsub.ini\n", ""},
        SelectionCase{"ListName", {"list", "PKG", "skin.ini"}, 0, "skin.ini\n", ""},
        SelectionCase{"ListUnknownName", {"list", "PKG", "a.txt", "none.txt"}, 1, "",
                      "no entry named \"none.txt\""},
        SelectionCase{"ListExclude", {"list", "--exclude", "*.ini", "PKG"}, 0, "a.txt\nb.txt\n",
                      ""},
        SelectionCase{"ListExcludeTwice",
                      {"list", "--exclude", "a.txt", "--exclude=s*", "PKG"}, 0, "b.txt\n", ""},
        SelectionCase{"ListExcludeWithin", {"list", "PKG", "*.ini", "--exclude", "sub*"}, 0,
                      "skin.ini\n", ""},
        SelectionCase{"RemoveExcept", {"remove", "--exclude", "b.txt", "PKG", "*.txt"}, 0,
                      "b.txt\nskin.ini\nsub.ini\n", ""},
        SelectionCase{"QuietBeforeTheCommand", {"-q", "verify", "PKG"}, 0, "", ""},
        SelectionCase{"VerboseBeforeTheCommand", {"--verbose", "list", "PKG", "a.txt"}, 0,
                      "a.txt\n", ""},
        SelectionCase{"FlagsBeforeTheCommandAlone", {"-qv"}, 2, "", "no command given"},
        SelectionCase{"UnknownFlagBeforeTheCommand", {"-x", "verify", "PKG"}, 2, "",
                      "unknown command"}),
    [](const auto& info) { return std::string(info.param.label); });

struct UsageCase {
    const char* label;
    Args args;
};

class WrongUsage : public SkntoolTest, public ::testing::WithParamInterface<UsageCase> {};

// No package is created for these rows, so the result rests on the command line alone. Standard
// output must stay empty, so that a script reading it never takes a usage text for data.
TEST_P(WrongUsage, ExitsTwoWithTheUsageAndAPointerToHelp) {
    const Outcome outcome = Tool(GetParam().args);

    EXPECT_EQ(outcome.code, 2);
    EXPECT_TRUE(outcome.out.empty());
    EXPECT_EQ(outcome.err.rfind("skntool: ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find("\nusage: skntool "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("--help\" for more.\n"), std::string::npos) << outcome.err;
}

// A flag does not count as an operand, so create with only --force still lacks its package. The
// names made from the labels must be unique and hold only letters, digits and underscores, as
// GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongUsage,
    ::testing::Values(UsageCase{"NoCommand", {}}, UsageCase{"UnknownCommand", {"pack", "p.skn"}},
                      UsageCase{"ListWithoutPackage", {"list"}},
                      UsageCase{"ListUnknownOption", {"list", "-x", "p.skn"}},
                      UsageCase{"InfoTwoPackages", {"info", "a.skn", "b.skn"}},
                      UsageCase{"InfoLongOption", {"info", "-l", "p.skn"}},
                      UsageCase{"CreateWithoutPackage", {"create", "--force"}},
                      UsageCase{"AddWithoutFile", {"add", "p.skn"}},
                      UsageCase{"RemoveWithoutName", {"remove", "p.skn"}},
                      UsageCase{"ExtractDirMissing", {"extract", "-C"}},
                      UsageCase{"SetIdWithoutText", {"set-id", "p.skn"}},
                      UsageCase{"SetIdTwoTexts", {"set-id", "p.skn", "a", "b"}},
                      UsageCase{"VerifyNothing", {"verify"}},
                      UsageCase{"VersionWithArgument", {"--version", "now"}}),
    [](const auto& info) { return std::string(info.param.label); });

// A misused command that is known gets its own usage and a pointer to its own help; an unknown one
// gets the list of commands and the general help.
TEST_F(SkntoolTest, UsageNamesOnlyTheMisusedCommandAndEveryOneOtherwise) {
    const std::string misused = Tool({"list"}).err;
    EXPECT_EQ(misused,
              "skntool: list needs PACKAGE\n"
              "usage: skntool list [-l] [--json] [--exclude PATTERN] PACKAGE [NAME...]\n"
              "Try \"skntool list --help\" for more.\n");
    const std::string unknown = Tool({"pack"}).err;
    EXPECT_NE(unknown.find(" list info create add remove extract set-id verify check"),
              std::string::npos)
        << unknown;
    EXPECT_NE(unknown.find("Try \"skntool --help\" for more.\n"), std::string::npos) << unknown;
    for (const std::string& text :
         {misused, unknown, Tool({"--help"}).out, Tool({"extract", "--help"}).out}) {
        std::istringstream lines(text);
        // The limit of 80 is counted in bytes per line, so a longer option list or summary has to
        // be wrapped to pass.
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    }
}

}  // namespace

namespace {

// The commands that rewrite a package, each with arguments after the package.
struct ChangingCase {
    // The label is also the command that Command() runs, so it has to be the exact name of a
    // built-in command.
    const char* label;
    Args after;  // "@x" stands for the path of x in the test's folder
};

void PrintTo(const ChangingCase& c, std::ostream* os) { *os << c.label; }

class GuardedPackage : public SkntoolTest, public ::testing::WithParamInterface<ChangingCase> {
  protected:
    // Puts together command, package and further arguments. An argument that starts with "@" loses
    // that sign and becomes a path in the test's folder; the others, such as an ID or an entry
    // name, pass unchanged.
    Args Command() const {
        Args args = {GetParam().label, P("p.skn")};
        for (const std::string& arg : GetParam().after) {
            args.push_back(arg.starts_with("@") ? P(arg.substr(1)) : arg);
        }
        return args;
    }
    void SetUp() override {
        Files({{"a.txt", "a"}, {"b.txt", "b"}});
        ASSERT_EQ(Tool({"create", P("p.skn"), P("a.txt")}).code, 0);
    }
};

TEST_P(GuardedPackage, RefusesAPackageWithFurtherHardLinks) {
    // Changing a package puts a new file in its place, so a second name for the old file would
    // keep the old content. That is why the tool refuses as soon as the link count is above 1.
    fs::create_hard_link(P("p.skn"), P("link.skn"));
    const std::string before = ReadFileText(P("p.skn"));

    const Outcome changed = Tool(Command());

    EXPECT_EQ(changed.code, 1);
    EXPECT_EQ(changed.err, "skntool: " + P("p.skn") +
                               ": it has 2 hard links, and replacing it would leave the others "
                               "with the old content; save it under another name\n");
    EXPECT_EQ(ReadFileText(P("p.skn")), before);
    // The content alone would not show a replacement by an equal file; a link count of 2 shows
    // that both names still lead to the same file.
    EXPECT_EQ(fs::hard_link_count(P("p.skn")), 2u);
}

// The folder is open to all and only the file is read-only, so replacing the file by a new one
// would be possible and the refusal has to come from a check of the file itself. The command runs
// without privileges because root is not bound by the mode bits.
TEST_P(GuardedPackage, RefusesAPackageTheUserMayNotWrite) {
    ::chmod(root_.c_str(), 0777);
    ::chmod(P("p.skn").c_str(), 0444);
    const std::string before = ReadFileText(P("p.skn"));

    // The callback compares the outcome itself and passes on just a number, 0 for a match, which
    // is checked outside.
    const int code = skn::test::AsUnprivileged([&] {
        const Outcome changed = Tool(Command());
        const std::string expected =
            "skntool: " + P("p.skn") + ": you may not write it: Permission denied\n";
        return changed.code == 1 && changed.err == expected ? 0 : 1;
    });

    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFileText(P("p.skn")), before);
}

INSTANTIATE_TEST_SUITE_P(Commands, GuardedPackage,
                         ::testing::Values(ChangingCase{"add", {"@b.txt"}},
                                           ChangingCase{"set-id", {"new ID"}},
                                           ChangingCase{"remove", {"a.txt"}}),
                         [](const auto& info) {
                             // GoogleTest does not accept a hyphen in a test name, so "set-id"
                             // becomes "setid" here while the label keeps the command's real name.
                             std::string name = info.param.label;
                             std::erase(name, '-');
                             return name;
                         });

TEST_F(SkntoolTest, ExtractNoClobberKeepsEveryLinkAndReplaceReplacesTheLinkItself) {
    Files({{"a.txt", "a"}, {"b.txt", "b"}, {"outside.txt", "outside"}});
    ASSERT_EQ(Tool({"create", P("p.skn"), P("a.txt"), P("b.txt")}).code, 0);
    fs::create_directory(P("out"));
    fs::create_directory(P("folder"));
    // One link leads to a folder and the other to nothing. A check that follows links would take
    // the second for a free name and write through it, creating "nothing".
    fs::create_symlink(P("folder"), P("out/a.txt"));
    fs::create_symlink(P("nothing"), P("out/b.txt"));

    // With -n a link counts as existing whatever it leads to, so both names are skipped and both
    // targets stay untouched.
    const Outcome keep = Tool({"extract", "-n", "-C", P("out"), P("p.skn")});

    EXPECT_EQ(keep.code, 0) << keep.err;
    EXPECT_EQ(keep.err, "skntool: " + P("out") + "/a.txt: exists; skipped\n" +
                            "skntool: " + P("out") + "/b.txt: exists; skipped\n");
    EXPECT_TRUE(fs::is_symlink(P("out/a.txt")));
    EXPECT_TRUE(fs::is_symlink(P("out/b.txt")));
    EXPECT_FALSE(fs::exists(P("nothing")));
    EXPECT_TRUE(fs::is_empty(P("folder")));

    // Without -n the link itself gives way to a regular file. The folder stays empty and "nothing"
    // still does not exist, so no data went through either link.
    const Outcome replace = Tool({"extract", "-C", P("out"), P("p.skn")});

    EXPECT_EQ(replace.code, 0) << replace.err;
    EXPECT_FALSE(fs::is_symlink(P("out/a.txt")));
    EXPECT_EQ(ReadFileText(P("out/b.txt")), std::string("b\0\0", 3));
    EXPECT_FALSE(fs::exists(P("nothing")));
    EXPECT_TRUE(fs::is_empty(P("folder")));
}

TEST_F(SkntoolTest, ExtractNeverWritesOverThePackageItself) {
    Files({{"p.skn", "placeholder"}, {"a.txt", "a"}});
    fs::create_directory(P("sub"));
    WriteFile(P("sub/p.skn"), "entry data");
    // Packs an entry that has the package's own file name. The sources are deleted below, so a.txt
    // can only be back afterwards if extract wrote it.
    ASSERT_EQ(Tool({"create", "--force", P("p.skn"), P("sub/p.skn"), P("a.txt")}).code, 0);
    const std::string package = ReadFileText(P("p.skn"));
    fs::remove_all(P("sub"));
    fs::remove(P("a.txt"));

    // The target is the folder that holds the package, so the entry p.skn would land on the file
    // being read. It alone is refused, and a.txt after it is still written, with exit code 1 for
    // the whole run.
    const Outcome extract = Tool({"extract", "-C", P(""), P("p.skn")});

    EXPECT_EQ(extract.code, 1);
    EXPECT_EQ(extract.err, "skntool: " + P("p.skn") +
                               ": it is the package being read; it is not written over\n");
    EXPECT_EQ(ReadFileText(P("p.skn")), package);
    EXPECT_EQ(ReadFileText(P("a.txt")), std::string("a\0\0", 3));
}

TEST_F(SkntoolTest, AFileThatIsNoPackageIsCalledSo) {
    // The content is the 8-byte PNG signature and 200 letters, 208 bytes in all. The expected
    // message ends before the size that the tool computes from these bytes, so the test does not
    // depend on that number.
    Files({{"picture.png", std::string("\x89PNG\r\n\x1a\n") + std::string(200, 'A')}});

    const Outcome list = Tool({"list", P("picture.png")});

    EXPECT_EQ(list.code, 1);
    EXPECT_EQ(list.err.rfind("skntool: " + P("picture.png") +
                                 ": not a skin package: the file is "
                                 "too short for a directory of",
                             0),
              0u)
        << list.err;
}

}  // namespace

namespace {

// Names that could steer a terminal reach every message escaped, as list writes them.
struct EscapeCase {
    const char* label;
    Args args;  // "@x" stands for the path of x in the test's folder
    const char* fragment;
    // Most of the rows are refusals with code 1; the row with the unknown option sets 2, as a
    // usage error.
    int code = 1;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.label; }

class EscapedMessages : public SkntoolTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapedMessages, HoldNoControlCharacter) {
    // The two entries bring escape and bell characters into messages by different ways: one
    // through a refused file name, the other through a damaged stream.
    WritePackage("p.skn", skn::test::PackageBuilder()
                              .Add("\x1b]0;title\x07.txt", skn::test::Bytes("evil"))
                              .AddPacked("bad\x1b[2J.txt", {0x78, 0x01, 0xFF, 0xFF}, 6));
    fs::create_directory(P("out"));
    Args args;
    for (const std::string& arg : GetParam().args) {
        args.push_back(arg.starts_with("@") ? P(arg.substr(1)) : arg);
    }

    const Outcome outcome = Tool(args);

    EXPECT_EQ(outcome.code, GetParam().code);
    for (const char c : outcome.err) {
        // Where char is signed, the bytes of UTF-8 text are negative and would fail the comparison
        // with 0x20; the cast keeps them valid. The line feed is the one control character
        // allowed, as it ends the tool's own lines.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte != 0x7F)) << outcome.err;
    }
    EXPECT_NE(outcome.err.find(GetParam().fragment), std::string::npos) << outcome.err;
}

// The typed name shows that text from the command line is escaped just like names from a package.
// For the unknown option only the first character after the hyphen is reported, so the rest of the
// sequence does not appear in the fragment.
INSTANTIATE_TEST_SUITE_P(
    Commands, EscapedMessages,
    ::testing::Values(
        EscapeCase{"ExtractRefusal",
                   {"extract", "-C", "@out", "@p.skn"},
                   "entry \"\\x1b]0;title\\x07.txt\": refused as a file name"},
        EscapeCase{"Verify", {"verify", "@p.skn"}, "entry 2 \"bad\\x1b[2J.txt\": its stream"},
        EscapeCase{"TypedName", {"remove", "@p.skn", "\x1b[31mnone"}, "\"\\x1b[31mnone\""},
        EscapeCase{
            "UnknownOption", {"list", "-\x1b[2J", "@p.skn"}, "unknown option \"-\\x1b\"", 2}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace

namespace {

TEST_F(SkntoolTest, AddTakesOnlyNamesRenameTakesAndOnlyFilesReadWhole) {
    Files({{"tab\tname.txt", "x"}, {"good.txt", "g"}});
    ASSERT_EQ(Tool({"create", P("p.skn")}).code, 0);
    const std::string before = ReadFileText(P("p.skn"));

    // The good file stands first and must still not be added. The refused name could be stored by
    // a package built in memory, so this is a rule of add and not a limit of the format.
    const Outcome named = Tool({"add", P("p.skn"), P("good.txt"), P("tab\tname.txt")});
    // On Linux this file reports a size of 0 but gives text when read. Trusting the size would
    // store an empty entry without any error, so add has to notice the extra bytes and refuse.
    const Outcome proc = Tool({"add", P("p.skn"), "/proc/self/status"});

    EXPECT_EQ(named.code, 1);
    EXPECT_EQ(named.err, "skntool: " + root_.string() +
                             "/tab\\tname.txt: \"tab\\tname.txt\": a name cannot hold a control "
                             "character\n");
    EXPECT_EQ(proc.code, 1);
    EXPECT_EQ(proc.err,
              "skntool: /proc/self/status: cannot be read whole: it holds more than the 0 bytes "
              "its size says\n");
    EXPECT_EQ(ReadFileText(P("p.skn")), before);
}

}  // namespace
