/*
 * Moves a cursor over bytes in memory, for reading and for writing package fields. Reader and
 * writer both keep position_ at or below the buffer's size, and the unsigned subtractions of
 * position_ from that size rely on this: past the end they would wrap to a huge count. Positioned
 * calls leave the cursor just after what they handled, so sequential calls go on from there.
 */
#include "core/Fields.h"

#include <algorithm>
#include <cstring>

namespace skn {

bool FieldReader::ReadByte(std::uint8_t& out) {
    if (position_ >= bytes_.size()) return false;
    out = bytes_[position_++];
    return true;
}

bool FieldReader::ReadByteAt(std::size_t position, std::uint8_t& out) {
    if (position >= bytes_.size()) return false;
    out = bytes_[position];
    position_ = position + 1;
    return true;
}

bool FieldReader::ReadText(std::size_t n, std::string& out) {
    if (bytes_.size() - position_ < n) return false;
    out.assign(reinterpret_cast<const char*>(bytes_.data() + position_), n);
    position_ += n;
    return true;
}

bool FieldReader::ReadBytesAt(std::size_t n, std::size_t position, ByteBuffer& out) {
    // The first test keeps the subtraction from wrapping, and comparing what remains with n avoids
    // a position + n that could overflow. Reading 0 bytes exactly at the end succeeds.
    if (position > bytes_.size() || bytes_.size() - position < n) return false;
    out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(position),
               bytes_.begin() + static_cast<std::ptrdiff_t>(position + n));
    position_ = position + n;
    return true;
}

bool FieldReader::SkipBytes(std::size_t n) {
    if (bytes_.size() - position_ < n) return false;
    position_ += n;
    return true;
}

void FieldWriter::WriteByte(std::uint8_t b) {
    if (position_ == out_.size()) {
        out_.push_back(b);
    } else {
        out_[position_] = b;
    }
    ++position_;
}

void FieldWriter::WriteInt32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    // Lowest byte first on any host: 258 is stored as 02 01 00 00.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                   static_cast<std::uint8_t>(u >> 16),
                                   static_cast<std::uint8_t>(u >> 24)};
    // Inside what is written, as in a buffer sized beforehand: four stores.
    if (out_.size() - position_ >= 4) {
        std::memcpy(out_.data() + position_, bytes, 4);
        position_ += 4;
        return;
    }
    WriteBytes(bytes);
}

void FieldWriter::WriteInt32At(std::size_t position, std::int32_t v) {
    // Positioning past the end fills the gap with zero bytes, as a file would.
    if (position > out_.size()) out_.resize(position, 0);
    position_ = position;
    WriteInt32(v);
}

void FieldWriter::WriteText(const std::string& text) {
    WriteBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void FieldWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    // Splits the write at the buffer's end: with 10 bytes held and position_ at 8, writing 4 bytes
    // overwrites 2, appends 2 and leaves position_ at 12. The source must not lie inside out_,
    // which may reallocate while it grows.
    const std::size_t overlap = std::min(bytes.size(), out_.size() - position_);
    if (overlap > 0) std::memcpy(out_.data() + position_, bytes.data(), overlap);
    if (overlap < bytes.size()) {
        out_.insert(out_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(overlap), bytes.end());
    }
    position_ += bytes.size();
}

}  // namespace skn
