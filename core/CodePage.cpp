#include "core/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

#include "core/Utf8.h"

namespace skn {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// One iconv descriptor per direction and thread: opening one costs far more than a
// conversion, and a descriptor carries state that threads must not share.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts exactly the input; false unless every byte was consumed.
    bool Convert(const char* in, std::size_t inLength, char* out, std::size_t outCapacity,
                 std::size_t& outLength) {
        if (!valid()) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in);
        char* outPtr = out;
        std::size_t inLeft = inLength;
        std::size_t outLeft = outCapacity;
        const std::size_t r = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
        if (r == static_cast<std::size_t>(-1) || inLeft != 0) return false;
        // Reversible conversions only: a substitution is not a mapping.
        if (r != 0) return false;
        if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return false;
        outLength = outCapacity - outLeft;
        return true;
    }

  private:
    iconv_t cd_;
};

Converter& GbkToUtf32() {
    thread_local Converter converter("UTF-32LE", "GBK");
    return converter;
}

Converter& Utf32ToGbk() {
    thread_local Converter converter("GBK", "UTF-32LE");
    return converter;
}

// The GBK character of a double-byte code, or U+FFFD.
std::uint32_t DecodeDoubleByte(std::uint8_t lead, std::uint8_t trail) {
    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8];
    std::size_t length = 0;
    if (!GbkToUtf32().Convert(in, 2, reinterpret_cast<char*>(out), sizeof out, length) ||
        length != 4) {
        return kReplacement;
    }
    return static_cast<std::uint32_t>(out[0]) | static_cast<std::uint32_t>(out[1]) << 8 |
           static_cast<std::uint32_t>(out[2]) << 16 | static_cast<std::uint32_t>(out[3]) << 24;
}

std::string Describe(std::uint32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    std::string text = "the character ";
    if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
        text += '"';
        AppendUtf8(c, text);
        text += "\" (";
        text += code;
        text += ')';
    } else {
        text += code;
    }
    return text;
}

}  // namespace

std::vector<std::uint32_t> CharacterCodes(const std::string& bytes) {
    std::vector<std::uint32_t> codes;
    codes.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b >= 0x80 && i + 1 < bytes.size()) {
            codes.push_back(static_cast<std::uint32_t>(b) * 256 +
                            static_cast<std::uint8_t>(bytes[i + 1]));
            ++i;
        } else {
            codes.push_back(b);
        }
    }
    return codes;
}

bool EndsInLeadByte(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            ++i;
        } else if (i + 1 < bytes.size()) {
            i += 2;
        } else {
            return true;
        }
    }
    return false;
}

std::string ToCharacterView(const std::string& bytes) {
    std::string view;
    view.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            view.push_back(static_cast<char>(b));
        } else if (i + 1 < bytes.size()) {
            AppendUtf8(DecodeDoubleByte(b, static_cast<std::uint8_t>(bytes[i + 1])), view);
            ++i;
        } else {
            AppendUtf8(kReplacement, view);
        }
    }
    return view;
}

std::string ToSubstitutedView(const std::string& bytes) {
    std::string view;
    view.reserve(bytes.size() + bytes.size() / 2);
    auto escape = [&view](std::uint8_t b) {
        static const char kHex[] = "0123456789ABCDEF";
        view += '%';
        view += kHex[b >> 4];
        view += kHex[b & 0xF];
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            view.push_back(static_cast<char>(b));
        } else if (i + 1 < bytes.size()) {
            const auto trail = static_cast<std::uint8_t>(bytes[i + 1]);
            const std::uint32_t c = DecodeDoubleByte(b, trail);
            if (c == kReplacement) {
                escape(b);
                escape(trail);
            } else {
                AppendUtf8(c, view);
            }
            ++i;
        } else {
            escape(b);
        }
    }
    return view;
}

Result<std::string> FromCharacterView(const std::string& utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<std::uint8_t>(utf8[i]);
        if (b < 0x80) {
            bytes.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        const Utf8Character character = DecodeUtf8(utf8, i);
        if (character.length == 0) {
            return Status(ErrorCode::Encoding,
                          "the text is not valid UTF-8 at byte " + std::to_string(i + 1));
        }
        const std::uint32_t c = character.code;
        const std::size_t length = character.length;
        const unsigned char in[4] = {
            static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
            static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
        char out[8];
        std::size_t outLength = 0;
        // Only a true double-byte code reads back as the same character: a single byte at
        // or above 0x80 would be taken as a lead byte.
        if (!Utf32ToGbk().Convert(reinterpret_cast<const char*>(in), 4, out, sizeof out,
                                  outLength) ||
            outLength != 2 || static_cast<std::uint8_t>(out[0]) < 0x80 ||
            DecodeDoubleByte(static_cast<std::uint8_t>(out[0]),
                             static_cast<std::uint8_t>(out[1])) != c) {
            return Status(ErrorCode::Encoding, Describe(c) + " cannot be stored in a package text");
        }
        bytes.append(out, 2);
        i += length;
    }
    return bytes;
}

}  // namespace skn
