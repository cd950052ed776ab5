#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/Package.h"

namespace skn {

// Sequential and positioned reads over the bytes of a whole file held in memory. A read
// that would pass the end returns false and leaves the position as it was.
class FieldReader {
  public:
    explicit FieldReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t position() const { return position_; }
    std::size_t size() const { return bytes_.size(); }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

    bool ReadByte(std::uint8_t& out);
    bool ReadByteAt(std::size_t position, std::uint8_t& out);
    // False also when the value lies outside 0 to 2^31 - 1 (fourth byte 0x80 or above);
    // `outOfRange` tells the two apart.
    bool ReadInt32(std::int32_t& out, bool* outOfRange = nullptr) {
        // Here, not in the source file: a directory reads four of them a record.
        if (outOfRange) *outOfRange = false;
        if (bytes_.size() - position_ < 4) return false;
        const std::uint8_t* p = bytes_.data() + position_;
        if (p[3] >= 0x80) {
            if (outOfRange) *outOfRange = true;
            return false;
        }
        out = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        position_ += 4;
        return true;
    }
    bool ReadText(std::size_t n, std::string& out);
    bool ReadBytesAt(std::size_t n, std::size_t position, ByteBuffer& out);
    bool SkipBytes(std::size_t n);

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Sequential and positioned writes into a growing buffer; positioned writes inside what is
// already written overwrite it. Values outside 0 to 2^31 - 1 are the caller's to refuse.
class FieldWriter {
  public:
    explicit FieldWriter(ByteBuffer& out) : out_(out) {}

    std::size_t position() const { return position_; }

    void WriteByte(std::uint8_t b);
    void WriteInt32(std::int32_t v);
    void WriteInt32At(std::size_t position, std::int32_t v);
    void WriteText(const std::string& text);
    void WriteBytes(std::span<const std::uint8_t> bytes);

  private:
    ByteBuffer& out_;
    std::size_t position_ = 0;
};

}  // namespace skn
