/*
 * Checks parse_plan(), which turns a large JSON text into a list of steps for parsing it in
 * pieces, or answers an empty string when there is no plan. PlanFollower replays the steps against
 * the text and rebuilds the value, which is compared with the text parsed in one go. tracks() and
 * library() generate texts whose strings are full of quotes, brackets and backslashes. The
 * remaining tests bound the size of the ranges and list inputs that must get no plan.
 */
#include "shell/bridge/parse_plan.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tavix::shell {
namespace {

using Json = nlohmann::ordered_json;

// Follows a plan as the page does, with nlohmann's parser on each range; fails the test on a
// plan that does not fit its text.
struct PlanFollower {
  // The text that the plan's positions count from, which may be longer than the value that was
  // planned.
  std::string_view text;
  std::size_t longest_range = 0;

  // Keeps a stack of open containers, each with the key it will have in its parent. Kind 2 closes
  // the innermost, 3 parses a range into it, 0 opens an object and any other kind an array. For
  // {"a":1} the plan [[0],[3,1,6],[2]] opens an object, parses "a":1 from positions 1 to 6, and
  // closes it as the root.
  Json follow(const Json& plan) {
    std::vector<std::pair<Json, std::string>> open;
    Json root;
    bool closed = false;
    for (const Json& step : plan) {
      const int kind = step.at(0).get<int>();
      if (kind == 3) {
        const auto start = step.at(1).get<std::size_t>();
        const auto end = step.at(2).get<std::size_t>();
        longest_range = std::max(longest_range, end - start);
        Json& parent = open.back().first;
        const std::string inner(text.substr(start, end - start));
        if (parent.is_array()) {
          // A range holds elements without their enclosing brackets, so they are added to make
          // valid JSON. Inserting at the end keeps the order over several ranges.
          const Json items = Json::parse("[" + inner + "]");
          parent.insert(parent.end(), items.begin(), items.end());
        } else {
          const Json members = Json::parse("{" + inner + "}");
          for (const auto& [key, value] : members.items()) parent[key] = value;
        }
      } else if (kind == 2) {
        // The pair is moved out before the pop destroys it. The key is used only when the parent
        // is an object.
        auto [value, key] = std::move(open.back());
        open.pop_back();
        if (open.empty()) {
          root = std::move(value);
          closed = true;
        } else if (open.back().first.is_array()) {
          open.back().first.push_back(std::move(value));
        } else {
          open.back().first[key] = std::move(value);
        }
      } else {
        std::string key;
        // An opening step with three entries gives the range of its key, quotes included; parsing
        // it resolves escapes. Without a range the key stays empty, as for the root or an array
        // element.
        if (step.size() == 3) {
          const auto start = step.at(1).get<std::size_t>();
          key = Json::parse(text.substr(start, step.at(2).get<std::size_t>() - start));
        }
        open.emplace_back(kind == 0 ? Json::object() : Json::array(), key);
      }
    }
    EXPECT_TRUE(closed && open.empty());
    return root;
  }
};

// The escaped quotes, commas and brackets inside each string are there to mislead a scan that
// loses track of where strings begin and end.
std::string tracks(int count, const std::string& folder) {
  std::string out = "[";
  for (int t = 0; t < count; ++t) {
    if (t > 0) out += ",";
    out += "\"" + folder + "/Faixa " + std::to_string(t) + " \\\"ação\\\" [1], {x}.mp3\"";
  }
  return out + "]";
}

std::string library(int crates, int per_crate) {
  std::string out = "{\"changes\":[";
  for (int c = 0; c < crates; ++c) {
    if (c > 0) out += ",";
    const std::string folder = "/música/Pasta " + std::to_string(c) + "\\\\";
    out += "{\"kind\":\"new\",\"file_name\":\"P" + std::to_string(c) +
           ".crate\",\"tracks_after\":" + tracks(per_crate, folder) +
           ",\"order_changed\":false,\"empty\":[],\"nothing\":{}}";
  }
  return out + "],\"total_tracks_scanned\":" + std::to_string(crates * per_crate) + "}";
}

TEST(ParsePlanTest, FollowingThePlanGivesTheValueParsedWhole) {
  struct Case {
    const char* what;
    std::string value;
    std::size_t piece;
  };
  std::string deep = "[";
  // Each level opens an object and an array, so 40 levels make 80 containers inside the outer
  // array. The loop below closes them in reverse.
  for (int level = 0; level < 40; ++level)
    deep += "{\"level\":" + std::to_string(level) + ",\"in\":[";
  deep += tracks(200, "fundo");
  for (int level = 0; level < 40; ++level) deep += "]}";
  deep += "]";
  const std::vector<Case> cases = {
      {"many small crates", library(300, 20), 4096},
      {"one crate larger than a piece", library(3, 2000), 4096},
      {"one flat list of tracks", tracks(5000, "a"), 1024},
      {"big members between small ones",
       "{\"a\":1,\"big\":" + tracks(400, "b") + ",\"b\":\"x\",\"c\":" + tracks(400, "c") +
           ",\"__proto__\":{\"k\":[]}}",
       2048},
      {"containers nested deeper than they are wide", deep, 2048},
      {"white space between the tokens",
       " { \"list\" : [ " + tracks(300, "w") + " , " + tracks(300, "v") + " ] , \"n\" : 2 } ",
       2048},
      {"texts that end in an escaped backslash or quote",
       R"({"a\\":"b\\","big":)" + tracks(400, "q") + R"(,"c\"":"\"\\"})", 1024},
      {"a string longer than a piece", "[\"" + std::string(10000, 'z') + "\",1,2]", 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The length of {"ok": in front of the value, so that the plan's positions fit `body` and not
    // the bare value.
    const std::size_t offset = 6;
    const std::string body = "{\"ok\":" + c.value + "}";
    const std::string plan = parse_plan(c.value, offset, c.piece);
    ASSERT_FALSE(plan.empty());
    PlanFollower follower{body};
    // Json keeps members in insertion order and compares them in that order, so a plan that
    // reorders members fails too.
    EXPECT_EQ(follower.follow(Json::parse(plan)), Json::parse(c.value));
  }
}

TEST(ParsePlanTest, RangesStayNearThePieceSize) {
  const std::string value = library(400, 30);
  const std::string plan = parse_plan(value, 0, 8192);
  PlanFollower follower{value};
  // The rebuilt value is ignored; the call is made for `longest_range`.
  follower.follow(Json::parse(plan));
  // A range ends at the first member boundary after a piece's worth.
  EXPECT_GE(follower.longest_range, 8192u);
  // The allowance of 4096 covers the last member taken in: a crate of 30 tracks is under 2 KB
  // here.
  EXPECT_LT(follower.longest_range, 8192u + 4096u);
}

TEST(ParsePlanTest, NoPlanForWhatThePageParsesWhole) {
  const std::string large = tracks(2000, "x");
  std::string too_deep(300, '[');
  too_deep += large + std::string(300, ']');
  // The broken texts are made from `large`, far above the piece size of 1024, so being small
  // cannot be why they get no plan. Cutting one character loses the final bracket; cutting three
  // loses the closing quote as well.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"small", tracks(3, "x")},
      {"not a container", "\"" + std::string(100000, 'a') + "\""},
      {"nested too deeply", too_deep},
      {"unclosed", large.substr(0, large.size() - 1)},
      {"closed twice", large + "]"},
      {"mismatched bracket", "{\"a\":" + large + "]"},
      {"unterminated string", large.substr(0, large.size() - 3)},
      {"something after the value", large + " 1"},
      {"a key missing", "{" + large + "}"},
  };
  for (const auto& [what, value] : cases) {
    EXPECT_EQ(parse_plan(value, 0, 1024), "") << what;
  }
}

}  // namespace
}  // namespace tavix::shell
