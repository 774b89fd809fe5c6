/*
 * Reads JSON from text one value at a time: the caller asks for the type it expects, and the
 * reader moves index_ past the value or records an error. Objects and arrays go through callbacks,
 * which use the same reader for what they contain. The first error stays in error_ and makes later
 * value reads fail at once. After a key, colon_pending_ tells the next value read to take the
 * colon first. Errors set without a position get one from fix_position. finish belongs after the
 * outermost value and rejects leftover text.
 */
#include "lib/json/text_reader.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "lib/utf8.h"

namespace tavix::json {

namespace {

// The four characters JSON allows between tokens. Others that isspace would accept, such as a form
// feed, are treated as unexpected bytes.
bool is_whitespace(unsigned char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Adds the code point to `out` unless the caller only checks the text.
void append_code_point(std::string* out, std::uint32_t code_point) {
  if (out != nullptr) append_utf8(static_cast<char32_t>(code_point), *out);
}

// Gives -1 for a byte that is not a hex digit, by which decode_hex_escape knows the group is bad.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Stops the build when a change to TextReader breaks what the concept asks of it.
static_assert(JsonFieldSource<TextReader>);

TextReader::TextReader(std::string_view text, TextChecks checks) : text_(text), checks_(checks) {}

// Lets a callback report a failure of its own. An error without a position gets one when the
// enclosing read_map, read_seq or read_struct ends. If an error is already set, this one is
// dropped.
void TextReader::fail(ReadError error) { set(std::move(error)); }

// Keeps the first error, since later ones may just follow from it, and returns false so that a
// bool method can fail with `return set(...)`.
bool TextReader::set(ReadError error) {
  if (!error_) error_ = std::move(error);
  return false;
}

// position_of gives a line of at least 1, so an error placed once counts as having a position, and
// the calls made by outer containers leave the innermost position alone.
void TextReader::fix_position() {
  if (error_ && !error_->has_position()) {
    const Position position = position_of(index_);
    error_->line = position.line;
    error_->column = position.column;
  }
}

// Returns the byte as unsigned, so that bytes from 0x80 up do not compare as negative in range
// checks such as `c < 0x20`.
std::optional<unsigned char> TextReader::peek() const {
  if (index_ >= text_.size()) return std::nullopt;
  return static_cast<unsigned char>(text_[index_]);
}

std::optional<unsigned char> TextReader::skip_whitespace() {
  while (index_ < text_.size() && is_whitespace(static_cast<unsigned char>(text_[index_]))) {
    ++index_;
  }
  return peek();
}

std::optional<unsigned char> TextReader::next_char() {
  auto c = peek();
  if (c) ++index_;
  return c;
}

TextReader::Position TextReader::position_of(std::size_t index) const {
  Position position{1, 0};
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
    if (text_[i] == '\n') {
      ++position.line;
      line_start = i + 1;
    }
  }
  position.column = index - line_start;
  return position;
}

ReadError TextReader::at(std::string message, std::size_t index) const {
  const Position position = position_of(index);
  return ReadError{std::move(message), position.line, position.column};
}

// Counts the peeked byte as if it had been read, so an error on the first byte of the text is at
// column 1. At the end of the text there is no such byte, and the bound keeps the position within
// the text.
ReadError TextReader::at_peek(std::string message) const {
  return at(std::move(message), std::min(index_ + 1, text_.size()));
}

// Matches the rest of a literal whose first letter the caller has consumed. It does not look past
// the last letter: in "nullx" the x is left for the next step to reject.
bool TextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    auto c = next_char();
    if (!c) return set(here("EOF while parsing a value"));
    if (*c != static_cast<unsigned char>(expected)) return set(here("expected ident"));
  }
  return true;
}

