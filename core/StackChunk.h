#pragma once

#include <cstddef>
#include <string>

namespace skn {

// A buffer on the stack that a text is written into and appended from a buffer at a time:
// appending a byte at a time costs a capacity check each, and making room for a text's
// longest form would cost several times its size. The writer keeps its own `out` pointer.
//     StackChunk chunk;
//     char* out = chunk.begin();
//     for (...) { out = chunk.Room(out, longestStep, text); /* write at most that */ }
//     chunk.Finish(out, text);
class StackChunk {
  public:
    char* begin() { return bytes_; }

    // Where to write next, with at least `room` bytes free: when fewer are left, what was
    // written is appended to text first.
    char* Room(char* out, std::size_t room, std::string& text) {
        if (out > bytes_ + kSize - room) {
            text.append(bytes_, out);
            return bytes_;
        }
        return out;
    }

    // Appends what was written since the last append.
    void Finish(char* out, std::string& text) { text.append(bytes_, out); }

  private:
    static constexpr std::size_t kSize = 1024;
    char bytes_[kSize];
};

}  // namespace skn
