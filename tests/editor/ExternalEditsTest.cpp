/*
 * Follows one text entry through an external edit: Open writes it to a file as UTF-8, and DataFor
 * turns edited bytes back into entry data. All three DataFor calls use the same opened edit, so
 * they are judged against the same original entry.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Package.h"
#include "editor/ExternalEdits.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/TextSamples.h"

namespace skn {
namespace {

using test::Bytes;
const std::string& kGbk = test::kGbkText;
const std::string& kUtf8 = test::kUtf8Text;

// Texts alone: no picture passes through it.
class NoPictures : public ImageFileCodec {
  public:
    Result<ByteBuffer> EncodePng(const Image&, bool) const override {
        return Status{ErrorCode::BadPicture, "no pictures here"};
    }
    Result<Image> DecodeImage(const ByteBuffer&) const override {
        return Status{ErrorCode::BadPicture, "no pictures here"};
    }
};

// External editing hands the text over and takes it back through the same two functions as
// unpack: UTF-8 out, the code page back, the untouched text byte for byte.
TEST(ExternalEditText, GoesOutInUtf8AndComesBackInTheCodePage) {
    test::TempDir dir;
    SkinPackage package;
    ByteBuffer data = Bytes(kGbk);
    // Two zero bytes after the text show that a tail is hidden from the editor yet restored on the
    // way back.
    data.resize(data.size() + 2, 0);
    SkinEntry entry;
    entry.name = "skin.ini";
    entry.data = data;
    entry.size = static_cast<std::int32_t>(data.size());
    package.entries.push_back(entry);
    const NoPictures codec;
    ExternalEdits edits;
    const Result<std::size_t> opened = edits.Open(package, 0, dir.path(), codec);
    ASSERT_TRUE(opened.ok()) << opened.status().message();
    // Open returns an index into edits(), not a path.
    const std::string path = edits.edits()[opened.value()].path;
    EXPECT_EQ(test::ReadFileText(path), kUtf8);

    const Result<ByteBuffer> untouched = edits.DataFor(opened.value(), Bytes(kUtf8), codec);
    ASSERT_TRUE(untouched.ok()) << untouched.status().message();
    EXPECT_EQ(untouched.value(), data);
    const Result<ByteBuffer> edited =
        edits.DataFor(opened.value(), Bytes("\xe5\x8d\x83=\xe4\xb8\x87"), codec);
    ASSERT_TRUE(edited.ok()) << edited.status().message();
    // Each three-byte UTF-8 character becomes two code page bytes, and the two trailing zeros of
    // the original return even though the text changed.
    EXPECT_EQ(edited.value(), (ByteBuffer{0xc7, 0xa7, '=', 0xcd, 0xf2, 0, 0}));
    const Result<ByteBuffer> refused =
        edits.DataFor(opened.value(), Bytes("a\n\xe2\x82\xac\xf0\x9f\x98\x80"), codec);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.status().code(), ErrorCode::Encoding);
    EXPECT_NE(refused.status().message().find("line 2"), std::string::npos)
        << refused.status().message();
}

}  // namespace
}  // namespace skn
