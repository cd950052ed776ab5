/*
 * Spells bytes as hex digits and finds the replacement character by its three UTF-8 bytes.
 */
#include "cli/TextForms.h"

namespace skn::cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

std::string HexBytes(std::string_view bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        // Where char is signed, 0x82 would be negative and index outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        hex += kHex[c >> 4];
        hex += kHex[c & 0x0F];
    }
    return hex;
}

bool HoldsReplacement(std::string_view utf8) {
    return utf8.find("\xEF\xBF\xBD") != std::string_view::npos;
}

}  // namespace skn::cli
