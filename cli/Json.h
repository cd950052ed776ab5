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

// Writes one JSON document compactly to a stream, putting the commas and colons itself.
// The caller keeps the grammar: a Key before each value inside an object, none in an
// array, every Begin closed by its End. Nothing is checked and nothing fails.
class JsonWriter {
  public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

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

    std::ostream& out_;
    // For each open object or array: true while it has no element yet.
    std::vector<bool> empty_;
    bool afterKey_ = false;
};

}  // namespace skn::cli
