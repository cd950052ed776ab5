#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "core/Compression.h"
#include "tests/support/PackageBuilder.h"

namespace skn {
namespace {

const ByteBuffer kAbc{0x61, 0x62, 0x63, 0x00, 0x00};

struct TinyCase {
    const char* label;
    ByteBuffer bytes;
};

void PrintTo(const TinyCase& c, std::ostream* os) { *os << c.label; }

class TinyBuffer : public testing::TestWithParam<TinyCase> {};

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
    ASSERT_EQ(buffer.size(), 13u);
    EXPECT_EQ(buffer[0], 0x78);
    EXPECT_EQ(buffer[1], 0x9C);
}

TEST(PackBuffer, CapacityRoundsHalfToEven) {
    EXPECT_EQ(PackCapacity(2), 14);
    EXPECT_EQ(PackCapacity(5), 17);
    EXPECT_EQ(PackCapacity(1000), 1022);
    EXPECT_EQ(PackCapacity(50), 62);    // 62.5
    EXPECT_EQ(PackCapacity(150), 164);  // 163.5
}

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

struct UnpackSizeCase {
    const char* label;
    std::int32_t size;
    int code;
    bool restored;  // false: the buffer keeps the packed bytes
};

void PrintTo(const UnpackSizeCase& c, std::ostream* os) { *os << c.label; }

class UnpackSize : public testing::TestWithParam<UnpackSizeCase> {};

// "abc\0\0" unpacked with a capacity of size + 1.
TEST_P(UnpackSize, FitsOrFailsKeepingThePackedBytes) {
    ByteBuffer buffer = kAbc;
    ASSERT_EQ(PackBuffer(buffer), 0);
    const ByteBuffer packed = buffer;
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
    ByteBuffer buffer = test::Bytes("this is no zlib stream");
    const ByteBuffer before = buffer;
    EXPECT_EQ(UnpackBuffer(buffer, 100), Z_DATA_ERROR);
    EXPECT_EQ(buffer, before);
}

TEST(UnpackBuffer, InsertionStreamsWithFlg01Unpack) {
    const ByteBuffer content = test::Bytes("[skin]\r\nname=x\r\n");
    ByteBuffer buffer = test::PackLikeInsertion(content);
    EXPECT_EQ(buffer[1], 0x01);
    ASSERT_EQ(UnpackBuffer(buffer, static_cast<std::int32_t>(content.size())), 0);
    EXPECT_EQ(buffer, content);
}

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
