/*
 * Quotes text as JSON and writes documents to a stream piece by piece, without building them in
 * memory. Each key and value first goes through BeforeValue, which picks the separator from a
 * stack with one flag per open container. Key sets a further flag so that the value after it gets
 * no comma of its own. The Begin methods push onto the stack and EndContainer pops, so the calls
 * must nest properly.
 */
#include "cli/Json.h"

#include <cstddef>

#include "core/Utf8.h"

namespace skn::cli {

std::string JsonQuoted(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80) {
            const std::size_t length = DecodeUtf8(utf8, i).length;
            if (length == 0) {
                quoted += "\\ufffd";
                ++i;
            } else {
                quoted.append(utf8, i, length);
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\b':
                quoted += "\\b";
                break;
            case '\f':
                quoted += "\\f";
                break;
            default:
                if (c < 0x20) {
                    quoted += "\\u00";
                    quoted += kHex[c >> 4];
                    quoted += kHex[c & 0x0F];
                } else {
                    quoted += static_cast<char>(c);
                }
        }
    }
    quoted += '"';
    return quoted;
}

void JsonWriter::BeforeValue() {
    // Key has already written the comma and the colon.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (empty_.empty()) return;
    const bool outermost = empty_.size() == 1;
    if (!empty_.back()) out_ << (Spaced() && !outermost ? ", " : ",");
    empty_.back() = false;
    if (Spaced() && outermost) out_ << "\n  ";
}

void JsonWriter::EndContainer(char close) {
    // Tested before the pop, while the size still tells the outermost container; an empty one
    // closes on the same line, as [].
    if (Spaced() && empty_.size() == 1 && !empty_.back()) out_ << '\n';
    empty_.pop_back();
    out_ << close;
}

void JsonWriter::BeginObject() {
    BeforeValue();
    out_ << '{';
    // Pushed after BeforeValue, which must see the parent's flag.
    empty_.push_back(true);
}

void JsonWriter::EndObject() { EndContainer('}'); }

void JsonWriter::BeginArray() {
    BeforeValue();
    out_ << '[';
    empty_.push_back(true);
}

void JsonWriter::EndArray() { EndContainer(']'); }

void JsonWriter::Key(std::string_view name) {
    BeforeValue();
    out_ << JsonQuoted(name) << (Spaced() ? ": " : ":");
    afterKey_ = true;
}

void JsonWriter::String(std::string_view utf8) {
    BeforeValue();
    out_ << JsonQuoted(utf8);
}

void JsonWriter::Number(std::int64_t value) {
    BeforeValue();
    out_ << value;
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ << (value ? "true" : "false");
}

void JsonWriter::Null() {
    BeforeValue();
    out_ << "null";
}

}  // namespace skn::cli
