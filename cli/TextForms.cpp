#include "cli/TextForms.h"

namespace skn::cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

std::string EscapedForLine(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\\':
                escaped += "\\\\";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    escaped += "\\x";
                    escaped += kHex[c >> 4];
                    escaped += kHex[c & 0x0F];
                } else {
                    escaped += ch;
                }
        }
    }
    return escaped;
}

std::string HexBytes(std::string_view bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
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