// Reads a number whose minus sign, if it had one, is already consumed and told by `positive`.
// Whole digits gather in significand. A fraction, an exponent or an overflow makes the result
// floating point, converted from the number's text instead of from significand.
std::optional<TextReader::Number> TextReader::parse_number(bool positive) {
  auto first = next_char();
  if (!first) {
    set(here("EOF while parsing a value"));
    return std::nullopt;
  }
  std::uint64_t significand = 0;
  bool overflowed = false;
  const std::size_t digits_start = index_ - 1;
  if (*first == '0') {
    // JSON has no leading zeros: 01 fails here, while 0, 0.5 and 0e1 go on.
    if (auto c = peek(); c && is_digit(*c)) {
      set(at_peek("invalid number"));
      return std::nullopt;
    }
  } else if (*first >= '1' && *first <= '9') {
    significand = *first - '0';
    while (auto c = peek()) {
      if (!is_digit(*c)) break;
      const std::uint64_t digit = *c - '0';
      // Tests before multiplying, because unsigned arithmetic wraps without notice. After
      // 1844674407370955161 a 5 still fits and gives UINT64_MAX, while a 6 overflows. The digits
      // after an overflow are still consumed, so that the whole number reaches strtod.
      if (significand > (UINT64_MAX - digit) / 10) overflowed = true;
      if (!overflowed) significand = significand * 10 + digit;
      eat();
    }
  } else {
    set(here("invalid number"));
    return std::nullopt;
  }

  bool is_float = overflowed;
  if (auto c = peek(); c && *c == '.') {
    eat();
    bool any_digit = false;
    while (auto d = peek()) {
      if (!is_digit(*d)) break;
      any_digit = true;
      eat();
    }
    if (!any_digit) {
      set(peek() ? at_peek("invalid number") : at_peek("EOF while parsing a value"));
      return std::nullopt;
    }
    is_float = true;
  }
  if (auto c = peek(); c && (*c == 'e' || *c == 'E')) {
    eat();
    if (auto sign = peek(); sign && (*sign == '+' || *sign == '-')) eat();
    auto d = next_char();
    if (!d) {
      set(here("EOF while parsing a value"));
      return std::nullopt;
    }
    if (!is_digit(*d)) {
      set(here("invalid number"));
      return std::nullopt;
    }
    while (auto more = peek()) {
      if (!is_digit(*more)) break;
      eat();
    }
    is_float = true;
  }

  Number number{};
  if (is_float) {
    // The copy gives strtod a terminated string that ends where the number does.
    const std::string digits(text_.substr(digits_start, index_ - digits_start));
    double value = std::strtod(digits.c_str(), nullptr);
    // A number such as 1e400 comes back as infinity, which JSON cannot express, so it is refused.
    if (std::isinf(value)) {
      set(here("number out of range"));
      return std::nullopt;
    }
    number.kind = Number::Kind::kFloat;
    number.float_value = positive ? value : -value;
  } else if (positive) {
    number.kind = Number::Kind::kUnsigned;
    number.unsigned_value = significand;
  } else {
    // Negates in unsigned arithmetic, where wrapping is defined, and judges by the sign of the
    // result. 5 gives -5 and 2^63 gives INT64_MIN, but 2^63 + 1 wraps to INT64_MAX, whose sign
    // shows that the number did not fit.
    const auto negated = static_cast<std::int64_t>(0 - significand);
    if (significand == 0 || negated >= 0) {
      // -0 and magnitudes beyond the signed range read as floating point.
      number.kind = Number::Kind::kFloat;
      number.float_value = -static_cast<double>(significand);
    } else {
      number.kind = Number::Kind::kSigned;
      number.signed_value = negated;
    }
  }
  return number;
}

