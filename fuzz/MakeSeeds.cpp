// Writes the seed corpus: packages, pictures and extraction inputs made the way the tests make
// them. Run as: fuzz_make_seeds <corpus folder>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "tests/support/PackageBuilder.h"
#include "tests/support/PictureBytes.h"

using skn::ByteBuffer;
using skn::test::Bytes;
using skn::test::PackageBuilder;
namespace fs = std::filesystem;

namespace {

// Creates the folder on first use and leaves an existing one alone. A file that cannot be written
// is reported on stderr and the run goes on, without changing main's exit code.
void Write(const fs::path& folder, const std::string& name, const ByteBuffer& bytes) {
    fs::create_directories(folder);
    if (!skn::test::WriteFile((folder / name).string(), bytes)) {
        std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
    }
}

// The standard fixes the output of mt19937 for a given seed, so every run makes the same bytes on
// every platform. Each byte is the low eight bits of one draw.
ByteBuffer Noise(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    ByteBuffer bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Low byte first: 0x7FFF becomes FF 7F.
ByteBuffer Word(std::uint16_t v) { return {std::uint8_t(v & 0xFF), std::uint8_t(v >> 8)}; }

// A braced part is a list of byte values, so {31, 0} adds the two bytes 31 and 0, not 31 zeros.
ByteBuffer Cat(std::initializer_list<ByteBuffer> parts) {
    ByteBuffer out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

void Packages(const fs::path& folder) {
    Write(folder, "empty", PackageBuilder().Build());
    Write(folder, "empty-id", PackageBuilder().Id("").Build());
    Write(folder, "id-41", PackageBuilder().Id(std::string(41, 'x')).Build());
    Write(folder, "one", PackageBuilder().Add("a.txt", Bytes("abc")).Build());
    Write(folder, "empty-entry", PackageBuilder().Add("empty.ini", {}).Build());
    Write(folder, "noise", PackageBuilder().Add("noise.b15", Noise(2048, 1)).Build());
    PackageBuilder many;
    for (int i = 0; i < 24; ++i) many.Add("entry" + std::to_string(i) + ".ini", Bytes("[x]\r\n"));
    Write(folder, "many", many.Build());
    // Each call returns a fresh builder, so the variants below start from the same two entries and
    // no setting carries over from one to the next.
    const auto two = [] {
        return PackageBuilder().Add("a", Bytes("first")).Add("bcde", Bytes("second entry"));
    };
    Write(folder, "reversed", two().Reversed().Build());
    Write(folder, "unaligned", two().Unaligned().Build());
    Write(folder, "data-first", two().DataBeforeNames().Build());
    Write(folder, "odd-dirsize", two().DirectorySize(12345).HeaderFiller(1, 2, 3).Build());
    // The name's literal is split because a hex escape takes in every hex digit after it: joined,
    // the A of "A.ini" would become part of \xA0.
    Write(folder, "double-byte-name",
          PackageBuilder()
              .Add("\x82\xA0"
                   "A.ini",
                   Bytes("k=v"))
              .Build());
    // 78 01 is a valid zlib header, but the low three bits of the FF after it announce a final
    // block of the reserved type 3, so inflating fails at once.
    Write(folder, "damaged",
          PackageBuilder().AddPacked("bad.txt", {0x78, 0x01, 0xFF, 0xFF, 0x00}, 10).Build());
    // Here the stream comes from four bytes of text, while the number beside it is 0x7FFFFFFF, the
    // largest signed 32-bit value.
    Write(folder, "big-size",
          PackageBuilder()
              .AddPacked("z", skn::test::PackLikeInsertion(Bytes("tiny")), 0x7FFFFFFF)
              .Build());
}

// Each seed starts with a selector, 0 for B15 and 1 for TGF, then width and height as words. B15
// has two more words before its pixels. A TGF run is a level byte and a count byte, then one word
// for each pixel, except at level 31, the transparent one, which has no words.
void Pictures(const fs::path& folder) {
    const ByteBuffer b15 = {0};
    const ByteBuffer tgf = {1};
    Write(folder, "b15-empty", Cat({b15, Word(0), Word(5), Word(0), Word(0)}));
    Write(folder, "b15-1x1", Cat({b15, Word(1), Word(1), Word(0), Word(0), Word(0x7FFF)}));
    // Seven words follow the four of the header, one more than the 3 x 2 = 6 pixels need.
    Write(folder, "b15-3x2",
          Cat({b15, Word(3), Word(2), Word(1), Word(2), Word(0x001F), Word(0x03E0), Word(0x7C00),
               Word(0x0421), Word(0x4210), Word(0xFFFF), Word(0)}));
    // 4 x 2: opaque, partly transparent, transparent and count-0 runs, then a row that spills.
    Write(folder, "tgf-runs",
          Cat({tgf,
               Word(4),
               Word(2),
               {0, 1},
               Word(0x7FFF),
               {16, 2},
               Word(0x3DEF),
               Word(0x0000),
               {31, 0},
               {31, 1},
               {30, 5},
               Word(0x0421),
               Word(0),
               Word(0x0421),
               Word(0),
               Word(0x0001),
               {31, 3}}));
    Write(folder, "tgf-1x1", Cat({tgf, Word(1), Word(1), {0, 1}, Word(0x1234)}));
}

// Selector 0: a TGF entry, 1: a B15 entry, 2: an image; 4 added asks for dithering.
void Encoding(const fs::path& folder) {
    // The runs of the first row add up to 1 + 2 + 0 + 1 = 4 pixels and the level 30 run fills the
    // second with exactly 4, so nothing spills here, unlike in the picture seed of the same name.
    Write(folder, "tgf-runs",
          Cat({{0},
               Word(4),
               Word(2),
               {0, 1},
               Word(0x7FFF),
               {16, 2},
               Word(0x3DEF),
               Word(0x0000),
               {31, 0},
               {31, 1},
               {30, 4},
               Word(0x0421),
               Word(0),
               Word(0x0421),
               Word(0x0001)}));
    // Selector 4 is a TGF entry with dithering. The first run has three pixels for a row of two,
    // one too many; the second row fits with 1 + 1.
    Write(folder, "tgf-surplus",
          Cat({{4},
               Word(2),
               Word(2),
               {0, 3},
               Word(0),
               Word(0),
               Word(0x7FFF),
               {31, 1},
               {0, 1},
               Word(0x001F)}));
    // Two words lie between the size and the pixels, as in the B15 picture seeds, but here exactly
    // six pixels follow.
    Write(folder, "b15-3x2",
          Cat({{1},
               Word(3),
               Word(2),
               Word(0xA5A5),
               Word(0x5A5A),
               Word(0x001F),
               Word(0x03E0),
               Word(0x7C00),
               Word(0x0421),
               Word(0x4210),
               Word(0xFFFF)}));
    Write(folder, "b15-empty", Cat({{1}, Word(0), Word(7)}));
    // At four bytes a pixel, 15 x 9 needs exactly the 540 bytes of noise given.
    Write(folder, "image-noise", Cat({{2, 15, 9, 0xF0, 0xF0, 0xF0}, Noise(540, 7)}));
    // Selector 6 is an image (2) with dithering (4). Its 200 bytes fall short of the 480 that 40 x
    // 3 pixels would take.
    Write(folder, "image-dithered", Cat({{6, 40, 3, 0, 0, 0}, Noise(200, 8)}));
}

// A flags byte (1: write the file), the name's length, the name, then the data.
void Extraction(const fs::path& folder) {
    // The flags byte is 1 in each seed, so each asks for the file to be written. The name's length
    // has one byte, which limits names to 255 bytes.
    const auto input = [](const std::string& name, const std::string& data) {
        return Cat({{1, std::uint8_t(name.size())}, Bytes(name), Bytes(data)});
    };
    Write(folder, "plain", input("skin.ini", "[Skin]\r\n"));
    Write(folder, "dotdot", input("..", "x"));
    Write(folder, "escape", input("../x", "x"));
    Write(folder, "absolute", input("/etc/x", "x"));
    // Windows reserves NUL as a device name even with an extension.
    Write(folder, "device", input("nul.txt", "x"));
    // A backslash separates folders on Windows but is an ordinary name character on POSIX systems.
    Write(folder, "backslash", input("a\\b", "x"));
    // Split because b is a hex digit too and would join the escape.
    Write(folder, "control",
          input("a\x01"
                "b",
                "x"));
}

// Packages that give the checker something to find: references in every form, clashing
// names, and pictures sound, empty, overflowing and refused.
void Checks(const fs::path& folder) {
    using skn::test::B15;
    using skn::test::Tgf;
    // One transparent pixel and one at level 16 fill the width of 2. The next two packages share
    // this picture.
    const ByteBuffer tgf = Tgf(2, 1).Transparent(1).Run(16, {0x3DEF}).bytes();
    // The three references are bare, in double quotes and in single quotes, and each names an
    // entry that exists.
    Write(folder, "clean",
          PackageBuilder()
              .Add("skin.ini", Bytes("[Skin]\r\nBack=back.b15\r\nLogo = \"logo.tgf\"\r\n"
                                     "Help='readme.txt'\r\n"))
              .Add("back.b15", B15(2, 1, {0x001F, 0x03E0}))
              .Add("logo.tgf", tgf)
              .Add("readme.txt", Bytes("Blue"))
              .Build());
    // bg2.b15 and far.png have no entry, LOGO.TGF matches logo.tgf only when case is ignored, one
    // value holds a second "=", one line starts with a semicolon, and no line names spare.tgf.
    Write(folder, "references",
          PackageBuilder()
              .Add("skin.ini", Bytes("a=bg2.b15\nb=LOGO.TGF\nc=far.png\nd=x=y.bmp\n;e=note.txt\n"))
              .Add("bg.b15", B15(1, 1, {0}))
              .Add("logo.tgf", tgf)
              .Add("spare.tgf", tgf)
              .Build());
    // Two names are identical and a third differs only in case. The last two are not valid UTF-8,
    // and the lines inside those entries repeat the same raw bytes.
    Write(folder, "names",
          PackageBuilder()
              .Add("a.txt", Bytes("1"))
              .Add("a.txt", Bytes("2"))
              .Add("A.TXT", Bytes("3"))
              .Add("\xFF\xFF.ini", Bytes("k=\xFF\xFF.ini\n"))
              .Add("\xC4\xE3.ini", Bytes("k=\xC4\xE3.ini\x81\n"))
              .Build());
    // e.b15 has no width and e.tgf no height; s.b15 holds one pixel of its four; o.tgf puts three
    // pixels in a row of two; r.tgf has a run at level 40, above the transparent 31.
    Write(folder, "pictures",
          PackageBuilder()
              .Add("all.ini", Bytes("1=e.b15\n2=e.tgf\n3=s.b15\n4=o.tgf\n5=r.tgf\n6=c.tgf\n"))
              .Add("e.b15", B15(0, 3, {}))
              .Add("e.tgf", Tgf(4, 0).bytes())
              .Add("s.b15", B15(2, 2, {1}))
              .Add("o.tgf", Tgf(2, 2).Run(0, {0x001F, 0x001F, 0x03E0}).Run(0, {0, 0}).bytes())
              .Add("r.tgf", Tgf(1, 2).Run(0, {0x7FFF}).Run(40, {0}).bytes())
              .Add("c.tgf", Tgf(1, 1).Run(30, {0x0002}).bytes())
              .Build());
    // The reference finds its entry, but the entry's stream cannot be unpacked.
    Write(folder, "damaged",
          PackageBuilder()
              .Add("skin.ini", Bytes("p=bad.tgf\n"))
              .AddPacked("bad.tgf", {0x78, 0x01, 0xFF, 0xFF, 0x00}, 10)
              .Build());
}

// Operation sequences for the document: selector bytes (0 insert, 1 delete, 2 rename, 3 raw
// rename, 4 replace, 5 set data, 6 set ID, 7/8 undo or redo, 9 group) with their arguments.
void Documents(const fs::path& folder) {
    // insert "a1.ini" holding "k=v", then rename it, undo, redo.
    const ByteBuffer insert = {0, 1, 0, 9, 0, 3, 'k', '=', 'v'};
    Write(folder, "insert", insert);
    Write(folder, "insert-rename-undo-redo", Cat({insert, {2, 0, 2, 1, 2, 3, 1}, {7, 0}, {8, 1}}));
    // The two 9s enclose the delete and the ID change, so the undo comes right after a group of
    // two different operations.
    Write(folder, "group-delete-undo",
          Cat({insert, insert, {9}, {1, 2, 0, 1}, {6, 3, 'I', 'D', '!'}, {9}, {7, 0}}));
    // The third byte of each replace or set data operation counts the data bytes after it: 4 for
    // "data", 2 for two zeros, 1 for "x".
    Write(folder, "replace-set-data",
          Cat({insert, {4, 0, 4, 'd', 'a', 't', 'a'}, {5, 0, 2, 0, 0}, {5, 0, 1, 'x'}, {7, 0}}));
    // The first raw name holds a slash and a control character after its two high bytes; the
    // second keeps just the high bytes.
    Write(folder, "raw-rename",
          Cat({insert, {3, 0, 4, 0xC4, 0xE3, '/', 0x01}, {3, 0, 2, 0xC4, 0xE3}}));
}

// For the text write-back: a line number, a length, that many bytes of the new line, then the
// entry's data.
void Texts(const fs::path& folder) {
    const auto input = [](std::uint8_t line, const std::string& text, const ByteBuffer& data) {
        return Cat({{line, std::uint8_t(text.size())}, Bytes(text), data});
    };
    // Line numbers count from 0, so 1 replaces the Back line. The data ends in two zero bytes
    // after a last line without a break.
    Write(folder, "crlf",
          input(1, "Back=new.b15", Cat({Bytes("[Skin]\r\nBack=a.b15\r\nX=1"), {0, 0}})));
    // Has all three kinds of break, LF, CRLF and CR, and empties the first line, whose own break
    // must stay.
    Write(folder, "mixed-breaks", input(0, "", Bytes("a\nb\r\nc\rd")));
    Write(folder, "utf8", input(2, "z", Bytes("\xE4\xBD\xA0\n\xE5\xA5\xBD\nend\n")));
    // The replaced line is the lone byte 0x81, which is not valid UTF-8, and zero bytes surround
    // the x at the end.
    Write(folder, "code-page", input(1, "=", Cat({Bytes("\xC4\xE3\r\n\x81\r\n"), {0, 'x', 0}})));
    Write(folder, "empty", input(0, "text", {}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const fs::path corpus(argv[1]);
    Packages(corpus / "load");
    // The round trip target reads its whole input as a package, with no selector in front, so the
    // package seeds serve it unchanged.
    Packages(corpus / "roundtrip");
    Pictures(corpus / "pictures");
    Extraction(corpus / "extract");
    Checks(corpus / "check");
    Encoding(corpus / "encode");
    Documents(corpus / "document");
    Texts(corpus / "textedit");
    return 0;
}
