#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::json {

// One JSON value as text in well-formed UTF-8, ready to send as it is.
class JsonText {
 public:
  // `null`.
  JsonText() : text_("null") {}
  // Text the caller knows to be one valid JSON value.
  static JsonText verbatim(std::string text) { return JsonText(std::move(text)); }

  const std::string& text() const { return text_; }
  std::string take() && { return std::move(text_); }

 private:
  explicit JsonText(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// How the writer lays out what it writes.
enum class JsonLayout {
  kCompact,  // no whitespace: replies, events and request bodies
  // One member or item a line, two spaces a level, ": " after keys, empty containers as {} and
  // [], no final line break: the program's own files
  kIndented,
};

// Writes JSON straight to text, laid out as nlohmann's dump writes it (compact, or with an
// indent of 2): keys and items in the order written, control characters escaped, non-ASCII
// and "/" as they are, and bytes that are not UTF-8 replaced with U+FFFD. Commas and line
// breaks are its job; the caller pairs every begin with its end.
class JsonWriter {
 public:
  explicit JsonWriter(JsonLayout layout = JsonLayout::kCompact) : layout_(layout) {}

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // The next member's name; its value follows.
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view text);
  JsonWriter& number(std::int64_t value);
  JsonWriter& number(std::uint64_t value);
  JsonWriter& number(int value) { return number(static_cast<std::int64_t>(value)); }
  JsonWriter& number(unsigned value) { return number(static_cast<std::uint64_t>(value)); }
  JsonWriter& number(double value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  JsonWriter& value(const JsonText& value);
  // The value, or null when there is none.
  JsonWriter& string_or_null(const std::optional<std::string>& text);
  template <class Number>
  JsonWriter& number_or_null(const std::optional<Number>& value) {
    return value ? number(*value) : null();
  }
  JsonWriter& string_list(const std::vector<std::string>& texts);

  // Room for this many bytes of text, so that a reply of known size grows in one step.
  JsonWriter& reserve(std::size_t bytes);

  // The whole value written so far; the writer starts over empty.
  JsonText take();

 private:
  void before_value();
  // A line break and the indent of the current depth, when indented.
  void break_line();

  JsonLayout layout_;
  std::string out_;
  // One entry per open object or array: whether it holds a member yet.
  std::vector<bool> has_members_;
  bool after_key_ = false;
};

// Appends `text` as a JSON string, with its quotes.
void append_json_string(std::string_view text, std::string& out);

}  // namespace tavix::json