std::optional<std::uint16_t> TextReader::decode_hex_escape() {
  // With fewer than four bytes left the text ends inside the escape, so index_ moves to the end
  // before the error is set.
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    set(here("EOF while parsing a string"));
    return std::nullopt;
  }
  int value = 0;
  bool valid = true;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(static_cast<unsigned char>(text_[index_ + i]));
    if (digit < 0) valid = false;
    value = value * 16 + digit;
  }
  // The four bytes are passed over before a bad digit is reported, so the error is set behind the
  // whole group. With a bad digit, value is meaningless and goes unused.
  index_ += 4;
  if (!valid) {
    set(here("invalid escape"));
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Handles one escape whose backslash is already consumed. A null `out` means the text is checked
// but not stored. `validate` makes a surrogate without its partner an error.
bool TextReader::parse_escape(std::string* out, bool validate) {
  auto c = next_char();
  if (!c) return set(here("EOF while parsing a string"));
  auto push = [out](char ch) {
    if (out) *out += ch;
  };
  switch (*c) {
    case '"':
      push('"');
      return true;
    case '\\':
      push('\\');
      return true;
    case '/':
      push('/');
      return true;
    case 'b':
      push('\b');
      return true;
    case 'f':
      push('\f');
      return true;
    case 'n':
      push('\n');
      return true;
    case 'r':
      push('\r');
      return true;
    case 't':
      push('\t');
      return true;
    case 'u':
      break;
    default:
      return set(here("invalid escape"));
  }
  auto first = decode_hex_escape();
  if (!first) return false;
  std::uint32_t unit = *first;
  // DC00 to DFFF can only be the second half of a pair, so it may not come first.
  if (validate && unit >= 0xDC00 && unit <= 0xDFFF) {
    return set(here("lone leading surrogate in hex escape"));
  }
  while (true) {
    if (unit < 0xD800 || unit > 0xDBFF) {
      append_code_point(out, unit);
      return true;
    }
    const std::uint32_t lead = unit;
    for (char expected : std::string_view("\\u")) {
      auto next = peek();
      if (!next) return set(here("EOF while parsing a string"));
      if (*next != static_cast<unsigned char>(expected)) {
        if (validate) {
          eat();
          return set(here("unexpected end of hex escape"));
        }
        append_code_point(out, lead);
        return true;
      }
      eat();
    }
    auto second = decode_hex_escape();
    if (!second) return false;
    if (*second < 0xDC00 || *second > 0xDFFF) {
      if (validate) return set(here("lone leading surrogate in hex escape"));
      append_code_point(out, lead);
      // The second unit may itself open a pair, so it goes round the loop as a new first unit.
      unit = *second;
      continue;
    }
    append_code_point(out, (((lead - 0xD800) << 10) | (*second - 0xDC00)) + 0x10000);
    return true;
  }
}

// Reads up to and including the closing quote and appends the decoded text to `out` unless that is
// null. With TextChecks::kWholeText, strings that are merely skipped get their surrogates and
// UTF-8 checked too; otherwise bytes from 0x80 up are copied without a check.
bool TextReader::parse_string(std::string* out, bool validate) {
  const bool whole_text = checks_ == TextChecks::kWholeText;
  validate = validate || whole_text;
  // The opening quote has been consumed.
  while (true) {
    if (index_ >= text_.size()) return set(here("EOF while parsing a string"));
    const auto c = static_cast<unsigned char>(text_[index_]);
    if (c == '"') {
      eat();
      return true;
    }
    if (c == '\\') {
      eat();
      if (!parse_escape(out, validate)) return false;
      continue;
    }
    // JSON wants control characters escaped, so a raw line break or tab inside a string fails.
    // 0x7f is not among them and passes.
    if (c < 0x20) {
      eat();
      return set(here("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (c >= 0x80 && whole_text) {
      const std::size_t start = index_;
      // A U+FFFD written in the text is well-formed; only a substituted one means bad bytes.
      if (next_code_point(text_, index_) == kReplacementCharacter &&
          text_.substr(start, index_ - start) != "\xEF\xBF\xBD") {
        return set(here("invalid unicode code point"));
      }
      if (out) out->append(text_.substr(start, index_ - start));
      continue;
    }
    if (out) *out += static_cast<char>(c);
    eat();
  }
}

// Names the value at index_ in an "invalid type" error. Scalars are read to their end first, so
// the position falls behind them, and a malformed one such as "tru" reports its own syntax error
// instead. Arrays and objects are told by their opening byte and stay unread.
void TextReader::fail_invalid_type(std::string_view expected) {
  auto c = peek();
  ReadError error;
  if (!c) {
    set(at_peek("expected value"));
    return;
  }
  switch (*c) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return;
      error = invalid_type(describe_null(), expected);
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return;
      error = invalid_type(describe_bool(true), expected);
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return;
      error = invalid_type(describe_bool(false), expected);
      break;
    case '"': {
      eat();
      std::string text;
      if (!parse_string(&text, true)) return;
      error = invalid_type(describe_string(text), expected);
      break;
    }
    case '[':
      error = invalid_type(describe_sequence(), expected);
      break;
    case '{':
      error = invalid_type(describe_map(), expected);
      break;
    default: {
      if (*c != '-' && !is_digit(*c)) {
        set(at_peek("expected value"));
        return;
      }
      const bool positive = *c != '-';
      if (!positive) eat();
      auto number = parse_number(positive);
      if (!number) return;
      switch (number->kind) {
        case Number::Kind::kUnsigned:
          error = invalid_type(describe_unsigned(number->unsigned_value), expected);
          break;
        case Number::Kind::kSigned:
          error = invalid_type(describe_signed(number->signed_value), expected);
          break;
        case Number::Kind::kFloat:
          error = invalid_type(describe_float(number->float_value), expected);
          break;
      }
    }
  }
  set(std::move(error));
  fix_position();
}

// Common start of the value reads: takes a pending colon, skips whitespace and returns the value's
// first byte. The byte is not consumed, because fail_invalid_type must still find it when the type
// is wrong.
std::optional<unsigned char> TextReader::start_value() {
  if (failed() || !take_pending_colon()) return std::nullopt;
  auto c = skip_whitespace();
  if (!c) set(at_peek("EOF while parsing a value"));
  return c;
}

std::optional<TextReader::Number> TextReader::read_number(std::string_view type_name) {
  auto c = start_value();
  if (!c) return std::nullopt;
  if (*c != '-' && !is_digit(*c)) {
    fail_invalid_type(type_name);
    return std::nullopt;
  }
  const bool positive = *c != '-';
  if (!positive) eat();
  return parse_number(positive);
}

// An integer outside the range is an "invalid value", but a floating point number is an "invalid
// type": 1.0 is refused even where 1 would fit. So is -0, which parse_number returns as floating
// point.
void TextReader::fail_out_of_range(const Number& number, std::string_view type_name) {
  switch (number.kind) {
    case Number::Kind::kUnsigned:
      set(invalid_value(describe_unsigned(number.unsigned_value), type_name));
      break;
    case Number::Kind::kSigned:
      set(invalid_value(describe_signed(number.signed_value), type_name));
      break;
    case Number::Kind::kFloat:
      set(invalid_type(describe_float(number.float_value), type_name));
      break;
  }
  fix_position();
}

std::optional<bool> TextReader::read_bool() {
  auto c = start_value();
  if (!c) return std::nullopt;
  if (*c == 't' || *c == 'f') {
    eat();
    if (!parse_ident(*c == 't' ? "rue" : "alse")) return std::nullopt;
    return *c == 't';
  }
  fail_invalid_type("a boolean");
  return std::nullopt;
}

// A negative integer arrives as kSigned and so fails whatever `max` is, with the number named in
// the message.
std::optional<std::uint64_t> TextReader::read_unsigned(std::uint64_t max,
                                                       std::string_view type_name) {
  auto number = read_number(type_name);
  if (!number) return std::nullopt;
  if (number->kind == Number::Kind::kUnsigned && number->unsigned_value <= max) {
    return number->unsigned_value;
  }
  fail_out_of_range(*number, type_name);
  return std::nullopt;
}

std::optional<std::int64_t> TextReader::read_signed(std::int64_t min, std::int64_t max,
                                                    std::string_view type_name) {
  auto number = read_number(type_name);
  if (!number) return std::nullopt;
  // Integers without a minus sign arrive as kUnsigned and are compared with `max` alone. That
  // needs `min` to be at most 0 and `max` at least 0, as a negative `max` would convert to a huge
  // unsigned bound.
  if (number->kind == Number::Kind::kUnsigned &&
      number->unsigned_value <= static_cast<std::uint64_t>(max)) {
    return static_cast<std::int64_t>(number->unsigned_value);
  }
  if (number->kind == Number::Kind::kSigned && number->signed_value >= min &&
      number->signed_value <= max) {
    return number->signed_value;
  }
  fail_out_of_range(*number, type_name);
  return std::nullopt;
}

std::optional<std::string> TextReader::read_string() {
  auto c = start_value();
  if (!c) return std::nullopt;
  if (*c != '"') {
    fail_invalid_type("a string");
    return std::nullopt;
  }
  eat();
  std::string text;
  if (!parse_string(&text, true)) return std::nullopt;
  return text;
}

// Looks for null ahead of an optional value. On kValue the colon is taken but the value is not, so
// the read for its type can follow. The end of the text also gives kValue, which leaves the error
// to that read. Once an n is seen, the literal must be null.
NullCheck TextReader::read_null() {
  if (failed()) return NullCheck::kError;
  if (!take_pending_colon()) return NullCheck::kError;
  auto c = skip_whitespace();
  if (!c || *c != 'n') return NullCheck::kValue;
  eat();
  return parse_ident("ull") ? NullCheck::kNull : NullCheck::kError;
}

// Returns its error instead of setting it, because read_map also calls it after a failure. A
// closing brace that comes next is then still consumed, and an error without a position gets
// placed behind it.
std::optional<ReadError> TextReader::end_map() {
  auto c = skip_whitespace();
  if (!c) return at_peek("EOF while parsing an object");
  if (*c == '}') {
    eat();
    return std::nullopt;
  }
  return at_peek(*c == ',' ? "trailing comma" : "trailing characters");
}

// Meets a comma when read_elements stopped at its maximum. For a struct of two fields, [1,2,3]
// fails here with "trailing characters" and [1,2,] with "trailing comma".
std::optional<ReadError> TextReader::end_seq() {
  auto c = skip_whitespace();
  if (!c) return at_peek("EOF while parsing a list");
  if (*c == ']') {
    eat();
    return std::nullopt;
  }
  if (*c == ',') {
    eat();
    auto after = skip_whitespace();
    return at_peek(after && *after == ']' ? "trailing comma" : "trailing characters");
  }
  return at_peek("trailing characters");
}

// Passes each key to read_entry, which must then read or skip exactly one value through this
// reader; a value left unread fails the map at its colon. Repeated keys are passed on as they
// come. A false return ends the loop.
bool TextReader::read_map(const std::function<bool(std::string)>& read_entry) {
  auto c = start_value();
  if (!c) return false;
  if (*c != '{') {
    fail_invalid_type("a map");
    return false;
  }
  if (++depth_ > kRecursionLimit) return set(at_peek(std::string(kRecursionLimitExceeded)));
  eat();
  bool first = true;
  while (!failed()) {
    auto next = skip_whitespace();
    if (!next) {
      set(at_peek("EOF while parsing an object"));
      break;
    }
    if (*next == '}') break;
    if (!first) {
      if (*next != ',') {
        set(at_peek("expected `,` or `}`"));
        break;
      }
      eat();
      next = skip_whitespace();
    }
    first = false;
    if (!next) {
      set(at_peek("EOF while parsing a value"));
      break;
    }
    if (*next == '}') {
      set(at_peek("trailing comma"));
      break;
    }
    if (*next != '"') {
      set(at_peek("key must be a string"));
      break;
    }
    eat();
    std::string key;
    if (!parse_string(&key, true)) break;
    // The colon is left to the read of the value. A callback that rejects the key itself, as
    // read_struct does with duplicates, therefore reports that before a missing colon.
    colon_pending_ = true;
    if (!read_entry(std::move(key))) break;
  }
  --depth_;
  // Cleared in case the callback stopped before reading its value, so that the flag does not
  // outlive the entry.
  colon_pending_ = false;
  auto end_error = end_map();
  if (!failed() && end_error) set(std::move(*end_error));
  fix_position();
  return !failed();
}

bool TextReader::read_seq(const std::function<bool()>& read_element) {
  auto c = start_value();
  if (!c) return false;
  if (*c != '[') {
    fail_invalid_type("a sequence");
    return false;
  }
  read_elements(SIZE_MAX, [&](std::size_t) { return read_element(); });
  fix_position();
  return !failed();
}

// Serves read_seq and the array form of read_struct. It expects index_ at the opening bracket and
// returns how many elements the callback accepted, so one that failed is not counted.
std::size_t TextReader::read_elements(std::size_t max_elements,
                                      const std::function<bool(std::size_t)>& read_element) {
  if (++depth_ > kRecursionLimit) {
    set(at_peek(std::string(kRecursionLimitExceeded)));
    return 0;
  }
  eat();  // the opening bracket
  std::size_t count = 0;
  while (!failed() && count < max_elements) {
    auto next = skip_whitespace();
    if (!next) {
      set(at_peek("EOF while parsing a list"));
      break;
    }
    if (*next == ']') break;
    if (count > 0) {
      if (*next != ',') {
        set(at_peek("expected `,` or `]`"));
        break;
      }
      eat();
      next = skip_whitespace();
      // If the text ends after the comma, the callback still runs, and its value read reports the
      // end.
      if (next && *next == ']') {
        set(at_peek("trailing comma"));
        break;
      }
    }
    if (!read_element(count)) break;
    ++count;
  }
  --depth_;
  auto end_error = end_seq();
  if (!failed() && end_error) set(std::move(*end_error));
  return count;
}

// Accepts a record as an object, or as an array holding the values in the order of `fields`, and
// gives read_field the index of the field to read. required_fields has one bit per field, so there
// may be at most 64 fields.
bool TextReader::read_struct(std::string_view struct_name, std::span<const std::string_view> fields,
                             std::uint64_t required_fields,
                             const std::function<bool(std::size_t)>& read_field,
                             ArrayForm array_form) {
  auto c = start_value();
  if (!c) return false;
  const std::string expected = "struct " + std::string(struct_name);
  if (*c == '[') {
    const std::size_t count = read_elements(fields.size(), read_field);
    // With kEveryField a short array fails even if the fields it lacks are optional: [1] for two
    // fields gives "invalid length 1". Otherwise optional fields at the end may be left out.
    const std::uint64_t required_in_array =
        array_form == ArrayForm::kEveryField ? all_fields(fields.size()) : required_fields;
    if (!failed() && lacks_required_field(count, fields.size(), required_in_array)) {
      set(too_few_elements(count, struct_name, fields.size()));
    }
    fix_position();
    return !failed();
  }
  if (*c != '{') {
    fail_invalid_type(expected);
    return false;
  }
  std::vector<bool> seen(fields.size(), false);
  // Keys are read through read_map; a struct's own rules come on top.
  bool ok = read_map([&](std::string key) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i] != key) continue;
      if (seen[i]) return set(duplicate_field(fields[i]));
      seen[i] = true;
      return read_field(i);
    }
    // An unknown key is ignored, but its value must be passed over to reach the next key, and bad
    // syntax inside it still fails the read.
    return skip_value();
  });
  if (!ok) return false;
  // Runs after the object has closed, so the error is placed behind the brace. If several fields
  // are missing, the first in the order of `fields` is named.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if ((required_fields & (std::uint64_t{1} << i)) && !seen[i]) {
      set(missing_field(fields[i]));
      fix_position();
      return false;
    }
  }
  return true;
}

