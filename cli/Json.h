#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace skn::cli {

// The text as a JSON string literal, quotes included: '"', '\' and every character below
// U+0020 escaped (\n, \t, \r, \b, \f or \u00XX), other characters as their UTF-8. A byte
// that is not part of valid UTF-8 becomes \ufffd, so the literal is always valid JSON.
std::string JsonQuoted(std::string_view utf8);

// How a JsonWriter lays the document out. Compact: no blanks at all. ItemPerLine: each
// element of the outermost container on a line of its own, indented by two blanks, the
// container's end on the next line when it holds any; within the elements ", " and ": ".
enum class JsonLayout { Compact, ItemPerLine };

// Writes one JSON document to a stream, putting the commas and colons itself. The caller
// keeps the grammar: a Key before each value inside an object, none in an array, every Begin
// closed by its End. Nothing is checked and nothing fails.
class JsonWriter {
  public:
    explicit JsonWriter(std::ostream& out, JsonLayout layout = JsonLayout::Compact)
        : out_(out), layout_(layout) {}

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The member name of the value that comes next.
    void Key(std::string_view name);
    void String(std::string_view utf8);
    void Number(std::int64_t value);
    void Bool(bool value);
    void Null();

  private:
    void BeforeValue();
    void EndContainer(char close);
    bool Spaced() const { return layout_ == JsonLayout::ItemPerLine; }

    std::ostream& out_;
    JsonLayout layout_;
    // For each open object or array: true while it has no element yet.
    std::vector<bool> empty_;
    bool afterKey_ = false;
};

}  // namespace skn::cli
