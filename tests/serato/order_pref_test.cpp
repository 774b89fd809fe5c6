/*
 * Tests the neworder.pref codec: UTF-16 big-endian text with a header line, one "[crate]" line per
 * entry and a footer line. Accepted text goes from pref_bytes through the parser into header,
 * entries and footer, then through the serializer, and must give the same bytes again. A file of
 * another shape must be refused with an exact message, not read in part.
 */
#include "serato/order_pref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serato/utf16.h"

namespace tavix::serato {
namespace {

// The file bytes of a decoded text, spelled with the codec's own encoder.
std::vector<std::uint8_t> pref_bytes(std::string_view text) { return encode_utf16_be(text); }

TEST(NeworderPref, ParsesEntriesAndSerializesBackToTheSameBytes) {
  struct Case {
    const char* text;
    std::vector<std::string> entries;
  };
  // The parser strips "[crate]" but leaves "%%" in the entry, so a nested crate stays one string.
  // Only a newline ends a line, which is why "A\r" keeps its carriage return.
  const std::vector<Case> cases = {
      {"[begin record]\n[end record]\n", {}},
      {"[begin record]\n[crate]House\n[crate]House%%Deep\n[end record]\n",
       {"House", "House%%Deep"}},
      // An entry may be empty, and a carriage return inside an entry is plain text.
      {"[begin record]\n[crate]\n[crate]A\r\n[end record]\n", {"", "A\r"}},
      {"[begin record]\n[crate]Música %%\xF0\x9F\x8E\xB5\n[end record]\n",
       {"Música %%\xF0\x9F\x8E\xB5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto bytes = pref_bytes(c.text);
    auto pref = parse_neworder_pref(bytes);
    ASSERT_TRUE(pref.ok()) << pref.error();
    EXPECT_EQ(pref->header, "[begin record]");
    EXPECT_EQ(pref->entries, c.entries);
    EXPECT_EQ(pref->footer, "[end record]");
    EXPECT_EQ(serialize_neworder_pref(*pref), bytes);
  }
}

TEST(NeworderPref, SerializesAsBigEndianWithoutByteOrderMark) {
  const NeworderPref pref{"[begin record]", {"A"}, "[end record]"};
  const auto bytes = serialize_neworder_pref(pref);
  // Stops the test here if the result is too short, as the reads below would run past its end.
  ASSERT_GE(bytes.size(), 2u);
  // '[' is 0x5B, so big-endian order puts a zero byte first. Little-endian order would swap the
  // two, and a byte-order mark would take their place.
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], '[');
}

TEST(NeworderPref, RejectsBrokenFilesWithTheExactText) {
  struct Case {
    const char* name;
    // Bytes, not text, because the encoder cannot produce an odd length or a lone surrogate.
    std::vector<std::uint8_t> bytes;
    std::string error;
  };
  // An empty file gets the newline message, so that check comes before the one for length. Lines
  // split at the newline alone, so a CRLF file fails on its header, which still ends in "\r". A
  // byte-order mark is likewise kept as part of the first line. Just one final newline is taken
  // off, so a second one leaves an empty last line where the footer should be. Quoted lines are
  // escaped to make invisible characters show in the message.
  const std::vector<Case> cases = {
      {"odd length", {0x00, '[', 0x00}, "UTF-16 byte length must be even"},
      {"lone surrogate", {0xD8, 0x00, 0x00, '\n'}, "invalid utf-16: lone surrogate found"},
      {"empty file", {}, "neworder.pref: expected the file to end with a newline"},
      {"missing final newline", pref_bytes("[begin record]\n[end record]"),
       "neworder.pref: expected the file to end with a newline"},
      {"header only", pref_bytes("[begin record]\n"),
       "neworder.pref: file too short to contain a header and footer"},
      {"CRLF line ends", pref_bytes("[begin record]\r\n[crate]A\r\n[end record]\r\n"),
       "neworder.pref: unexpected first line \"[begin record]\\r\" (expected \"[begin record]\")"},
      {"byte-order mark", pref_bytes("\xEF\xBB\xBF[begin record]\n[end record]\n"),
       "neworder.pref: unexpected first line \"\\u{feff}[begin record]\" (expected \"[begin "
       "record]\")"},
      {"wrong footer", pref_bytes("[begin record]\n[crate]A\n[end]\n"),
       "neworder.pref: unexpected last line \"[end]\" (expected \"[end record]\")"},
      {"two final newlines", pref_bytes("[begin record]\n[end record]\n\n"),
       "neworder.pref: unexpected last line \"\" (expected \"[end record]\")"},
      {"blank line", pref_bytes("[begin record]\n[crate]A\n\n[end record]\n"),
       "neworder.pref: unrecognized line, refusing to modify the file: \"\""},
      {"foreign line with quotes and controls",
       pref_bytes("[begin record]\n[crate]A\n[x] \"q\" \\ \t\x01\n[end record]\n"),
       "neworder.pref: unrecognized line, refusing to modify the file: \"[x] \\\"q\\\" \\\\ "
       "\\t\\u{1}\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pref = parse_neworder_pref(c.bytes);
    ASSERT_FALSE(pref.ok());
    EXPECT_EQ(pref.error(), c.error);
  }
}

}  // namespace
}  // namespace tavix::serato