bool TextReader::skip_value() {
  if (failed() || !take_pending_colon()) return false;
  return skip_value_at_depth(0);
}

// Walks a value by recursion and checks its syntax without storing it. `depth` counts from the
// skipped value and does not include depth_. Numbers are parsed in full, so 1e400 fails here as
// well.
bool TextReader::skip_value_at_depth(int depth) {
  if (failed()) return false;
  if (depth > kRecursionLimit) return set(at_peek(std::string(kRecursionLimitExceeded)));
  auto c = skip_whitespace();
  if (!c) return set(at_peek("EOF while parsing a value"));
  switch (*c) {
    case 'n':
      eat();
      return parse_ident("ull");
    case 't':
      eat();
      return parse_ident("rue");
    case 'f':
      eat();
      return parse_ident("alse");
    case '"':
      eat();
      return parse_string(nullptr, false);
    case '[': {
      eat();
      if (auto next = skip_whitespace(); next && *next == ']') {
        eat();
        return true;
      }
      while (true) {
        // A comma must be followed by another value, so [1,] fails at the bracket with "expected
        // value".
        if (!skip_value_at_depth(depth + 1)) return false;
        auto next = skip_whitespace();
        if (!next) return set(at_peek("EOF while parsing a list"));
        eat();
        if (*next == ']') return true;
        if (*next != ',') {
          // Steps back over the byte just consumed, because at_peek counts the next byte itself.
          // Without this the column would be one too high.
          --index_;
          return set(at_peek("expected `,` or `]`"));
        }
      }
    }
    case '{': {
      eat();
      if (auto next = skip_whitespace(); next && *next == '}') {
        eat();
        return true;
      }
      while (true) {
        auto quote = skip_whitespace();
        if (!quote) return set(at_peek("EOF while parsing an object"));
        // Also stops {"a":1,}, where a brace stands in place of the next key.
        if (*quote != '"') return set(at_peek("key must be a string"));
        eat();
        if (!parse_string(nullptr, false)) return false;
        auto colon = skip_whitespace();
        if (!colon) return set(at_peek("EOF while parsing an object"));
        if (*colon != ':') return set(at_peek("expected `:`"));
        eat();
        if (!skip_value_at_depth(depth + 1)) return false;
        auto next = skip_whitespace();
        if (!next) return set(at_peek("EOF while parsing an object"));
        eat();
        if (*next == '}') return true;
        if (*next != ',') {
          --index_;
          return set(at_peek("expected `,` or `}`"));
        }
      }
    }
    default:
      if (*c == '-') {
        eat();
        return parse_number(false).has_value();
      }
      if (is_digit(*c)) return parse_number(true).has_value();
      return set(at_peek("expected value"));
  }
}

// Does nothing unless read_map has just handed out a key. The flag is cleared before the value is
// read; otherwise the first element of a nested array would be expected to have a colon too.
bool TextReader::take_pending_colon() {
  if (!colon_pending_) return true;
  auto colon = skip_whitespace();
  if (!colon) return set(at_peek("EOF while parsing an object"));
  if (*colon != ':') return set(at_peek("expected `:`"));
  eat();
  colon_pending_ = false;
  return true;
}

// Whitespace may follow the value, but nothing else: "1 2" fails at the 2.
bool TextReader::finish() {
  if (failed()) return false;
  if (skip_whitespace()) return set(at_peek("trailing characters"));
  return true;
}

}  // namespace tavix::json
