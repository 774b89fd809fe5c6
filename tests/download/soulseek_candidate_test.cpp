// Reading the daemon's search responses and transfer lists.
#include "download/slskd/soulseek_candidate.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "download/slskd/transfer_entry.h"

namespace tavix::slskd {
namespace {

using nlohmann::json;

// For replies that should hold one file. EXPECT does not leave the function, so an empty result
// falls back to a default candidate instead of calling front() on an empty vector.
SoulseekCandidate only_candidate(const std::string& responses) {
  const auto candidates = collect_search_candidates(json::parse(responses));
  EXPECT_EQ(candidates.size(), 1u) << responses;
  return candidates.empty() ? SoulseekCandidate{} : candidates.front();
}

// One file's numeric field: the literal as the daemon might send it and what is kept.
TEST(SearchCandidatesTest, NumberValueRules) {
  // No value in kept means the field is left unset, which differs from a kept 0.
  struct Case {
    const char* literal;
    std::optional<std::uint32_t> kept;
  };
  // Only numbers the JSON parser stores as unsigned integers count, so a fraction, an exponent or
  // a minus sign rules a literal out, even for 320.0 and -0. Larger ones lose their upper half:
  // 4294967297 is 2^32 + 1 and leaves 1.
  const Case cases[] = {
      {"320", 320},
      {"0", 0},
      {"320.0", std::nullopt},
      {"3.2e2", std::nullopt},
      {"\"320\"", std::nullopt},
      {"-1", std::nullopt},
      {"-0", std::nullopt},
      {"null", std::nullopt},
      {"true", std::nullopt},
      {"[320]", std::nullopt},
      {"4294967296", 0},  // the low 32 bits
      {"4294967297", 1},
      {"18446744073709551615", 0xFFFFFFFFu},
      {"18446744073709551616", std::nullopt},  // beyond 64 bits: a float
  };
  for (const Case& c : cases) {
    // The same literal goes into four fields, so one reply shows that they share the rule.
    const std::string reply = std::string(R"([{"username":"u","files":[{"bitRate":)") + c.literal +
                              R"(,"sampleRate":)" + c.literal + R"(,"bitDepth":)" + c.literal +
                              R"(,"length":)" + c.literal + "}]}]";
    const SoulseekCandidate candidate = only_candidate(reply);
    EXPECT_EQ(candidate.bit_rate, c.kept) << c.literal;
    EXPECT_EQ(candidate.sample_rate, c.kept) << c.literal;
    EXPECT_EQ(candidate.bit_depth, c.kept) << c.literal;
    EXPECT_EQ(candidate.length, c.kept) << c.literal;
  }
}

// Unlike the 32-bit fields, 4294967296 stays whole here and does not wrap to 0. An unusable or
// missing size becomes 0, which is_downloadable turns down.
TEST(SearchCandidatesTest, SizeKeepsAllSixtyFourBits) {
  EXPECT_EQ(only_candidate(R"([{"files":[{"size":18446744073709551615}]}])").size,
            18446744073709551615u);
  EXPECT_EQ(only_candidate(R"([{"files":[{"size":4294967296}]}])").size, 4294967296u);
  EXPECT_EQ(only_candidate(R"([{"files":[{"size":-5}]}])").size, 0u);
  EXPECT_EQ(only_candidate(R"([{"files":[{"size":1.5}]}])").size, 0u);
  EXPECT_EQ(only_candidate(R"([{"files":[{}]}])").size, 0u);
}

TEST(SearchCandidatesTest, UserFieldsAreCopiedIntoEveryFileAndReadByTheRules) {
  const auto candidates = collect_search_candidates(json::parse(R"([
    {"username":"ana","queueLength":4,"hasFreeUploadSlot":true,"uploadSpeed":900,
     "files":[{"filename":"a\\1.flac","extension":"flac","size":10},{"filename":"a\\2.mp3"}]},
    {"username":7,"queueLength":4294967296,"hasFreeUploadSlot":"true","uploadSpeed":-3,
     "files":[{"filename":"b\\1.flac"}]},
    {"files":["just a string"]}
  ])"));
  // Two files from the first user, one from the second and one from the third.
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(candidates[0].username, "ana");
  // The raw string holds a JSON escape and this literal a C++ one; both stand for a single
  // backslash.
  EXPECT_EQ(candidates[0].filename, "a\\1.flac");
  EXPECT_EQ(candidates[0].extension, "flac");
  EXPECT_EQ(candidates[0].size, 10u);
  EXPECT_EQ(candidates[0].queue_length, 4u);
  EXPECT_TRUE(candidates[0].has_free_upload_slot);
  EXPECT_EQ(candidates[0].upload_speed, 900u);
  EXPECT_EQ(candidates[1].username, "ana");
  EXPECT_EQ(candidates[1].filename, "a\\2.mp3");
  EXPECT_EQ(candidates[1].extension, "") << "never worked out from the file name";
  EXPECT_TRUE(candidates[1].has_free_upload_slot);

  EXPECT_EQ(candidates[2].username, "") << "a number is no user name";
  // 4294967296 has 0 in its low 32 bits. The speed of -3 below is not unsigned and also ends as 0,
  // since these fields have no unset state.
  EXPECT_EQ(candidates[2].queue_length, 0u);
  EXPECT_FALSE(candidates[2].has_free_upload_slot) << "only a JSON boolean counts";
  EXPECT_EQ(candidates[2].upload_speed, 0u);

  // A file element that is not an object still yields one candidate with the user's fields.
  EXPECT_EQ(candidates[3].filename, "");
  EXPECT_EQ(candidates[3].username, "");
  EXPECT_FALSE(candidates[3].bit_rate);
  EXPECT_EQ(candidates[3].size, 0u);
}

TEST(SearchCandidatesTest, KeysMatchExactly) {
  // A key in the wrong case acts like a missing one: texts are empty, the bit rate is unset and
  // the size is 0.
  const SoulseekCandidate candidate =
      only_candidate(R"([{"UserName":"x","files":[{"FileName":"f","bitrate":320,"Size":5}]}])");
  EXPECT_EQ(candidate.username, "");
  EXPECT_EQ(candidate.filename, "");
  EXPECT_FALSE(candidate.bit_rate);
  EXPECT_EQ(candidate.size, 0u);
}

TEST(SearchCandidatesTest, RepliesOfOtherShapesGiveNoCandidates) {
  // Covers replies that are no array, users whose files are missing, empty or not an array, and
  // array elements that are no objects. Such elements are skipped at this level, while inside a
  // files array they still give a candidate.
  const char* replies[] = {
      R"({"error":"not found"})",
      "[]",
      "null",
      R"("text")",
      R"([{"username":"u"}])",
      R"([{"username":"u","files":[]}])",
      R"([{"username":"u","files":{"filename":"x"}}])",
      R"([1, "two", null, []])",
  };
  for (const char* reply : replies) {
    EXPECT_TRUE(collect_search_candidates(json::parse(reply)).empty()) << reply;
  }
}

TEST(SearchCandidatesTest, KeepsReplyOrderAndDuplicates) {
  const auto candidates = collect_search_candidates(json::parse(R"([
    {"username":"a","files":[{"filename":"1"},{"filename":"2"}]},
    {"username":"b","files":[{"filename":"3"},{"filename":"4"},{"filename":"4"}]}
  ])"));
  std::vector<std::string> names;
  for (const auto& candidate : candidates) names.push_back(candidate.username + candidate.filename);
  // Nothing is sorted or merged: "b4" is listed twice because the reply lists it twice.
  EXPECT_EQ(names, (std::vector<std::string>{"a1", "a2", "b3", "b4", "b4"}));
}

TEST(SearchCandidatesTest, HugeRepliesAreReadOnlyUpToTheSearchLimits) {
  // One file per user makes the number of candidates equal the number of responses read.
  json many_responses = json::array();
  for (int i = 0; i < 100; ++i) {
    many_responses.push_back(
        {{"username", "u" + std::to_string(i)}, {"files", json::array({{{"filename", "f"}}})}});
  }
  const auto per_response = collect_search_candidates(many_responses);
  ASSERT_EQ(per_response.size(), kSearchResponseLimit);
  // Counting starts at u0, so u29 is the thirtieth response: the first ones are kept and the rest
  // dropped.
  EXPECT_EQ(per_response.back().username, "u29");

  // Two users with 10,000 files each, few enough to stay under the response limit, so the file
  // limit is what cuts here.
  json many_files = json::array();
  for (int i = 0; i < 2; ++i) {
    json files = json::array();
    for (int j = 0; j < 10'000; ++j) files.push_back({{"filename", std::to_string(j)}});
    many_files.push_back({{"username", "u"}, {"files", std::move(files)}});
  }
  // The limit counts files over the whole reply; applied to each user, it would let through more
  // than this total.
  EXPECT_EQ(collect_search_candidates(many_files).size(), kSearchFileLimit);
}

TEST(SearchCandidatesTest, OnlyFilesWithUserNameAndSizeCanBeDownloaded) {
  SoulseekCandidate candidate;
  candidate.username = "u";
  candidate.filename = "f.flac";
  candidate.size = 1;
  // The complete candidate passes first, so a failure below comes from the one field that was
  // changed.
  EXPECT_TRUE(is_downloadable(candidate));
  // Pointers to members let the loop blank one text field at a time, on a fresh copy.
  for (auto broken : {&SoulseekCandidate::username, &SoulseekCandidate::filename}) {
    SoulseekCandidate copy = candidate;
    copy.*broken = "";
    EXPECT_FALSE(is_downloadable(copy));
  }
  candidate.size = 0;
  EXPECT_FALSE(is_downloadable(candidate));
}

// Gives three kinds of answer: nothing when no entry has the name, "<no state>" when the entry is
// there but its state is no text, and otherwise the state.
std::optional<std::string> state_of(const std::string& reply, const std::string& name) {
  // find_transfer_entry returns a pointer into this value, so it must stay alive until the state
  // has been copied out.
  const json value = json::parse(reply);
  const json* entry = find_transfer_entry(value, name);
  if (entry == nullptr) return std::nullopt;
  return transfer_entry_state(*entry).value_or("<no state>");
}

TEST(TransferEntryTest, ReadsTheDaemonsOneUserObject) {
  // One user's object, with files grouped by directory. The second and third names are in the
  // second directory, so the search must go past the first.
  const std::string reply = R"({"username":"ana","directories":[
    {"directory":"Music\\A","fileCount":1,"files":[{"filename":"Music\\A\\x.flac","state":"InProgress"}]},
    {"directory":"Music\\B","fileCount":2,"files":[
      {"filename":"Music\\B\\y.flac","state":"Completed, Succeeded"},
      {"filename":"Music\\B\\z.flac","state":7}]}]})";
  EXPECT_EQ(state_of(reply, "Music\\A\\x.flac"), "InProgress");
  EXPECT_EQ(state_of(reply, "Music\\B\\y.flac"), "Completed, Succeeded");
  EXPECT_EQ(state_of(reply, "Music\\B\\z.flac"), "<no state>") << "a state that is no text";
  // A name that is not listed gives no entry at all, unlike the entry with a bad state above.
  EXPECT_EQ(state_of(reply, "Music\\C\\w.flac"), std::nullopt);
}

