/*
 * Parses a colour of six hexadecimal digits and reads a regular file whole within the default
 * memory budget.
 */
#include "cli/ImageFiles.h"

#include "core/FileReading.h"
#include "core/PackageIo.h"

namespace skn::cli {

bool ParseColour(const std::string& text, Rgb& colour) {
    if (text.size() != 6) return false;
    unsigned value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        // Each digit shifts the earlier ones up by four bits; six of them fill 24 bits.
        value = value * 16 + digit;
    }
    // "FF8000" gives 255, 128 and 0, as each cast keeps the low eight bits. `colour` is untouched
    // when parsing fails.
    colour = {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
              static_cast<std::uint8_t>(value)};
    return true;
}

Result<ByteBuffer> ReadFileBytes(const std::string& path) {
    return ReadRegularFile(path, DefaultMemoryBudget());
}

}  // namespace skn::cli
