/*
 * Turns the text of neworder.pref into a header, entries and footer, and back into bytes. Parsing
 * decodes first, cuts the text at line feeds, then checks the first and last lines before it reads
 * those between, stopping at the first mismatch. Nothing is skipped or trimmed, so serializing a
 * parsed value gives the same text again.
 */
#include "serato/order_pref.h"

#include <string_view>

#include "serato/quoted_text.h"
#include "serato/utf16.h"

namespace tavix::serato {

namespace {

constexpr std::string_view kCratePrefix = "[crate]";

// The views point into the storage behind `text`, so the decoded string must outlive them.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      return lines;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
}

}  // namespace

Result<NeworderPref> parse_neworder_pref(ByteView bytes) {
  auto decoded = decode_utf16_be(bytes);
  if (!decoded) return std::move(decoded).take_error();
  std::string_view text = *decoded;
  if (text.empty() || text.back() != '\n') {
    return make_error("neworder.pref: expected the file to end with a newline");
  }
  // Without this, split_lines would add an empty last line and the footer check would fail.
  text.remove_suffix(1);
  const std::vector<std::string_view> lines = split_lines(text);
  // Header and footer alone are enough and give an empty entry list.
  if (lines.size() < 2) {
    return make_error("neworder.pref: file too short to contain a header and footer");
  }
  if (lines.front() != kNeworderHeader) {
    return make_error("neworder.pref: unexpected first line " + quoted_text(lines.front()) +
                      " (expected " + quoted_text(kNeworderHeader) + ")");
  }
  if (lines.back() != kNeworderFooter) {
    return make_error("neworder.pref: unexpected last line " + quoted_text(lines.back()) +
                      " (expected " + quoted_text(kNeworderFooter) + ")");
  }
  NeworderPref pref{std::string(kNeworderHeader), {}, std::string(kNeworderFooter)};
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    if (!lines[i].starts_with(kCratePrefix)) {
      return make_error("neworder.pref: unrecognized line, refusing to modify the file: " +
                        quoted_text(lines[i]));
    }
    // "[crate]House%%Deep" is stored as "House%%Deep"; the prefix comes back on serializing.
    pref.entries.emplace_back(lines[i].substr(kCratePrefix.size()));
  }
  return pref;
}

Bytes serialize_neworder_pref(const NeworderPref& pref) {
  std::string text = pref.header + "\n";
  for (const std::string& entry : pref.entries) {
    text += kCratePrefix;
    text += entry;
    text += '\n';
  }
  text += pref.footer + "\n";
  return encode_utf16_be(text);
}

}  // namespace tavix::serato
