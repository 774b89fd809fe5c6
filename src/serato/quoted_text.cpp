/*
 * Builds quoted message text one code point at a time, so a multi-byte character is kept whole or
 * escaped whole. Short escapes are tried first, then ICU's character category decides between the
 * character itself and its hex form.
 */
#include "serato/quoted_text.h"

#include <unicode/uchar.h>

#include <cstdio>

#include "lib/utf8.h"

namespace tavix::serato {

namespace {

// Controls, format characters, separators other than the plain space, private-use,
// surrogate and unassigned code points.
bool is_printable(char32_t code_point) {
  // Must come before the switch, since the plain space is itself a U_SPACE_SEPARATOR.
  if (code_point == ' ') return true;
  switch (u_charType(static_cast<UChar32>(code_point))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

void append_escaped(char32_t code_point, std::string& out) {
  switch (code_point) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    default:
      break;
  }
  if (is_printable(code_point)) {
    append_utf8(code_point, out);
    return;
  }
  char escape[16];
  std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(code_point));
  out += escape;
}

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  std::size_t offset = 0;
  while (offset < text.size()) append_escaped(next_code_point(text, offset), out);
  out += '"';
  return out;
}

}  // namespace tavix::serato
