/*
 * Pins down the package format byte by byte, together with the code page rules for the texts
 * stored in it. Packages are built in memory and saved, and numbers are then picked out of the
 * bytes at fixed offsets and compared with the directory that SavedLayout reports. Further tests
 * cover the field reader and writer, the conversion between stored bytes and UTF-8 in both
 * directions, and the name comparison used for looking up entries.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "core/CodePage.h"
#include "core/Compression.h"
#include "core/Fields.h"
#include "core/PackageIo.h"
#include "tests/support/PackageBuilder.h"

namespace skn {
namespace {

using test::Bytes;

// Reads four bytes, lowest first, so 4C 00 00 00 gives 76. Indexing is unchecked, which is why
// tests assert the total size before they call this. The top byte is widened to unsigned before
// the shift, because a byte of 0x80 or more shifted by 24 would not fit an int.
std::uint32_t Le32(const ByteBuffer& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns one.
ByteBuffer Serialize(const SkinPackage& package) {
    Result<ByteBuffer> bytes = SerializePackage(package);
    EXPECT_TRUE(bytes.ok()) << bytes.status().message();
    return bytes.value();
}

// The directory that saving says it writes, which the bytes must hold.
std::vector<DirectoryRecord> SavedDirectory(const SkinPackage& package) {
    // A failed layout gives an empty directory, so the callers' ASSERT on its size stops them
    // before they index into it.
    Result<PackageLayout> layout = SavedLayout(package);
    EXPECT_TRUE(layout.ok()) << layout.status().message();
    return layout.ok() ? layout.value().directory : std::vector<DirectoryRecord>{};
}

// Fills in the name, the declared size and the packed stream but not the unpacked data. The size
// and the stream need not agree, so a test can use filler bytes as a stream when only the layout
// matters.
SkinEntry MakeEntry(const std::string& name, std::int32_t size, ByteBuffer packed) {
    SkinEntry e;
    e.name = name;
    e.size = size;
    e.packedData = std::move(packed);
    return e;
}

void Append(SkinPackage& package, SkinEntry e) { package.entries.push_back(std::move(e)); }

TEST(PackageBytes, EmptyPackageWithDefaultIdTakes52Bytes) {
    SkinPackage package;
    ResetPackage(package);
    const ByteBuffer bytes = Serialize(package);
    // The header is 1 length byte, 40 ID characters, 3 zero bytes, a 4-byte entry count and a
    // 4-byte directory size: 1 + 40 + 3 + 4 + 4 = 52. The length byte holds the ID length plus 2,
    // here 42 or 0x2A.
    ASSERT_EQ(bytes.size(), 52u);
    EXPECT_EQ(bytes[0], 0x2A);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 41), kDefaultPackageId);
    for (std::size_t i = 41; i < 52; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(PackageBytes, EmptyPackageWith41CharacterIdPadsTheDirectory) {
    SkinPackage package;
    ResetPackage(package);
    package.id = std::string(kDefaultPackageId) + "x";
    const ByteBuffer bytes = Serialize(package);
    // One more character moves the count to 45 and the directory to 53, which is no multiple of
    // four. Three zero bytes fill the file up to 56, and the directory size counts them although
    // there are no entries.
    ASSERT_EQ(bytes.size(), 56u);
    EXPECT_EQ(bytes[0], 43);
    EXPECT_EQ(Le32(bytes, 45), 0u);  // entry count
    EXPECT_EQ(Le32(bytes, 49), 3u);  // directory size: three zero bytes from 53
    for (std::size_t i = 53; i < 56; ++i) EXPECT_EQ(bytes[i], 0);
}

TEST(PackageBytes, EmptyIdIsTheSingleByteTwo) {
    SkinPackage package;
    ResetPackage(package);
    package.id.clear();
    const ByteBuffer bytes = Serialize(package);
    // With no ID characters the header shrinks to 1 + 3 + 4 + 4 = 12 bytes. The length byte is
    // still 2, the lowest value that loading accepts.
    EXPECT_EQ(bytes, (ByteBuffer{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    SkinPackage loaded;
    PackageLayout layout;
    ASSERT_TRUE(LoadPackageFromBytes(bytes, "empty-id.skn", loaded, 1 << 20, &layout).ok());
    EXPECT_EQ(loaded.id, "");
    EXPECT_EQ(layout.idLength, 0);
}

TEST(PackageBytes, OneEntryTakes92Bytes) {
    SkinPackage package;
    ResetPackage(package);
    ByteBuffer packed = Bytes(std::string("abc\0\0", 5));
    ASSERT_EQ(PackBuffer(packed), 0);
    // Changes the stream after packing. The saved bytes are compared with this changed buffer
    // further down, so saving has to copy a packed stream as it stands and may not pack the
    // content again.
    packed[1] = 0x01;
    ASSERT_EQ(packed.size(), 13u);
    Append(package, MakeEntry("a.txt", 5, packed));

    const ByteBuffer bytes = Serialize(package);
    ASSERT_EQ(bytes.size(), 92u);
    EXPECT_EQ(bytes[0], 42);
    EXPECT_EQ(Le32(bytes, 44), 1u);
    // The directory size covers one 16-byte record plus the names: a length byte, "a.txt" and a
    // zero make 7 bytes, padded to 8, so 16 + 8 = 24.
    EXPECT_EQ(Le32(bytes, 48), 24u);
    // Name offsets count from the start of the directory and data offsets from the start of the
    // file. Offset 16 therefore means byte 52 + 16 = 68, while the data offset of 76 is used as it
    // is.
    EXPECT_EQ(Le32(bytes, 52), 16u);
    EXPECT_EQ(Le32(bytes, 56), 5u);
    EXPECT_EQ(Le32(bytes, 60), 13u);
    EXPECT_EQ(Le32(bytes, 64), 76u);
    EXPECT_EQ(ByteBuffer(bytes.begin() + 68, bytes.begin() + 76),
              (ByteBuffer{5, 'a', '.', 't', 'x', 't', 0, 0}));
    EXPECT_EQ(ByteBuffer(bytes.begin() + 76, bytes.begin() + 89), packed);
    EXPECT_EQ(ByteBuffer(bytes.begin() + 89, bytes.end()), (ByteBuffer{0, 0, 0}));
    const std::vector<DirectoryRecord> directory = SavedDirectory(package);
    ASSERT_EQ(directory.size(), 1u);
    EXPECT_EQ(directory[0].nameOffset, 16);
    EXPECT_EQ(directory[0].dataOffset, 76);
}

TEST(PackageBytes, TwoEntriesTake120Bytes) {
    SkinPackage package;
    ResetPackage(package);
    const ByteBuffer first(13, 0xA1), second(8, 0xB2);
    Append(package, MakeEntry("a", 1, first));
    Append(package, MakeEntry("bcde", 4, second));

    const ByteBuffer bytes = Serialize(package);
    ASSERT_EQ(bytes.size(), 120u);
    // Two records take 32 bytes. The names take 3 + 6 = 9 bytes and are padded to 12, which makes
    // 44, and so the data starts at 52 + 44 = 96.
    EXPECT_EQ(Le32(bytes, 48), 44u);
    EXPECT_EQ(Le32(bytes, 52), 32u);
    EXPECT_EQ(Le32(bytes, 64), 96u);
    EXPECT_EQ(Le32(bytes, 68), 35u);
    // The first stream ends at 96 + 13 = 109 and is padded to 112, where the second begins. Names
    // are not padded one by one: the second follows directly at 32 + 3 = 35.
    EXPECT_EQ(Le32(bytes, 80), 112u);
    EXPECT_EQ(ByteBuffer(bytes.begin() + 84, bytes.begin() + 96),
              (ByteBuffer{1, 'a', 0, 4, 'b', 'c', 'd', 'e', 0, 0, 0, 0}));
    EXPECT_EQ(ByteBuffer(bytes.begin() + 96, bytes.begin() + 109), first);
    EXPECT_EQ(ByteBuffer(bytes.begin() + 109, bytes.begin() + 112), (ByteBuffer{0, 0, 0}));
    EXPECT_EQ(ByteBuffer(bytes.begin() + 112, bytes.end()), second);
    const std::vector<DirectoryRecord> directory = SavedDirectory(package);
    ASSERT_EQ(directory.size(), 2u);
    EXPECT_EQ(directory[1].nameOffset, 35);
    EXPECT_EQ(directory[1].dataOffset, 112);
}

TEST(PackageBytes, ANameOfThreeCharactersTakesFiveBytes) {
    SkinPackage package;
    ResetPackage(package);
    Append(package, MakeEntry("abc", 0, {}));
    Append(package, MakeEntry("d", 0, {}));
    const std::vector<DirectoryRecord> directory = SavedDirectory(package);
    ASSERT_EQ(directory.size(), 2u);
    // Length byte, three characters and the zero after them: 1 + 3 + 1 = 5.
    EXPECT_EQ(directory[1].nameOffset - directory[0].nameOffset, 5);
    EXPECT_EQ(Le32(Serialize(package), 52 + 16),
              static_cast<std::uint32_t>(directory[1].nameOffset));
}

TEST(Fields, ReadInt32IsLittleEndian) {
    const ByteBuffer bytes{0x10, 0x00, 0x00, 0x00};
    FieldReader reader(bytes);
    std::int32_t v = 0;
    ASSERT_TRUE(reader.ReadInt32(v));
    EXPECT_EQ(v, 16);
    EXPECT_EQ(reader.position(), 4u);
}

// A fourth byte of 0x80 would set the sign bit. The read is refused, and both the caller's value
// and the position stay as they were.
TEST(Fields, ReadInt32RefusesAFourthByteOf0x80) {
    const ByteBuffer bytes{0x00, 0x00, 0x00, 0x80};
    FieldReader reader(bytes);
    std::int32_t v = 7;
    bool outOfRange = false;
    EXPECT_FALSE(reader.ReadInt32(v, &outOfRange));
    EXPECT_TRUE(outOfRange);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(reader.position(), 0u);
}

TEST(Fields, ReadsPastTheEndFailAndKeepThePosition) {
    const ByteBuffer bytes{1, 2, 3};
    FieldReader reader(bytes);
    std::int32_t v = 0;
    // Starts as true to show that a read that merely runs out of bytes clears the flag, so a
    // caller can tell the two failures apart.
    bool outOfRange = true;
    EXPECT_FALSE(reader.ReadInt32(v, &outOfRange));
    EXPECT_FALSE(outOfRange);
    ByteBuffer out;
    EXPECT_FALSE(reader.ReadBytesAt(2, 2, out));
    // 1 + SIZE_MAX wraps around to 0, so a bounds check that added offset and length would let
    // this read through.
    EXPECT_FALSE(reader.ReadBytesAt(1, SIZE_MAX, out));
    std::uint8_t b = 0;
    EXPECT_FALSE(reader.ReadByteAt(3, b));
    std::string text;
    EXPECT_FALSE(reader.ReadText(4, text));
    EXPECT_FALSE(reader.SkipBytes(4));
    EXPECT_EQ(reader.position(), 0u);

    ASSERT_TRUE(reader.ReadByteAt(1, b));
    EXPECT_EQ(b, 2);
    EXPECT_EQ(reader.position(), 2u);  // a positioned read moves the position past it
    ASSERT_TRUE(reader.ReadByte(b));
    EXPECT_EQ(b, 3);
    EXPECT_FALSE(reader.ReadByte(b));
}

TEST(Fields, WriteInt32AndPatching) {
    ByteBuffer out;
    FieldWriter writer(out);
    writer.WriteInt32(76);
    EXPECT_EQ(out, (ByteBuffer{0x4C, 0, 0, 0}));
    writer.WriteText("ab");
    // Overwrites the first four bytes and leaves the position at 4. The next WriteByte therefore
    // replaces the 'a' and does not append, and the 'b' behind it survives.
    writer.WriteInt32At(0, 0x01020304);
    writer.WriteByte(9);
    EXPECT_EQ(out, (ByteBuffer{4, 3, 2, 1, 9, 'b'}));
    EXPECT_EQ(writer.position(), 5u);
}

TEST(CodePage, ADoubleByteCharacterReadsAsOneCode) {
    EXPECT_EQ(CharacterCodes("\x82\xA0"), (std::vector<std::uint32_t>{0x82A0}));
    EXPECT_EQ(CharacterCodes("\x82\xA0\x41"), (std::vector<std::uint32_t>{0x82A0, 0x41}));
    EXPECT_FALSE(EndsInLeadByte("\x82\xA0"));
    EXPECT_TRUE(EndsInLeadByte("A\x82"));
    // The first two bytes pair up, which leaves 0xC1 as a lead byte without a partner. Whether a
    // byte is a lead or a trail byte depends on reading from the start of the text.
    EXPECT_TRUE(EndsInLeadByte("\x82\xA0\xC1"));
    EXPECT_FALSE(EndsInLeadByte("\x82\x82"));  // the second 0x82 is a trail byte here
}

struct ViewCase {
    const char* label;
    std::string bytes;
    std::string view;
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.label; }

class CharacterView : public testing::TestWithParam<ViewCase> {};

TEST_P(CharacterView, ShowsTheCharacters) {
    EXPECT_EQ(ToCharacterView(GetParam().bytes), GetParam().view);
}

// An unmapped pair shows as one U+FFFD for both bytes, and so does a lead byte at the end. The
// DoubleByte view is split into two literals because a hex escape would otherwise take the
// following A as another digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, CharacterView,
    testing::Values(ViewCase{"Ascii", "skin.ini", "skin.ini"},
                    ViewCase{"DoubleByte", "\x82\xA0\x41",
                             "\xE5\x81\x81"
                             "A"},
                    ViewCase{"Chinese", "\xD6\xD0.txt", "\xE4\xB8\xAD.txt"},
                    ViewCase{"UnmappedPair", "\x80\x41", "\xEF\xBF\xBD"},
                    ViewCase{"FinalLeadByte", "a\xD6", "a\xEF\xBF\xBD"},
                    ViewCase{"RepeatedCharacters", "\xD6\xD0\x80\x41\xD6\xD0\x80\x41",
                             "\xE4\xB8\xAD\xEF\xBF\xBD\xE4\xB8\xAD\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.label); });

// A text longer than any name reads as its pieces do, whatever falls where.
TEST(CodePage, ALongTextShowsAsItsPiecesShow) {
    std::string bytes;
    std::string view;
    std::string substituted;
    for (int i = 0; i < 2000; ++i) {
        // Six bytes per piece do not divide a power of two evenly. A cut at byte 4096, for
        // example, would fall between 0x80 and 0x41, as 4096 = 682 * 6 + 4.
        bytes += "a\xD6\xD0\x80\x41\n";
        view += "a\xE4\xB8\xAD\xEF\xBF\xBD\n";
        // The substituted view writes the bytes of an unmapped pair in hexadecimal where the
        // character view has a single U+FFFD.
        substituted += "a\xE4\xB8\xAD%80%41\n";
    }
    EXPECT_EQ(ToCharacterView(bytes), view);
    EXPECT_EQ(ToSubstitutedView(bytes), substituted);
}

TEST(CodePage, EncodingRoundTripsTheBytes) {
    for (const std::string bytes : {"skin.ini", "\x82\xA0\x41", "\xD6\xD0\xCE\xC4.b15"}) {
        Result<std::string> back = FromCharacterView(ToCharacterView(bytes));
        ASSERT_TRUE(back.ok()) << back.status().message();
        EXPECT_EQ(back.value(), bytes);
    }
}

struct RefusalCase {
    const char* label;
    std::string utf8;
    std::string fragment;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class Unencodable : public testing::TestWithParam<RefusalCase> {};

TEST_P(Unencodable, IsRefusedNamingTheCharacter) {
    Result<std::string> bytes = FromCharacterView(GetParam().utf8);
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.status().code(), ErrorCode::Encoding);
    EXPECT_NE(bytes.status().message().find(GetParam().fragment), std::string::npos)
        << bytes.status().message();
}

// The byte position in the message counts from 1: in "ab\xFF" the bad byte is the third. The
// surrogate is U+D800 written as three bytes, which UTF-8 does not allow.
INSTANTIATE_TEST_SUITE_P(
    Texts, Unencodable,
    testing::Values(RefusalCase{"NotInGbk", "a\xC3\xBF", "U+00FF"},
                    RefusalCase{"Emoji", "\xF0\x9F\x98\x80", "U+1F600"},
                    // GBK's single-byte euro sign would read back as a lead byte.
                    RefusalCase{"SingleByteAbove0x7F", "\xE2\x82\xAC", "U+20AC"},
                    RefusalCase{"InvalidUtf8", "ab\xFF", "not valid UTF-8 at byte 3"},
                    RefusalCase{"Surrogate", "\xED\xA0\x80", "not valid UTF-8"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace skn

namespace skn {
namespace {

// Editing a name shown through the character view must give back the stored bytes.
TEST(CodePage, EveryMappedDoubleByteCodeRoundTrips) {
    int mapped = 0;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            // Built from two chars and not from a C string, so that a trail byte of 0 stays part
            // of the text.
            const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string view = ToCharacterView(bytes);
            // A view of exactly one U+FFFD marks an unmapped pair, which has no way back. If two
            // codes showed the same character, at least one of them would fail the comparison
            // below.
            if (view == "\xEF\xBF\xBD") continue;
            ++mapped;
            Result<std::string> back = FromCharacterView(view);
            ASSERT_TRUE(back.ok()) << std::hex << lead << trail << ": " << back.status().message();
            ASSERT_EQ(back.value(), bytes) << std::hex << lead << trail;
        }
    }
    EXPECT_GT(mapped, 20000);  // GBK's double-byte area, not a converter that maps nothing
}

}  // namespace
}  // namespace skn

namespace skn {
namespace {

struct PlayerNameCase {
    const char* label;
    std::string a;
    std::string b;
    bool same;
};

void PrintTo(const PlayerNameCase& c, std::ostream* os) { *os << c.label; }

class PlayerNames : public testing::TestWithParam<PlayerNameCase> {};

TEST_P(PlayerNames, AreComparedAsThePlayerComparesThem) {
    EXPECT_EQ(SameNameForPlayer(GetParam().a, GetParam().b), GetParam().same);
    EXPECT_EQ(SameNameForPlayer(GetParam().b, GetParam().a), GetParam().same);
    // Folded names have to agree exactly when the comparison does; otherwise a lookup by folded
    // name would find other entries than a direct comparison.
    EXPECT_EQ(FoldedEntryName(GetParam().a) == FoldedEntryName(GetParam().b), GetParam().same);
    SkinPackage package;
    ResetPackage(package);
    package.entries.resize(2);
    package.entries[0].name = "other";
    package.entries[1].name = GetParam().a;
    const std::optional<std::size_t> found = FindEntryForPlayer(package, GetParam().b);
    // The match sits at index 1 behind an unrelated name, so a result of 0 cannot pass for a hit.
    EXPECT_EQ(found, GetParam().same ? std::optional<std::size_t>(1) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerNames,
    testing::Values(PlayerNameCase{"Equal", "main.B15", "main.B15", true},
                    PlayerNameCase{"LetterCase", "MAIN.B15", "main.b15", true},
                    PlayerNameCase{"Different", "main.B15", "main.B16", false},
                    PlayerNameCase{"Longer", "main.B15", "main.B15x", false},
                    // 0x81 0x41 and 0x81 0x61 are two double-byte characters, not one in two cases.
                    PlayerNameCase{"TrailByteKept", "\x81\x41.txt", "\x81\x61.txt", false},
                    PlayerNameCase{"DoubleByteEqual", "\x81\x41.TXT", "\x81\x41.txt", true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace skn
