#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "serato/bytes.h"

namespace tavix::serato {

// The first line of "neworder.pref".
inline constexpr std::string_view kNeworderHeader = "[begin record]";
// The last line of "neworder.pref".
inline constexpr std::string_view kNeworderFooter = "[end record]";

// Serato's crate order: one crate name per entry, sub-crates named with their parents joined
// by "%%", in sidebar order.
struct NeworderPref {
  std::string header;
  std::vector<std::string> entries;
  std::string footer;

  bool operator==(const NeworderPref&) const = default;
};

// Reads the file's bytes strictly; any line it does not understand fails the whole parse.
Result<NeworderPref> parse_neworder_pref(ByteView bytes);

// The file's bytes: header, one "[crate]" line per entry, footer, each ended by a line feed,
// as UTF-16BE.
Bytes serialize_neworder_pref(const NeworderPref& pref);

}  // namespace tavix::serato
