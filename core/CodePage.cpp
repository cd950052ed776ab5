#include "core/CodePage.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "core/StackChunk.h"
#include "core/Translation.h"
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

// The GBK character of a double-byte code, or U+FFFD, as iconv gives it; `settled` says
// whether the answer holds for good, which it does not when the thread has no converter.
std::uint32_t ConvertDoubleByte(std::uint8_t lead, std::uint8_t trail, bool& settled) {
    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8];
    std::size_t length = 0;
    settled = GbkToUtf32().valid();
    if (!GbkToUtf32().Convert(in, 2, reinterpret_cast<char*>(out), sizeof out, length) ||
        length != 4) {
        return kReplacement;
    }
    return static_cast<std::uint32_t>(out[0]) | static_cast<std::uint32_t>(out[1]) << 8 |
           static_cast<std::uint32_t>(out[2]) << 16 | static_cast<std::uint32_t>(out[3]) << 24;
}

// Each double-byte code's character once converted, plus one so that 0 means "not yet": an
// iconv call costs far more than the rest of a name's view, and a package's names repeat
// their characters. Threads that meet a code together store the same value.
std::atomic<std::uint32_t> gDecoded[128 * 256];

// The GBK character of a double-byte code, or U+FFFD.
std::uint32_t DecodeDoubleByte(std::uint8_t lead, std::uint8_t trail) {
    std::atomic<std::uint32_t>& known = gDecoded[(lead & 0x7Fu) << 8 | trail];
    const std::uint32_t seen = known.load(std::memory_order_relaxed);
    if (seen != 0) return seen - 1;
    bool settled = false;
    const std::uint32_t code = ConvertDoubleByte(lead, trail, settled);
    if (settled) known.store(code + 1, std::memory_order_relaxed);
    return code;
}

// Writes the UTF-8 form of the code, at most U+10FFFF, at out; returns the end.
char* PutUtf8(std::uint32_t c, char* out) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The character as the messages show it: itself and its code, or the code alone when it
// does not print.
std::string Describe(std::uint32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    std::string text;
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

// Both views are written through a stack chunk; a step writes at most six bytes ("%XX%XX").
constexpr std::size_t kLongestStep = 6;
std::string ToCharacterView(const std::string& bytes) {
    std::string view;
    view.reserve(bytes.size() + bytes.size() / 2);
    StackChunk chunk;
    char* out = chunk.begin();
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        out = chunk.Room(out, kLongestStep, view);
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            *out++ = static_cast<char>(b);
        } else if (i + 1 < n) {
            out = PutUtf8(DecodeDoubleByte(b, static_cast<std::uint8_t>(bytes[i + 1])), out);
            ++i;
        } else {
            out = PutUtf8(kReplacement, out);
        }
    }
    chunk.Finish(out, view);
    return view;
}

std::string ToSubstitutedView(const std::string& bytes) {
    std::string view;
    view.reserve(bytes.size() + bytes.size() / 2);
    StackChunk chunk;
    char* out = chunk.begin();
    auto escape = [&out](std::uint8_t b) {
        static const char kHex[] = "0123456789ABCDEF";
        out[0] = '%';
        out[1] = kHex[b >> 4];
        out[2] = kHex[b & 0xF];
        out += 3;
    };
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        out = chunk.Room(out, kLongestStep, view);
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            *out++ = static_cast<char>(b);
        } else if (i + 1 < n) {
            const auto trail = static_cast<std::uint8_t>(bytes[i + 1]);
            const std::uint32_t c = DecodeDoubleByte(b, trail);
            if (c == kReplacement) {
                escape(b);
                escape(trail);
            } else {
                out = PutUtf8(c, out);
            }
            ++i;
        } else {
            escape(b);
        }
    }
    chunk.Finish(out, view);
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
                          FillIn(Translate("Names", "the text is not valid UTF-8 at byte %1"),
                                 {std::to_string(i + 1)}));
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
            return Status(
                ErrorCode::Encoding,
                FillIn(Translate("Names", "the character %1 cannot be stored in a package text"),
                       {Describe(c)}));
        }
        bytes.append(out, 2);
        i += length;
    }
    return bytes;
}

}  // namespace skn
