/*
 * Builds JSON text directly in one string, without a document tree. has_members_ holds a flag for
 * each open object or array that tells whether a comma is due, and its size gives the indentation
 * depth. Keys and values pass through before_value, which writes the separator, while after_key_
 * suppresses it for the value that belongs to a key. Callers must pair begin and end calls and
 * write a key before each object member, since the nesting is not checked here.
 */
#include "lib/json/json_writer.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "lib/utf8.h"
#include "platform/free_memory.h"

namespace tavix::json {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// From this capacity on a buffer's pages are mapped before it is written.
constexpr std::size_t kMappedAtOnceBytes = std::size_t{1} << 20;

// The escape of a byte below 0x20, a quote or a backslash.
void append_escape(unsigned char byte, std::string& out) {
  switch (byte) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
  }
  // Other control bytes become four hex digits: 0x1f gives 00, then 1 and f.
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u00";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

template <class Integer>
void append_integer(Integer value, std::string& out) {
  // Room for the longest 64-bit value, which takes 20 characters: 20 digits, or a minus sign and
  // 19 digits.
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, written.ptr);
}

}  // namespace

// Bytes that need no escape are copied in runs, not one by one. For a"b, the quote at offset 1
// flushes a, its escape is appended, run moves to 2 and the final append copies b.
void append_json_string(std::string_view text, std::string& out) {
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t offset = 0;
  while (offset < text.size()) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte >= 0x20 && byte != '"' && byte != '\\' && byte < 0x80) {
      ++offset;
      continue;
    }
    if (byte >= 0x80) {
      const std::size_t start = offset;
      const char32_t code_point = next_code_point(text, offset);
      // A replacement character can mean malformed input or a genuine U+FFFD in the text. Only the
      // source bytes tell them apart, and a genuine one stays in the run.
      if (code_point != kReplacementCharacter ||
          text.substr(start, offset - start) == kReplacement) {
        continue;  // well-formed: stays in the run
      }
      out.append(text.data() + run, start - run);
      out += kReplacement;
      run = offset;
      continue;
    }
    out.append(text.data() + run, offset - run);
    append_escape(byte, out);
    run = ++offset;
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

void JsonWriter::break_line() {
  if (layout_ != JsonLayout::kIndented) return;
  out_ += '\n';
  out_.append(2 * has_members_.size(), ' ');
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_members_.empty()) return;
  if (has_members_.back()) out_ += ',';
  has_members_.back() = true;
  break_line();
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  has_members_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  const bool had_members = has_members_.back();
  // Popped before the line break, so the closing brace is indented one level less than the
  // members. An empty object stays {} on one line.
  has_members_.pop_back();
  if (had_members) break_line();
  out_ += '}';
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  has_members_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  const bool had_members = has_members_.back();
  has_members_.pop_back();
  if (had_members) break_line();
  out_ += ']';
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  // The comma and line break go before the key, so the value after it adds none: a second member b
  // with value 2 appends ,"b":2 in the compact layout.
  before_value();
  append_json_string(name, out_);
  out_ += layout_ == JsonLayout::kIndented ? ": " : ":";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(text, out_);
  return *this;
}

JsonWriter& JsonWriter::number(std::int64_t value) {
  before_value();
  append_integer(value, out_);
  return *this;
}

JsonWriter& JsonWriter::number(std::uint64_t value) {
  before_value();
  append_integer(value, out_);
  return *this;
}

JsonWriter& JsonWriter::number(double value) {
  before_value();
  // NaN takes this path too.
  if (!std::isfinite(value)) {
    out_ += "null";  // JSON has no infinities
    return *this;
  }
  char digits[32];
  // Gives the shortest text that reads back as the same double. 3.0 comes out as 3 and gets its .0
  // below, while 1e+30 has an e and stays as it is.
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  const std::string_view shortest(digits, written.ptr - digits);
  out_ += shortest;
  // A whole number keeps its ".0", so the page reads it back as written.
  if (shortest.find_first_of(".e") == std::string_view::npos) out_ += ".0";
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::value(const JsonText& value) {
  before_value();
  out_ += value.text();
  return *this;
}

JsonWriter& JsonWriter::string_or_null(const std::optional<std::string>& text) {
  return text ? string(*text) : null();
}

JsonWriter& JsonWriter::string_list(const std::vector<std::string>& texts) {
  begin_array();
  for (const std::string& text : texts) string(text);
  return end_array();
}

JsonWriter& JsonWriter::reserve(std::size_t bytes) {
  // Must come before the mapping, since growing may move the buffer.
  out_.reserve(bytes);
  // A big reply's pages are all written soon: mapped at once they cost far less than a fault
  // each.
  if (out_.capacity() >= kMappedAtOnceBytes) {
    platform::map_for_writing(out_.data(), out_.capacity());
  }
  return *this;
}

JsonText JsonWriter::take() {
  has_members_.clear();
  after_key_ = false;
  // Leaves out_ empty, so the writer can start a new text in the same layout.
  return JsonText::verbatim(std::exchange(out_, {}));
}

}  // namespace tavix::json
