/*
 * Feeds broken, lying and very large packages, pictures and texts to the code that loads, draws,
 * checks, rebuilds and extracts them, and bounds the memory this takes. Small helpers build the
 * input bytes, and tables of cases run them through shared test bodies. An AllocationMeter counts
 * from its construction, so the input is built before it and stays out of the measured peak. Where
 * input is refused, the status must carry a message; where it is accepted, the content is compared
 * too.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "document/Checker.h"
#include "document/PackageFolder.h"
#include "pictures/B15.h"
#include "pictures/ImageFileCodec.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureSurface.h"
#include "pictures/ScaledView.h"
#include "pictures/Tgf.h"
#include "tests/hostile/AllocationMeter.h"
#include "tests/support/PackageBuilder.h"

namespace skn::test {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// A zlib stream of `size` zero bytes, made without holding them all.
ByteBuffer ZerosStream(std::size_t size) {
    // Zero-filling leaves the allocator fields null, which zlib reads as its default allocator;
    // deflateInit looks at them, so they must be set before it.
    z_stream z{};
    deflateInit(&z, Z_BEST_SPEED);
    // One block serves as input again and again, so memory grows with the packed output and not
    // with `size`.
    const std::vector<unsigned char> zeros(kMiB, 0);
    ByteBuffer out;
    unsigned char chunk[1 << 16];
    std::size_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        // Takes at most one block per turn: a size of 2.5 MiB goes in as 1, 1 and 0.5 MiB, and the
        // last turn ends the stream. A size of 0 still makes one turn and gives a valid empty
        // stream.
        const std::size_t n = left < zeros.size() ? left : zeros.size();
        left -= n;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // zlib declares its input pointer without const unless told otherwise, but deflate doesn't
        // write through it.
        z.next_in = const_cast<unsigned char*>(zeros.data());
        z.avail_in = static_cast<uInt>(n);
        // A full output chunk means that zlib may hold more, so it is called again until it leaves
        // room in the chunk.
        do {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            deflate(&z, flush);
            out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

// Gives 64 entries that declare 1 GiB each, 64 GiB in all, over one shared stream that really
// unpacks to 1 GiB. The file itself stays small because the stream is stored once.
ByteBuffer ManyEntriesOnOneGigabyteStream() {
    PackageBuilder builder;
    builder.AddPacked("zeros0", ZerosStream(std::size_t{1} << 30), 1u << 30);
    for (int i = 1; i < 64; ++i) {
        builder.AddPacked("zeros" + std::to_string(i), {}, 1u << 30);
    }
    // Lay out once to learn where the first stream landed, then point every entry at it.
    ByteBuffer first = builder.Build();
    // The sum is 52, where the first directory record begins. Its packed size is 8 bytes in and
    // its data offset 12, the same places that the table below patches as 60 and 64.
    const std::size_t directory = 1 + 40 + 3 + 8;
    std::uint32_t offset = 0, packed = 0;
    std::memcpy(&packed, &first[directory + 8], 4);
    std::memcpy(&offset, &first[directory + 12], 4);
    // Entry 0 owns the stream and is left alone. The second Build has to lay that stream at the
    // same offset, or the copied values would point elsewhere.
    for (int i = 1; i < 64; ++i) {
        builder.At(i).dataOffset = offset;
        builder.At(i).packedSize = packed;
    }
    return builder.Build();
}

// One input and the outcome expected. `make` is a function so that the bytes are built when the
// test runs, not when the table is registered, which matters for the gigabyte stream. `fragment`
// is looked for in the message only when an error is expected.
struct HostileCase {
    std::string name;
    std::function<ByteBuffer()> make;
    ErrorCode expected;  // Ok: it must load
    std::string fragment;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostilePackage : public ::testing::TestWithParam<HostileCase> {};

// Each load must stay far below what the file declares, whether it is refused or not.
TEST_P(HostilePackage, IsHandledWithinBoundedMemory) {
    const HostileCase& c = GetParam();
    const ByteBuffer bytes = c.make();
    SkinPackage package;
    // Starts after the input exists, so the peak is what loading adds: at most the size of the
    // file and 64 MiB, whatever sizes are declared.
    AllocationMeter meter;
    const Status status =
        LoadPackageFromBytes(bytes, "hostile.skn", package, DefaultMemoryBudget());
    EXPECT_LT(meter.PeakBytes(), bytes.size() + 64 * kMiB);
    EXPECT_EQ(status.code(), c.expected) << status.message();
    if (c.expected != ErrorCode::Ok) {
        // A refusal has to name the file and the part at fault, so that the user can tell which
        // check stopped it.
        EXPECT_NE(status.message().find("hostile.skn"), std::string::npos) << status.message();
        EXPECT_NE(status.message().find(c.fragment), std::string::npos) << status.message();
    }
}

// Overwrites four bytes at `at`, which must lie at least four before the end. The buffer comes by
// value, so patching OneEntry leaves the shared original as it was.
ByteBuffer Patched(ByteBuffer bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(&bytes[at], &value, 4);
    return bytes;
}

// Built on the first call and shared by the cases that damage one field of it.
const ByteBuffer& OneEntry() {
    static const ByteBuffer bytes = PackageBuilder().Add("a.txt", Bytes("abc")).Build();
    return bytes;
}

// With one entry, the record at 52 holds the name offset, then the packed size at 60 and the data
// offset at 64; the name's length byte follows at 68. 0x7FFFFFF0 is only 15 below the largest
// signed 32-bit number, so adding the data offset in that type would overflow: the bounds check
// has to work without such a sum.
INSTANTIATE_TEST_SUITE_P(
    Table, HostilePackage,
    ::testing::Values(
        HostileCase{"HugeCountInSmallFile",
                    [] { return PackageBuilder().EntryCount(0x7FFFFFFF).Build(); },
                    ErrorCode::Malformed, "too short"},
        HostileCase{"ManyEntriesOnOneGigabyteOfZeros", ManyEntriesOnOneGigabyteStream,
                    ErrorCode::OutOfMemory, "needs"},
        HostileCase{"NameOffsetPastEnd", [] { return Patched(OneEntry(), 52, 1000); },
                    ErrorCode::Malformed, "name"},
        HostileCase{"DataOffsetPastEnd", [] { return Patched(OneEntry(), 64, 1000); },
                    ErrorCode::Malformed, "data"},
        HostileCase{"PackedSizePastEnd", [] { return Patched(OneEntry(), 60, 0x7FFFFFF0); },
                    ErrorCode::Malformed, "data"},
        HostileCase{"NameLengthPastEnd",
                    [] {
                        // Works on a copy. 255 is the most a length byte can say, far more than
                        // this small file has left after it.
                        ByteBuffer b = OneEntry();
                        b[68] = 255;
                        return b;
                    },
                    ErrorCode::Malformed, "name"},
        HostileCase{"IdLengthByteZero", [] { return PackageBuilder().IdLengthByte(0).Build(); },
                    ErrorCode::Malformed, "ID length"},
        HostileCase{"IdLengthByteOne", [] { return PackageBuilder().IdLengthByte(1).Build(); },
                    ErrorCode::Malformed, "ID length"},
        HostileCase{"HugeDeclaredSizeForTinyStream",
                    [] {
                        // Must load: a large declared size alone is no error when the stream can
                        // only unpack to a few bytes.
                        return PackageBuilder()
                            .AddPacked("tiny.txt", PackLikeInsertion(Bytes("twenty byte stream")),
                                       0x7FFFFFFF)
                            .Build();
                    },
                    ErrorCode::Ok, ""}),
    [](const auto& info) { return info.param.name; });

// What loading refuses for its size, the directory alone lists, in the memory of the file; a
// stream that every entry shares is unpacked once to tell whether it is damaged.
TEST(HostilePackage, ListsEntriesThatClaimTooMuchFromTheDirectory) {
    const ByteBuffer bytes = ManyEntriesOnOneGigabyteStream();
    // Runs once without looking for damage and once with it. In the second round the gigabyte has
    // to be unpacked piece by piece to stay below 4 MiB.
    for (const bool findDamage : {false, true}) {
        SkinPackage package;
        AllocationMeter meter;
        const Status status =
            LoadPackageDirectoryFromBytes(bytes, "hostile.skn", package, findDamage);
        EXPECT_LT(meter.PeakBytes(), 4 * kMiB);
        ASSERT_TRUE(status.ok()) << status.message();
        ASSERT_EQ(package.entries.size(), 64u);
        EXPECT_EQ(package.entries[63].name, "zeros63");
        EXPECT_EQ(package.entries[63].size, 1 << 30);
        // The shared stream does unpack to the size that each entry declares, so none of them
        // counts as damaged.
        EXPECT_TRUE(DamagedEntries(package).empty());
    }
}

// A package that a build replaces lends its streams; one of a few bytes whose size field claims
// 2 GiB is compared in the memory that its bytes can unpack to, and still kept.
TEST(HostilePackage, LentStreamWithHugeSizeFieldIsComparedInBoundedMemory) {
    const Result<SkinEntry> packed = PackEntryData("a.txt", Bytes("abc"));
    ASSERT_TRUE(packed.ok());
    constexpr std::int32_t kClaimed = 0x7fffffff;
    ManifestEntry line;
    line.file = "a.txt";
    line.name = "a.txt";
    line.check = CheckOf(Bytes("abc"));
    line.size = kClaimed;
    // Offers the stored stream of the same three bytes under the same name and the same claimed
    // size, so that the rebuild can take it over.
    const StoredStream lender{"a.txt", kClaimed, packed.value().packedData};
    const ImageFileCodec codec;
    AllocationMeter meter;
    const Result<SkinEntry> rebuilt = RebuildEntry(line, Bytes("abc"), codec, nullptr, &lender);
    EXPECT_LT(meter.PeakBytes(), kMiB);
    ASSERT_TRUE(rebuilt.ok()) << rebuilt.status().message();
    EXPECT_EQ(rebuilt.value().data, Bytes("abc"));
    // The claimed size is kept although the data is three bytes long, and the stream comes back
    // byte for byte.
    EXPECT_EQ(rebuilt.value().size, kClaimed);
    EXPECT_EQ(rebuilt.value().packedData, packed.value().packedData);
}

TEST(HostilePackage, HugeDeclaredSizeKeepsWhatTheStreamHolds) {
    const ByteBuffer bytes =
        PackageBuilder().AddPacked("tiny.txt", PackLikeInsertion(Bytes("abc")), 0x7FFFFFFF).Build();
    SkinPackage package;
    ASSERT_TRUE(LoadPackageFromBytes(bytes, "tiny.skn", package, DefaultMemoryBudget()).ok());
    ASSERT_EQ(package.entries.size(), 1u);
    EXPECT_EQ(package.entries[0].size, 0x7FFFFFFF);
    EXPECT_EQ(package.entries[0].data, Bytes("abc"));
    // Looks at the capacity because the size would be 3 even if the declared 2 GiB had been
    // reserved.
    EXPECT_LT(package.entries[0].data.capacity(), kMiB);
}

// Every failure must come back as a result with a message; the sanitizers catch the rest.
void LoadAndDraw(const ByteBuffer& bytes) {
    // Loads the bytes as a package and, whatever the entries are called, gives each one to both
    // picture readers, so texts reach them as well. The assertions return from this function only;
    // a caller's loop goes on with its next input.
    SkinPackage package;
    const Status status = LoadPackageFromBytes(bytes, "sweep.skn", package, 256 * kMiB);
    ASSERT_TRUE(status.ok() || !status.message().empty());
    for (const SkinEntry& entry : package.entries) {
        PixelBuffer surface({240, 240, 240}, 1 << 20);
        const Status b15 = DrawB15(surface, entry.data);
        ASSERT_TRUE(b15.ok() || !b15.message().empty());
        const Status tgf = DrawTgf(surface, entry.data);
        ASSERT_TRUE(tgf.ok() || !tgf.message().empty());
    }
}

// Hands the bytes straight to the picture readers. This is how changes to the bare pictures are
// tried, as those bytes needn't pass as a package.
void Draw(const ByteBuffer& bytes) {
    PixelBuffer surface({240, 240, 240}, 1 << 20);
    const Status b15 = DrawB15(surface, bytes);
    ASSERT_TRUE(b15.ok() || !b15.message().empty());
    const Status tgf = DrawTgf(surface, bytes);
    ASSERT_TRUE(tgf.ok() || !tgf.message().empty());
}

// Two bytes, low byte first: 0x7FFF becomes FF 7F.
ByteBuffer Word(std::uint16_t v) { return {std::uint8_t(v & 0xFF), std::uint8_t(v >> 8)}; }

std::vector<ByteBuffer> SweepInputs() {
    // A picture 4 wide and 2 high. The second byte of each pair counts pixels: 1 + 2 + 0 + 1 fill
    // the first row and 4 the second, with a run of length zero among them.
    ByteBuffer tgf = Word(4);
    for (const ByteBuffer& part : {Word(2), ByteBuffer{0, 1}, Word(0x7FFF), ByteBuffer{16, 2},
                                   Word(0x3DEF), Word(0), ByteBuffer{31, 0}, ByteBuffer{31, 1},
                                   ByteBuffer{30, 4}, Word(1), Word(0), Word(1), Word(0)}) {
        tgf.insert(tgf.end(), part.begin(), part.end());
    }
    // A picture of 2 by 2: four header words, then four pixels of two bytes, 16 bytes in all.
    ByteBuffer b15 = Word(2);
    for (const ByteBuffer& part :
         {Word(2), Word(0), Word(0), Word(0x001F), Word(0x03E0), Word(0x7C00), Word(0xFFFF)}) {
        b15.insert(b15.end(), part.begin(), part.end());
    }
    // Valid inputs to start from: packages with no entry, one entry, pictures beside an empty
    // entry, and unusual layouts, then both pictures without a package. Not one is empty, which
    // the random changes need for their remainder by the size.
    return {
        PackageBuilder().Build(),
        PackageBuilder().Add("a.txt", Bytes("abc")).Build(),
        PackageBuilder().Add("p.b15", b15).Add("p.tgf", tgf).Add("e.ini", {}).Build(),
        PackageBuilder().Add("a", Bytes("first")).Add("bcde", Bytes("second")).Reversed().Build(),
        PackageBuilder().Id("").Add("x", Bytes("1234567890")).Unaligned().Build(),
        b15,
        tgf,
    };
}

TEST(MutationSweep, EveryTruncationIsHandled) {
    for (const ByteBuffer& input : SweepInputs()) {
        for (std::size_t n = 0; n < input.size(); ++n) {
            // A new buffer of exactly n bytes, so that reading past the cut leaves the allocation,
            // where an address sanitizer sees it. The lengths run from 0 to one short of the
            // whole.
            const ByteBuffer cut(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n));
            LoadAndDraw(cut);
            Draw(cut);
        }
    }
}

TEST(MutationSweep, RandomByteChangesAreHandled) {
    // The seed is fixed and the standard defines this generator's sequence, so a failure comes
    // back on the next run.
    std::mt19937 random(20261222);
    for (const ByteBuffer& input : SweepInputs()) {
        // One change for each full 100 bytes and one more: the 16-byte picture gets 1, an input of
        // 250 bytes would get 3.
        const std::size_t changes = input.size() / 100 + 1;
        for (int copy = 0; copy < 1000; ++copy) {
            // Every round starts from the valid input again; otherwise the damage would add up
            // until nothing got past the first checks.
            ByteBuffer mutated = input;
            for (std::size_t k = 0; k < changes; ++k) {
                mutated[random() % mutated.size()] = static_cast<std::uint8_t>(random());
            }
            LoadAndDraw(mutated);
            Draw(mutated);
        }
    }
}

// The largest pictures the readers draw, made small: a thumbnail of them costs the thumbnail's
// memory and a row, not the picture's, whichever the format.
struct LargePictureCase {
    const char* label;
    PictureFormat format;
    std::function<ByteBuffer()> make;
};

void PrintTo(const LargePictureCase& c, std::ostream* os) { *os << c.label; }

class LargePicture : public ::testing::TestWithParam<LargePictureCase> {};

TEST_P(LargePicture, ScalesDownInTheThumbnailsMemory) {
    const ByteBuffer bytes = GetParam().make();
    // The packed picture is already in memory and isn't counted. At two bytes a pixel, 8192 by
    // 8192 would take 128 MiB and 4096 by 4096 would take 32, so a full-size copy can't fit below
    // the limit.
    AllocationMeter meter;
    const Result<Image> small = ScaledView(FormatInfo(GetParam().format), bytes, {256, 256});
    ASSERT_TRUE(small.ok()) << small.status().message();
    EXPECT_LT(meter.PeakBytes(), 2 * kMiB);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LargePicture,
    ::testing::Values(LargePictureCase{"Tgf8192Transparent", PictureFormat::Tgf,
                                       [] {
                                           // 00 20 is 0x2000 with the low byte first, so both
                                           // sides are 8192.
                                           ByteBuffer bytes{0x00, 0x20, 0x00, 0x20};
                                           for (int y = 0; y < 8192; ++y) {
                                               // A run's count is one byte, at most 255. 32 runs
                                               // give 8160 pixels and the run of 32 after the loop
                                               // completes the row of 8192.
                                               for (int r = 0; r < 32; ++r) {
                                                   bytes.insert(bytes.end(), {31, 255});
                                               }
                                               bytes.insert(bytes.end(), {31, 32});
                                           }
                                           return bytes;
                                       }},
                      LargePictureCase{"B15Of4096", PictureFormat::B15,
                                       [] {
                                           // 8 header bytes and two for each pixel, all 0x11. The
                                           // first four are then set to 4096 by 4096, as 00 10 is
                                           // 0x1000; the rest of the header keeps its fill.
                                           ByteBuffer bytes(8 + 2 * 4096 * 4096, 0x11);
                                           bytes[0] = 0x00;
                                           bytes[1] = 0x10;
                                           bytes[2] = 0x00;
                                           bytes[3] = 0x10;
                                           return bytes;
                                       }}),
    [](const auto& info) { return std::string(info.param.label); });

// `check` of a text of many missing references: each finding goes as it is found, so memory
// follows the text, not the count of findings.
TEST(HostileText, ManyFindingsAreCheckedInTheTextsMemory) {
    constexpr int kLines = 200000;
    std::string text;
    for (int i = 0; i < kLines; ++i) text += "key=missing.b15\r\n";
    SkinPackage package;
    ASSERT_TRUE(LoadPackageFromBytes(PackageBuilder().Add("skin.ini", Bytes(text)).Build(),
                                     "text.skn", package, DefaultMemoryBudget())
                    .ok());
    AllocationMeter meter;
    int findings = 0;
    // Each finding is dropped when the callback returns. Only those with a line number are
    // counted, one for each line of the text.
    CheckPackage(package, [&](Finding&& finding) { findings += finding.line.has_value() ? 1 : 0; });
    EXPECT_EQ(findings, kLines);
    // The text is 200000 lines of 17 bytes, 3.4 million bytes. The limit comes to about 55 bytes
    // for each finding, too little to keep them all with their messages.
    EXPECT_LT(meter.PeakBytes(), 2 * text.size() + 4 * kMiB);
}

// A package of many large entries, read entry by entry, holds a few entries at a time: far
// less than the package unpacked, whether its bytes come from the file or from memory.
struct StreamedCase {
    const char* label;
    bool fromFile;
};

void PrintTo(const StreamedCase& c, std::ostream* os) { *os << c.label; }

class StreamedPackage : public ::testing::TestWithParam<StreamedCase> {};

// Unpacks every entry and then extracts every entry under one meter, so the bound of 64 MiB covers
// both ways of reading. The package unpacked is 256 MiB, and twelve workers with a whole entry
// each would hold 96.
TEST_P(StreamedPackage, HoldsAFewEntriesAtATime) {
    constexpr std::size_t kEntries = 32;
    constexpr std::size_t kEntrySize = 8 * kMiB;  // 256 MiB in all
    const ByteBuffer stream = ZerosStream(kEntrySize);
    PackageBuilder builder;
    for (std::size_t i = 0; i < kEntries; ++i) {
        builder.AddPacked("zeros" + std::to_string(i), stream, kEntrySize);
    }
    ByteBuffer bytes = builder.Build();
    TempDir dir;
    const std::string path = dir.File("large.skn");
    ASSERT_TRUE(WriteFile(path, bytes));

    // Threads enough that holding an entry each would pass the bound.
    SetWorkerCount(12);
    SkinPackage package;
    AllocationMeter meter;
    Result<std::unique_ptr<EntryReader>> reader =
        GetParam().fromFile ? EntryReader::Open(path, package)
                            : EntryReader::FromBytes(std::move(bytes), "large.skn", package);
    ASSERT_TRUE(reader.ok()) << reader.status().message();
    ASSERT_EQ(package.entries.size(), kEntries);

    // One slot for each entry: the workers write to different elements and need no lock.
    std::vector<std::uint64_t> sizes(kEntries, 0);
    ParallelFor(kEntries, [&](std::size_t i) {
        const Status s =
            reader.value()->Unpack(i, [&](std::int32_t code, std::span<const std::uint8_t> data,
                                          std::span<const std::uint8_t>) {
                // The size is noted only for code 0. Any other code leaves the slot at 0, and the
                // comparison after the loop fails.
                if (code == 0) sizes[i] = data.size();
                return Status{};
            });
        EXPECT_TRUE(s.ok()) << s.message();
    });
    EXPECT_EQ(sizes, std::vector<std::uint64_t>(kEntries, kEntrySize));

    std::vector<ExtractTarget> targets;
    for (std::size_t i = 0; i < kEntries; ++i) {
        targets.push_back({dir.File(package.entries[i].name), i});
    }
    ExtractOptions options;
    // The options only borrow the reader, which has to outlive the extraction.
    options.reader = reader.value().get();
    for (const Status& s : ExtractEntries(targets, package, options)) {
        EXPECT_TRUE(s.ok()) << s.message();
    }
    EXPECT_EQ(std::filesystem::file_size(targets.back().path), kEntrySize);
    EXPECT_LT(meter.PeakBytes(), 64 * kMiB);
    SetWorkerCount(0);
}

// Runs the same body over both ways to open a reader, so the bound holds for a package on disk and
// for one in memory.
INSTANTIATE_TEST_SUITE_P(Sources, StreamedPackage,
                         ::testing::Values(StreamedCase{"FromTheFile", true},
                                           StreamedCase{"FromBytes", false}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace skn::test
