/*
 * Checks packing and unpacking of zlib streams in memory, mostly by comparing codes and bytes with
 * zlib's own compress and uncompress. Content goes through PackBuffer or test::PackLikeInsertion,
 * is damaged or cut in some cases, and is then unpacked or merely checked against a capacity.
 * Unpacking an entry allows one byte more than its declared size, so many cases sit just around
 * that edge. Random content comes from generators with fixed seeds, so each run sees the same
 * bytes. The inflater set by SetInflater outlives the test that sets it, so the fixture that
 * changes it has to put it back.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <random>

#include "core/Compression.h"
#include "tests/support/PackageBuilder.h"

namespace skn {
namespace {

// The two trailing zeros are part of the content, so a result that loses them or gains a padding
// zero compares unequal.
const ByteBuffer kAbc{0x61, 0x62, 0x63, 0x00, 0x00};

struct TinyCase {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // only characters that GoogleTest accepts there.
    const char* label;
    ByteBuffer bytes;
};

// GoogleTest finds this by argument type and prints the label for a parameter in place of its raw
// bytes.
void PrintTo(const TinyCase& c, std::ostream* os) { *os << c.label; }

class TinyBuffer : public testing::TestWithParam<TinyCase> {};

// Buffers of fewer than two bytes are left alone by both operations, which still return 0. The
// single byte 0x78 is how a zlib stream usually begins, yet it must not be taken for a damaged
// one.
TEST_P(TinyBuffer, PassesThroughBothOperationsUnchanged) {
    ByteBuffer buffer = GetParam().bytes;
    EXPECT_EQ(PackBuffer(buffer), 0);
    EXPECT_EQ(buffer, GetParam().bytes);
    EXPECT_EQ(UnpackBuffer(buffer, 100), 0);
    EXPECT_EQ(buffer, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Buffers, TinyBuffer,
                         testing::Values(TinyCase{"Empty", {}}, TinyCase{"OneByte", {0x78}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(PackBuffer, PacksAtTheDefaultLevelWithoutTouchingFlg) {
    ByteBuffer buffer = kAbc;
    ASSERT_EQ(PackBuffer(buffer), 0);
    // Two header bytes, seven of deflate data and four of Adler-32 make 13. The data is one block
    // with fixed codes: 3 header bits, five literals of 8 bits and a 7-bit end of block are 50
    // bits, rounded up to 7 bytes.
    ASSERT_EQ(buffer.size(), 13u);
    EXPECT_EQ(buffer[0], 0x78);
    // 0x9C is the flag byte zlib writes for its default level, unlike the 0x01 that
    // test::PackLikeInsertion leaves there.
    EXPECT_EQ(buffer[1], 0x9C);
}

// The expected values follow n * 1.01 + 12, rounded: 5 gives 17.05 and so 17, 1000 gives 1022. The
// last two are exact ties, where 62.5 goes down to 62 and 163.5 up to 164, so plain rounding half
// up would fail on 50.
TEST(PackBuffer, CapacityRoundsHalfToEven) {
    EXPECT_EQ(PackCapacity(2), 14);
    EXPECT_EQ(PackCapacity(5), 17);
    EXPECT_EQ(PackCapacity(1000), 1022);
    EXPECT_EQ(PackCapacity(50), 62);    // 62.5
    EXPECT_EQ(PackCapacity(150), 164);  // 163.5
}

// Random bytes give deflate almost nothing to shorten, so header, block overhead and checksum can
// make the stream longer than its content. A capacity too small for that would show as a nonzero
// code from PackBuffer.
TEST(PackBuffer, IncompressibleDataFitsTheCapacity) {
    std::mt19937 random(7);
    for (std::size_t n : {2u, 5u, 1000u, 100000u}) {
        ByteBuffer content(n);
        for (auto& b : content) b = static_cast<std::uint8_t>(random());
        ByteBuffer buffer = content;
        ASSERT_EQ(PackBuffer(buffer), 0) << n;
        ASSERT_EQ(UnpackBuffer(buffer, static_cast<std::int32_t>(n)), 0) << n;
        EXPECT_EQ(buffer, content);
    }
}

// One buffer after another, each packs to exactly what zlib's own compress makes of it.
TEST(PackBuffer, GivesCompresssBytesBufferAfterBuffer) {
    std::mt19937 random(3);
    ByteBuffer noise(70000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    ByteBuffer text;
    // The pattern is eight bytes long, so it repeats 625 times and packs very well, in contrast to
    // the noise.
    for (int i = 0; i < 5000; ++i) text.push_back(static_cast<std::uint8_t>("[skin]\r\n"[i % 8]));
    // Large, tiny, dense and random buffers alternate, and noise and text come round again at the
    // end. Anything one call left behind for the next would make the later bytes differ from those
    // of a fresh compress.
    for (const ByteBuffer& content :
         {noise, kAbc, ByteBuffer(300000, 0), text, ByteBuffer{1, 2}, noise, text}) {
        ByteBuffer expected(compressBound(content.size()));
        // On entry this is the room in the output, on return the bytes written, hence the resize
        // before comparing.
        uLongf length = static_cast<uLongf>(expected.size());
        ASSERT_EQ(compress(expected.data(), &length, content.data(),
                           static_cast<uLong>(content.size())),
                  Z_OK);
        expected.resize(length);
        ByteBuffer buffer = content;
        ASSERT_EQ(PackBuffer(buffer), 0);
        EXPECT_EQ(buffer, expected) << content.size() << " bytes";
    }
}

struct UnpackSizeCase {
    const char* label;
    std::int32_t size;
    int code;
    // A failed unpack must leave the caller's packed bytes whole, so that they can still be kept
    // or saved.
    bool restored;  // false: the buffer keeps the packed bytes
};

void PrintTo(const UnpackSizeCase& c, std::ostream* os) { *os << c.label; }

class UnpackSize : public testing::TestWithParam<UnpackSizeCase> {};

// "abc\0\0" unpacked with a capacity of size + 1.
TEST_P(UnpackSize, FitsOrFailsKeepingThePackedBytes) {
    ByteBuffer buffer = kAbc;
    ASSERT_EQ(PackBuffer(buffer), 0);
    const ByteBuffer packed = buffer;
    // The content is five bytes long. A size of 4 gives a capacity of 5, which just fits; a size
    // of 3 gives 4, one short, and so Z_BUF_ERROR. With 1000 the buffer must end at five bytes and
    // not at the capacity.
    EXPECT_EQ(UnpackBuffer(buffer, GetParam().size), GetParam().code);
    EXPECT_EQ(buffer, GetParam().restored ? kAbc : packed);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, UnpackSize,
    testing::Values(UnpackSizeCase{"ExactSize", 5, Z_OK, true},
                    UnpackSizeCase{"ContentOneLongerThanSizeFits", 4, Z_OK, true},
                    UnpackSizeCase{"ContentLongerThanSizePlusOneFails", 3, Z_BUF_ERROR, false},
                    UnpackSizeCase{"ContentShorterThanSizeGivesTheContent", 1000, Z_OK, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(UnpackBuffer, DamagedStreamReturnsZlibsCodeAndKeepsTheBytes) {
    // The header already fails: 't' and 'h' read as 0x7468 = 29800, which is no multiple of 31 as
    // zlib demands.
    ByteBuffer buffer = test::Bytes("this is no zlib stream");
    const ByteBuffer before = buffer;
    EXPECT_EQ(UnpackBuffer(buffer, 100), Z_DATA_ERROR);
    EXPECT_EQ(buffer, before);
}

TEST(UnpackBuffer, InsertionStreamsWithFlg01Unpack) {
    const ByteBuffer content = test::Bytes("[skin]\r\nname=x\r\n");
    ByteBuffer buffer = test::PackLikeInsertion(content);
    // 0x01 is a valid flag byte after 0x78, since 0x7801 = 30721 = 31 * 991.
    EXPECT_EQ(buffer[1], 0x01);
    ASSERT_EQ(UnpackBuffer(buffer, static_cast<std::int32_t>(content.size())), 0);
    EXPECT_EQ(buffer, content);
}

// Streams that an entry can hold, each with the size its directory declares.
struct InflaterCase {
    const char* label;
    // Called inside the test, so a stream is built only when its case runs.
    std::function<ByteBuffer()> stream;
    // The declared size, not the capacity: the test unpacks with one byte more.
    std::size_t size;
};

void PrintTo(const InflaterCase& c, std::ostream* os) { *os << c.label; }

// Every third byte is random and the rest run through 'a' to 'e' by position, so the content is
// neither trivial nor incompressible. The seed is set anew on each call, so a shorter sample is a
// prefix of a longer one.
ByteBuffer Sample(std::size_t n) {
    ByteBuffer content(n);
    std::mt19937 random(11);
    for (std::size_t i = 0; i < n; ++i) {
        content[i] = static_cast<std::uint8_t>(i % 3 == 0 ? random() : 'a' + i % 5);
    }
    return content;
}

ByteBuffer Packed(const ByteBuffer& content) { return test::PackLikeInsertion(content); }

// Takes a copy, so the shared constants stay as they are, and at() throws on a position past the
// end. Header cases depend on exact values: 0x7802 = 30722 leaves 1 when divided by 31 and fails
// the check, while 0x78BB = 30907 = 31 * 997 passes it and sets the preset dictionary flag.
ByteBuffer Changed(ByteBuffer bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

ByteBuffer Joined(ByteBuffer bytes, const ByteBuffer& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

// A stored (uncompressed) block holding "abc", with its Adler-32.
const ByteBuffer kStored{0x78, 0x01, 0x01, 0x03, 0x00, 0xFC, 0xFF,
                         'a',  'b',  'c',  0x02, 0x4D, 0x01, 0x27};

// One final dynamic block holding "aaa": code lengths for 'a', end of block and two
// distances, written with the code-length codes 1, 16 and 18.
const ByteBuffer kDynamic{0x78, 0x01, 0x05, 0xC1, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00,
                          0x90, 0xAD, 0xFE, 0x9F, 0x00, 0x02, 0x02, 0x49, 0x01, 0x24};
// The same but the last distance length given as "repeat the previous three times", which
// runs two past the end of the lengths: zlib refuses it, libdeflate alone would not.
const ByteBuffer kOverrunRepeat{0x78, 0x01, 0x05, 0xC1, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00,
                                0x90, 0xAD, 0xFE, 0x9F, 0x20, 0x10, 0x02, 0x49, 0x01, 0x24};

class Inflaters : public testing::TestWithParam<InflaterCase> {
  protected:
    // Runs after failed cases too, so a choice of Inflater::Zlib does not leak into later tests.
    void TearDown() override { SetInflater(Inflater::Fast); }
};

// libdeflate first, zlib for what it refuses: the same code and bytes as zlib alone.
TEST_P(Inflaters, GiveZlibsResultAndCode) {
    const ByteBuffer stream = GetParam().stream();
    const std::size_t size = GetParam().size;
    ByteBuffer zlibOut;
    // The reference for all comparisons below, with the same capacity of size + 1.
    const std::int32_t zlibCode = UnpackInto(stream, size + 1, zlibOut);
    for (const Inflater inflater : {Inflater::Fast, Inflater::Zlib}) {
        SetInflater(inflater);
        // Starts with stale bytes, so an unpack that appends to the output, or leaves it alone on
        // failure, is caught.
        ByteBuffer out{1, 2, 3};
        EXPECT_EQ(UnpackEntryInto(stream, size, size + 1, out), zlibCode);
        EXPECT_EQ(out, zlibOut);
    }
    // The fast inflater alone never accepts what zlib refuses, and gives zlib's bytes.
    ByteBuffer fastOut;
    // A refusal here proves nothing, because zlib gets the stream next; only a wrong acceptance
    // would go unnoticed by the caller.
    if (FastUnpackInto(stream, size + 1, fastOut)) {
        EXPECT_EQ(zlibCode, Z_OK);
        EXPECT_EQ(fastOut, zlibOut);
    }
}

// With 5000 bytes of content, a declared 4999 gives a capacity of 5000 and fits, while 4000 gives
// 4001 and does not. EmptyContent unpacks nothing into a capacity of 1.
INSTANTIATE_TEST_SUITE_P(
    Streams, Inflaters,
    testing::Values(
        InflaterCase{"ExactSize", [] { return Packed(Sample(5000)); }, 5000},
        InflaterCase{"OneByteOverSize", [] { return Packed(Sample(5000)); }, 4999},
        InflaterCase{"MoreThanSizePlusOne", [] { return Packed(Sample(5000)); }, 4000},
        InflaterCase{"ShorterThanSize", [] { return Packed(Sample(5000)); }, 9000},
        InflaterCase{"LargeExact", [] { return Packed(Sample(1 << 20)); }, 1 << 20},
        InflaterCase{"EmptyContent", [] { return Packed({}); }, 0},
        InflaterCase{"DefaultFlgByte",
                     [] {
                         ByteBuffer b = kAbc;
                         PackBuffer(b);
                         return b;
                     },
                     5},
        InflaterCase{"Stored", [] { return kStored; }, 3},
        InflaterCase{"Dynamic", [] { return kDynamic; }, 3},
        InflaterCase{"OverrunRepeat", [] { return kOverrunRepeat; }, 3},
        InflaterCase{"TrailingBytes",
                     [] {
                         return Joined(Packed(Sample(300)), {1, 2, 3});
                     },
                     300},
        InflaterCase{"Truncated",
                     [] {
                         ByteBuffer b = Packed(Sample(5000));
                         b.resize(b.size() / 2);
                         return b;
                     },
                     5000},
        InflaterCase{"NoChecksum",
                     [] {
                         ByteBuffer b = Packed(Sample(300));
                         // Drops just the four Adler-32 bytes, so the deflate data still decodes
                         // to its end and only the check is missing.
                         b.resize(b.size() - 4);
                         return b;
                     },
                     300},
        InflaterCase{"WrongChecksum",
                     [] {
                         ByteBuffer b = Packed(Sample(300));
                         // The content decodes unharmed; one flipped bit in the trailer makes the
                         // checksum disagree.
                         b.back() ^= 1;
                         return b;
                     },
                     300},
        InflaterCase{"DamagedBlock", [] { return Changed(Packed(Sample(5000)), 40, 0xFF); }, 5000},
        InflaterCase{"WrongHeaderCheck", [] { return Changed(kStored, 1, 0x02); }, 3},
        InflaterCase{"PresetDictionary", [] { return Changed(kStored, 1, 0xBB); }, 3},
        // Header bytes that pass the check but ask for a 64 KiB window or a method other
        // than deflate.
        InflaterCase{"WindowOver32K", [] { return Changed(Changed(kStored, 0, 0x88), 1, 0x1C); },
                     3},
        InflaterCase{"NotDeflate", [] { return Changed(Changed(kStored, 0, 0x79), 1, 0x18); }, 3},
        InflaterCase{"Text", [] { return test::Bytes("not a zlib stream"); }, 100}),
    [](const auto& info) { return std::string(info.param.label); });

// Streams around the sizes where zlib's answer changes: each below, at and above what it
// holds, and damaged ones, unpacked by UnpackInto as zlib's own uncompress unpacks them, and
// checked by CheckStream with the same code.
TEST(CheckStream, GivesUncompresssCodeForEveryCapacity) {
    std::mt19937 random(5);
    ByteBuffer mixed(100000);
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        // Runs of 300 equal values, broken by a random byte at every seventh place. The value
        // wraps when cut to eight bits: at 76800, i / 300 is 256 and becomes 0.
        mixed[i] = static_cast<std::uint8_t>(i % 7 == 0 ? random() : i / 300);
    }
    std::vector<ByteBuffer> contents = {{}, {0x41}, kAbc, ByteBuffer(40000, 0), mixed};
    std::vector<ByteBuffer> streams;
    for (const ByteBuffer& content : contents) {
        ByteBuffer packed = test::PackLikeInsertion(content);
        streams.push_back(packed);
        // One byte of the four-byte checksum remains, so the content is complete but the stream is
        // not.
        streams.push_back(ByteBuffer(packed.begin(), packed.end() - 3));  // cut short
        packed[packed.size() / 2] ^= 0x55;                                // changed
        streams.push_back(packed);
    }
    streams.push_back(test::Bytes("this is no zlib stream"));
    // A valid header with nothing after it.
    streams.push_back({0x78, 0x9C});
    for (std::size_t s = 0; s < streams.size(); ++s) {
        // 4, 5 and 6 surround the five bytes of kAbc, 99999 and 100001 the 100000 of mixed, and
        // 40001 is one above the run of zeros.
        for (const std::size_t size :
             {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{5}, std::size_t{6},
              std::size_t{16384}, std::size_t{40001}, std::size_t{99999}, std::size_t{100001},
              std::size_t{1} << 20}) {
            ByteBuffer zlibOut(size);
            uLongf length = static_cast<uLongf>(size);
            const int zlibCode = uncompress(zlibOut.data(), &length, streams[s].data(),
                                            static_cast<uLong>(streams[s].size()));
            // On failure UnpackInto must leave its output empty, unlike UnpackBuffer, which keeps
            // the packed bytes.
            zlibOut.resize(zlibCode == Z_OK ? length : 0);
            ByteBuffer out{1, 2, 3};
            EXPECT_EQ(UnpackInto(streams[s], size, out), zlibCode)
                << "stream " << s << ", capacity " << size;
            EXPECT_EQ(out, zlibOut) << "stream " << s << ", capacity " << size;
            EXPECT_EQ(CheckStream(streams[s], size), zlibCode)
                << "stream " << s << ", capacity " << size;
        }
    }
}

// Records that share one stream but declare sizes around what it holds, as a crafted directory
// does: one or two passes over the stream give each capacity uncompress's own code.
TEST(CheckSharedStream, GivesUncompresssCodeForEachCapacityInTwoPassesAtMost) {
    std::mt19937 random(7);
    ByteBuffer mixed(70000);
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        mixed[i] = static_cast<std::uint8_t>(i % 5 == 0 ? random() : i / 200);
    }
    std::vector<ByteBuffer> streams;
    for (const ByteBuffer& content : {kAbc, ByteBuffer(30000, 0), mixed}) {
        ByteBuffer packed = test::PackLikeInsertion(content);
        streams.push_back(packed);
        streams.push_back(ByteBuffer(packed.begin(), packed.end() - 3));  // cut short
        // Copied before packed is changed below; for the same reason longer is packed afresh.
        ByteBuffer badCheck = packed;
        badCheck.back() ^= 0x01;  // the Adler-32 trailer
        streams.push_back(badCheck);
        packed[packed.size() / 2] ^= 0x55;  // changed
        streams.push_back(packed);
        ByteBuffer longer = test::PackLikeInsertion(content);
        longer.insert(longer.end(), {1, 2, 3});  // bytes after the stream
        streams.push_back(longer);
    }
    streams.push_back(test::Bytes("this is no zlib stream"));
    for (std::size_t s = 0; s < streams.size(); ++s) {
        const ByteBuffer& stream = streams[s];
        // Counts the passes over the stream, since each call of open starts a new input at its
        // first byte.
        int opened = 0;
        const auto open = [&] {
            ++opened;
            // The position is held by shared pointer so that copies of one input advance together,
            // while each opened input has its own.
            auto at = std::make_shared<std::size_t>(0);
            return StreamInput([&stream, at](std::uint64_t most) {
                // Small pieces, so that a piece boundary falls inside every block.
                const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(most), 7);
                // Nothing here stops at the stream's end: the reader must ask for no more than is
                // left, which it can tell from the stream size passed beside the input.
                const auto piece = std::span<const std::uint8_t>(stream).subspan(*at, n);
                *at += n;
                return piece;
            });
        };
        // Where this stream's output stops, with room to spare.
        const StreamCheck whole = CheckStreamFrom(stream.size(), open(), 1 << 20);
        const std::size_t t = static_cast<std::size_t>(whole.written);
        // The list is unsorted and may repeat itself: for intact kAbc t is 5, so 6 comes up as t +
        // 1 too. The codes must come back in the order of this list.
        std::vector<std::size_t> capacities = {1, 4, 5, 6, t + 1, t + 2, 1 << 20, t + 100};
        // Keeps out a capacity of 0 when t is 1, and the wrap of t - 1 to a huge number when t is
        // 0.
        if (t > 1) capacities.insert(capacities.end(), {t - 1, t});
        // The pass that measured t was counted as well and must not use up one of the two allowed.
        opened = 0;
        const std::vector<std::int32_t> codes = CheckSharedStream(stream.size(), open, capacities);
        EXPECT_LE(opened, 2) << "stream " << s;
        for (std::size_t i = 0; i < capacities.size(); ++i) {
            ByteBuffer out(capacities[i]);
            uLongf length = static_cast<uLongf>(capacities[i]);
            const int zlibCode =
                uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size()));
            EXPECT_EQ(codes[i], zlibCode) << "stream " << s << ", capacity " << capacities[i];
        }
    }
}

// The bound follows 1032 * n + 64, so 10 gives 10384: deflate's longest match yields 258 bytes
// from as little as two bits, or 1032 per byte. For the largest input the result stays at
// UINT64_MAX, where a wrapped product would give a small, wrong bound.
TEST(MaxUnpackedSize, BoundsDeflatesExpansion) {
    EXPECT_EQ(MaxUnpackedSize(0), 64u);
    EXPECT_EQ(MaxUnpackedSize(10), 10384u);
    EXPECT_EQ(MaxUnpackedSize(UINT64_MAX), UINT64_MAX);
    // The densest stream zlib makes, a long run of zeros, stays inside the bound.
    ByteBuffer zeros(8 << 20, 0);
    ByteBuffer packed = zeros;
    ASSERT_EQ(PackBuffer(packed), 0);
    EXPECT_LE(zeros.size(), MaxUnpackedSize(packed.size()));
}

}  // namespace
}  // namespace skn
