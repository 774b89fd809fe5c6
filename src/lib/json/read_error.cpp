/*
 * Builds the messages of JSON reading errors. The describe functions name a found value by its
 * kind, with the content of booleans, numbers and strings, and invalid_type and invalid_value set
 * such a name before what was expected. The errors built here carry a message but no position:
 * line stays 0 until a reader of text input fills it in, and ReadError::text then appends line and
 * column to the message.
 */
#include "lib/json/read_error.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tavix::json {

std::string ReadError::text() const {
  if (!has_position()) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string describe_null() { return "null"; }

std::string describe_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string describe_unsigned(std::uint64_t value) {
  return "integer `" + std::to_string(value) + "`";
}

std::string describe_signed(std::int64_t value) {
  return "integer `" + std::to_string(value) + "`";
}

std::string describe_float(double value) { return "floating point `" + format_float(value) + "`"; }

namespace {

void append_debug_escaped(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

}  // namespace

std::string describe_string(std::string_view value) {
  std::string out = "string \"";
  append_debug_escaped(out, value);
  out += '"';
  return out;
}

std::string describe_sequence() { return "sequence"; }

std::string describe_map() { return "map"; }

std::string format_float(double value) {
  // NaN and the infinities go first, because their text has no exponent for the steps below to
  // parse.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Shortest round-trip digits in scientific form: d[.ddd]e[+-]x.
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
  std::string out;
  std::size_t pos = 0;
  if (!sci.empty() && sci[0] == '-') {
    out += '-';
    pos = 1;
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  // Gathers the digits without sign and point: -1.2345e+02 leaves "12345" here and 2 as the
  // exponent.
  for (std::size_t i = pos; i < e_pos; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  const int exponent = std::stoi(std::string(sci.substr(e_pos + 1)));
  const int length = static_cast<int>(digits.size());
  // kk: position of the decimal point relative to the digits.
  const int kk = exponent + 1;
  // kk picks one of four layouts. 1e+02 has one digit and kk 3, so two zeros and ".0" make 100.0.
  // 1.2345e+02 also has kk 3, which falls inside its digits: 123.45. 1.5e-04 has kk -3, so three
  // zeros follow the point: 0.00015. 1e+20 has kk 21 and keeps its exponent: 1e20.
  if (length <= kk && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(kk - length), '0');
    out += ".0";
  } else if (0 < kk && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (-5 < kk && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits.substr(0, 1);
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

ReadError invalid_type(const std::string& found, std::string_view expected) {
  return ReadError{"invalid type: " + found + ", expected " + std::string(expected)};
}

ReadError invalid_value(const std::string& found, std::string_view expected) {
  return ReadError{"invalid value: " + found + ", expected " + std::string(expected)};
}

ReadError invalid_length(std::size_t length, std::string_view expected) {
  return ReadError{"invalid length " + std::to_string(length) + ", expected " +
                   std::string(expected)};
}

// Bit i of `required` stands for field i, so field_count may be at most 64. With present 1,
// field_count 3 and required 0b101, bit 2 is set and the result is true; with 0b011 and present 2
// it is false.
bool lacks_required_field(std::size_t present, std::size_t field_count, std::uint64_t required) {
  for (std::size_t i = present; i < field_count; ++i) {
    if (required & (std::uint64_t{1} << i)) return true;
  }
  return false;
}

ReadError too_few_elements(std::size_t present, std::string_view struct_name,
                           std::size_t field_count) {
  return invalid_length(present, "struct " + std::string(struct_name) + " with " +
                                     std::to_string(field_count) +
                                     (field_count == 1 ? " element" : " elements"));
}

ReadError missing_field(std::string_view name) {
  return ReadError{"missing field `" + std::string(name) + "`"};
}

ReadError duplicate_field(std::string_view name) {
  return ReadError{"duplicate field `" + std::string(name) + "`"};
}

}  // namespace tavix::json
