/*
 * Checks two steps on a reply's way to the page: that deflated() packs a list of text pieces into
 * one zlib stream that unpacks to their concatenation, and that BridgeReply's pieces add up to the
 * text of bridge_reply_json().
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "shell/bridge/reply_json.h"
#include "shell/window/deflated_reply.h"

namespace tavix::shell {
namespace {

// `size` must be at least the unpacked length, or uncompress reports an error. It sets `length` to
// what it wrote, and the resize lets a short result show up in the comparison.
std::string inflated(const std::string& packed, std::size_t size) {
  std::string out(size, '\0');
  uLongf length = size;
  const int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                                reinterpret_cast<const Bytef*>(packed.data()), packed.size());
  EXPECT_EQ(status, Z_OK);
  out.resize(length);
  return out;
}

// Bytes that hardly compress, so the packed text outgrows the writer's output steps.
std::string noise(std::size_t size) {
  // A fixed seed gives the same bytes on every run.
  std::mt19937 random(7);
  std::string out(size, '\0');
  for (char& byte : out) byte = static_cast<char>(random());
  return out;
}

TEST(ReplyPackingTest, DeflatedPiecesInflateToTheirTextByteForByte) {
  const std::string paths(3 << 20, 'a');
  const std::string noisy = noise(700 * 1024);
  const std::string_view mixed = noisy;
  // The cases cover no pieces, empty pieces, a long run that packs well and noise that does not.
  // The last one splits a two-byte character between pieces.
  const std::vector<std::vector<std::string_view>> cases = {
      {},
      {""},
      {"{\"ok\":", "", "}"},
      {"{\"ok\":", paths, "}"},
      {"{\"ok\":", mixed, "}"},
      {mixed.substr(0, 1), "\xc3", "\xa7\xc3\xa3o", mixed.substr(1)},
  };
  for (const auto& pieces : cases) {
    std::string whole;
    for (std::string_view piece : pieces) whole += piece;
    EXPECT_EQ(inflated(deflated(pieces), whole.size()), whole) << whole.size() << " bytes";
  }
}

TEST(ReplyPackingTest, ReplyPiecesMakeTheBridgeText) {
  const std::vector<CommandReply> replies = {
      json::JsonText(),
      json::JsonText::verbatim("{\"changes\":[\"Ação\"]}"),
      make_error("the \"library\" folder is gone"),
  };
  for (const CommandReply& reply : replies) {
    // Built from a copy, because `reply` is still needed for the expected text.
    const BridgeReply pieces{CommandReply(reply)};
    EXPECT_EQ(pieces.text(), bridge_reply_json(reply));
    EXPECT_EQ(pieces.size(), pieces.text().size());
  }
}

}  // namespace
}  // namespace tavix::shell