TEST(TransferEntryTest, ReadsTheArrayForms) {
  // Here the array elements hold files directly, without directories. The same name appears twice
  // with different states to show which one is taken.
  const std::string files_form = R"([
    {"files":[{"filename":"d\\x.mp3","state":"Queued, Remotely"}]},
    {"files":[{"filename":"d\\x.mp3","state":"Completed, Errored"}]}])";
  EXPECT_EQ(state_of(files_form, "d\\x.mp3"), "Queued, Remotely") << "the first in reply order";
  // Here the array holds users with directories; the entry sits under the second user, so the
  // search must not stop at the first.
  const std::string users_form = R"([
    {"username":"a","directories":[{"files":[{"filename":"other","state":"s"}]}]},
    {"username":"b","directories":[{"files":[{"filename":"d\\x.mp3","state":"Initializing"}]}]}])";
  EXPECT_EQ(state_of(users_form, "d\\x.mp3"), "Initializing");
}

TEST(TransferEntryTest, NamesMatchByteForByte) {
  const std::string reply =
      R"({"directories":[{"files":[{"filename":"Music\\Song.flac","state":"s"}]}]})";
  EXPECT_TRUE(state_of(reply, "Music\\Song.flac"));
  // Case, the kind of slash, a leading space and a missing folder each make a different name.
  for (const char* other :
       {"music\\song.flac", "Music/Song.flac", " Music\\Song.flac", "Song.flac"}) {
    EXPECT_EQ(state_of(reply, other), std::nullopt) << other;
  }
}

TEST(TransferEntryTest, OtherShapesHaveNoEntry) {
  // Several of these do contain "x", but in the wrong place: an object where an array belongs, a
  // name wrapped in a list, or files one array too deep. A more lenient reader would find an entry
  // there.
  const char* replies[] = {
      "null",
      "\"Music\\\\x\"",
      "[]",
      "{}",
      R"({"directories":{"files":[{"filename":"x","state":"s"}]}})",
      R"({"directories":[{"files":{"filename":"x","state":"s"}}]})",
      R"([{"files":[{"filename":["x"],"state":"s"}]}])",
      R"([[{"filename":"x","state":"s"}]])",
  };
  for (const char* reply : replies) EXPECT_EQ(state_of(reply, "x"), std::nullopt) << reply;
}

}  // namespace
}  // namespace tavix::slskd
