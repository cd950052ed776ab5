#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Package.h"
#include "document/TextEdit.h"
#include "fuzz/FuzzSupport.h"

// Input: a line number byte, a length byte and that many bytes of new line text (kept to
// printable ASCII), then the entry's data. The data is opened for editing, written back
// untouched (the same bytes), and written back with that one line replaced: every other line
// keeps its bytes and every line its break, and the tail stays. A zero character in the line,
// or bytes that are no UTF-8, are refused.

using skn::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    if (size < 2) return 0;
    const std::size_t lineChoice = data[0];
    const std::size_t textLength = std::min<std::size_t>(data[1], size - 2);
    std::string newLine;
    for (std::size_t i = 0; i < textLength; ++i)
        newLine += static_cast<char>(0x20 + data[2 + i] % 95);
    skn::SkinEntry entry;
    entry.data.assign(data + 2 + textLength, data + size);
    entry.size = static_cast<std::int32_t>(entry.data.size());

    const skn::EditableText original = skn::OpenTextForEditing(entry);
    Require(original.lines.size() == original.breaks.size() && !original.lines.empty());
    const skn::Result<skn::ByteBuffer> same = skn::EncodeEditedText(original, original.utf8);
    Require(same.ok() && same.value() == entry.data);

    // The shown text, its lines split at "\n", with one of them replaced.
    std::vector<std::string> shown(1);
    for (const char c : original.utf8) {
        if (c == '\n') {
            shown.emplace_back();
        } else {
            shown.back() += c;
        }
    }
    Require(shown.size() == original.lines.size());
    const std::size_t row = lineChoice % shown.size();
    const bool changed = shown[row] != newLine;
    shown[row] = newLine;
    std::string edited;
    for (std::size_t i = 0; i < shown.size(); ++i) edited += (i ? "\n" : "") + shown[i];

    const skn::Result<skn::ByteBuffer> written = skn::EncodeEditedText(original, edited);
    Require(written.ok());
    // A zero character in the changed line would end the text, and bytes that are no UTF-8
    // are no text: both refused, the first naming the line.
    std::string zero;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        zero += (i ? "\n" : "") + shown[i] + (i == row ? std::string(1, '\0') : "");
    }
    const skn::Result<skn::ByteBuffer> withZero = skn::EncodeEditedText(original, zero);
    Require(withZero.status().code() == skn::ErrorCode::Encoding &&
            withZero.status().subject() == "line " + std::to_string(row + 1));
    const skn::Result<skn::ByteBuffer> notUtf8 = skn::EncodeEditedText(original, edited + "\xFF");
    Require(notUtf8.status().code() == skn::ErrorCode::Encoding &&
            notUtf8.status().subject().empty());
    const skn::ByteBuffer& bytes = written.value();
    if (!changed) {
        Require(bytes == entry.data);
        return 0;
    }
    // Exactly the stored lines and breaks, the new line at its place, and the tail.
    static constexpr const char* kBreaks[] = {"", "\n", "\r\n", "\r"};
    std::string expected;
    for (std::size_t i = 0; i < original.lines.size(); ++i) {
        expected += i == row ? newLine : original.lines[i];
        expected += kBreaks[static_cast<int>(original.breaks[i])];
    }
    expected.append(original.tail.begin(), original.tail.end());
    Require(std::string(bytes.begin(), bytes.end()) == expected);
    // Editing on after the save starts from what was written.
    const skn::EditableText again = skn::OpenSavedText(original, bytes);
    Require(skn::EncodeEditedText(again, again.utf8).value() == bytes);
    return 0;
}
