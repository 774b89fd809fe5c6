// The Spotify records as the page sends and receives them.
#include "download/spotify/spotify_records.h"

#include <gtest/gtest.h>

#include "download/spotify/spotify_load_result.h"
#include "support/json_text.h"

namespace tavix::download {
namespace {

using nlohmann::json;

// Holds every key, the four optional ones included, so a test can copy it, change one thing and
// know that the change alone decides the outcome. Each call builds a new value.
json full_track() {
  return json{{"id", "t1"},
              {"title", "Garota de Ipanema"},
              {"artists", {"Tom Jobim", "Vinicius de Moraes"}},
              {"album", "Getz/Gilberto"},
              {"duration_ms", 325000},
              {"track_number", 1},
              {"year", 1964},
              {"isrc", "USPR36400001"},
              {"cover_url", "https://i.scdn.co/image/x"}};
}

TEST(SpotifyTrackTest, WrittenTrackReadsBackIntoTheSameRecord) {
  auto track = spotify_track_from_value(full_track());
  ASSERT_TRUE(track.ok()) << track.error();
  // Key order is checked on what testing::parsed gives, because nlohmann::json sorts object keys
  // and would hide the order they were written in.
  const auto written = testing::parsed(to_json(*track));
  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "artists", "album", "duration_ms",
                                            "track_number", "year", "isrc", "cover_url"}));
  auto again = spotify_track_from_value(json::parse(written.dump()));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *track);
  // Comparing the two records is not enough: a key that the reader dropped would be missing from
  // both and they would still be equal. Comparing with the source value catches that.
  EXPECT_EQ(json::parse(written.dump()), full_track());
}

TEST(SpotifyTrackTest, OptionalKeysMissingOrNullGiveNoneAndAreWrittenAsNull) {
  // A key set to null and a key left out have to give the same record, so both passes share every
  // check below.
  for (const bool as_null : {true, false}) {
    json value = full_track();
    for (const char* key : {"track_number", "year", "isrc", "cover_url"}) {
      if (as_null) {
        value[key] = nullptr;
      } else {
        value.erase(key);
      }
    }
    auto track = spotify_track_from_value(value);
    ASSERT_TRUE(track.ok()) << track.error();
    // One check covers all four optionals: it fails as soon as one of them holds a value, even 0
    // or an empty text.
    EXPECT_FALSE(track->track_number || track->year || track->isrc || track->cover_url);
    const auto written = json::parse(to_json(*track).text());
    for (const char* key : {"track_number", "year", "isrc", "cover_url"}) {
      // This has to stop the test on failure: written is const, and operator[] on a const json
      // with a missing key is undefined behaviour.
      ASSERT_TRUE(written.contains(key)) << key;
      EXPECT_TRUE(written[key].is_null()) << key;
    }
  }
}

TEST(SpotifyTrackTest, ReadingRules) {
  struct Case {
    const char* what;
    // Edits a fresh full_track() in place, so no case builds on the one before it.
    std::function<void(json&)> change;
    const char* error;  // empty: reads
  };
  // The integer cases sit just past the edge of the type: 4294967296 is one more than a u32 holds,
  // and 2147483648 one more than an i32 holds. A whole number out of range is an "invalid value",
  // while a fraction, text, null or boolean in the wrong place is an "invalid type".
  const Case cases[] = {
      {"extra keys of any kind",
       [](json& t) {
         // Becomes the object {"a": [1, 2]}: an unknown key is ignored even when its value is
         // nested.
         t["selected"] = {{"a", {1, 2}}};
       },
       ""},
      {"empty artists and album",
       [](json& t) {
         t["artists"] = json::array();
         t["album"] = "";
       },
       ""},
      {"negative year", [](json& t) { t["year"] = -5; }, ""},
      {"largest duration", [](json& t) { t["duration_ms"] = UINT64_MAX; }, ""},
      {"fractional duration", [](json& t) { t["duration_ms"] = 1.5; },
       "invalid type: floating point `1.5`, expected u64"},
      {"negative duration", [](json& t) { t["duration_ms"] = -1; },
       "invalid value: integer `-1`, expected u64"},
      {"track number above 32 bits", [](json& t) { t["track_number"] = 4294967296; },
       "invalid value: integer `4294967296`, expected u32"},
      {"negative track number", [](json& t) { t["track_number"] = -1; },
       "invalid value: integer `-1`, expected u32"},
      {"year above 32 bits", [](json& t) { t["year"] = 2147483648; },
       "invalid value: integer `2147483648`, expected i32"},
      {"title a number", [](json& t) { t["title"] = 7; }, "invalid type: integer `7`"},
      {"title null", [](json& t) { t["title"] = nullptr; }, "invalid type: null"},
      {"artist not a text",
       [](json& t) {
         // Becomes the list ["A", 1], whose first item is good, so the error can only come from
         // checking the later items too.
         t["artists"] = {"A", 1};
       },
       "invalid type: integer"},
      {"isrc not a text", [](json& t) { t["isrc"] = true; }, "invalid type: boolean"},
      {"id missing", [](json& t) { t.erase("id"); }, "missing field `id`"},
      {"first missing in table order",
       [](json& t) {
         t.erase("duration_ms");
         t.erase("album");
       },
       "missing field `album`"},
  };
  for (const auto& c : cases) {
    json value = full_track();
    c.change(value);
    auto track = spotify_track_from_value(value);
    if (std::string(c.error).empty()) {
      // The text after << is evaluated only when the check fails, so error() is not called on a
      // result that read well.
      EXPECT_TRUE(track.ok()) << c.what << ": " << track.error();
    } else {
      ASSERT_FALSE(track.ok()) << c.what;
      // Looks for the expected text anywhere in the message, so a case may give just the part that
      // matters, as "invalid type: integer" does.
      EXPECT_NE(track.error().find(c.error), std::string::npos) << c.what << ": " << track.error();
    }
  }
  // A value that is not a record at all has to come back as a failed result, not as a record with
  // empty fields.
  for (const json& not_a_record : {json("t1"), json(1), json(true), json(nullptr)}) {
    EXPECT_FALSE(spotify_track_from_value(not_a_record).ok()) << not_a_record.dump();
  }
}

TEST(SpotifyDownloadRequestTest, ReadingRules) {
  // Placed second in its list, after a good track: one bad track fails the whole request, with the
  // track's own error text.
  json bad_track = full_track();
  bad_track["duration_ms"] = 2.5;
  struct Case {
    json value;
    const char* error;  // empty: reads
  };
  // The second case is read again by index after the loop, so new cases belong after it. The empty
  // object lacks both keys, and the error names tracks, the first of them.
  const Case cases[] = {
      {{{"tracks", json::array()}, {"destination_folder", "/música"}}, ""},
      {{{"tracks", {full_track(), full_track()}}, {"destination_folder", " /a "}}, ""},
      {{{"tracks", json::array()}}, "missing field `destination_folder`"},
      {json::object(), "missing field `tracks`"},
      {{{"tracks", {full_track(), bad_track}}, {"destination_folder", "/a"}},
       "invalid type: floating point `2.5`, expected u64"},
      {{{"tracks", nullptr}, {"destination_folder", "/a"}}, "invalid type: null"},
      {{{"tracks", json::array()}, {"destination_folder", nullptr}}, "invalid type: null"},
  };
  for (const auto& c : cases) {
    auto request = spotify_download_request_from_value(c.value);
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(request.ok()) << c.value.dump() << ": " << request.error();
    } else {
      ASSERT_FALSE(request.ok()) << c.value.dump();
      EXPECT_NE(request.error().find(c.error), std::string::npos) << request.error();
    }
  }
  // Both entries are the same track, and both are kept: reading a request does not merge
  // duplicates.
  auto two = spotify_download_request_from_value(cases[1].value);
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two->tracks.size(), 2u);
  EXPECT_EQ(two->destination_folder, " /a ") << "read as given";
}

TEST(SpotifyDownloadResultTest, WrittenWithEveryKeyInOrder) {
  const SpotifyDownloadResult not_found{
      "Sossego", "Tim Maia",   DownloadSource::kNotFound,
      "",        std::nullopt, "Não encontrada no Soulseek nem no YouTube."};
  EXPECT_EQ(to_json(not_found).text(),
            R"({"title":"Sossego","artist":"Tim Maia","source":"not_found","quality_label":"",)"
            R"("file_path":null,"status":"Não encontrada no Soulseek nem no YouTube."})");
  const SpotifyDownloadResult found{
      "A", "B", DownloadSource::kYoutube, "MP3 192kbps", "/m/B - A.mp3", "ok"};
  const SpotifyDownloadResult soulseek{"A",    "B",        DownloadSource::kSoulseek,
                                       "FLAC", "/m/x.mp3", "Concluído."};
  const auto list = testing::parsed(to_json(std::vector{found, soulseek}));
  EXPECT_EQ(list[0]["source"], "youtube");
  EXPECT_EQ(list[0]["file_path"], "/m/B - A.mp3");
  EXPECT_EQ(list[1]["source"], "soulseek");
  // The element type is spelled out because an empty list gives the compiler nothing to deduce it
  // from. No results are written as an empty list, not as null.
  EXPECT_EQ(to_json(std::vector<SpotifyDownloadResult>{}).text(), "[]");
  EXPECT_EQ(to_json(SpotifyDownloadProgress{2, 5, "Sossego"}).text(),
            R"({"completed":2,"total":5,"current_title":"Sossego"})");
}

// The reply record lists both its fields when given as an array; a track in it may stop after
// its four required ones.
TEST(SpotifyLoadReplyTest, ArrayFormsEndAsEachRecordAllows) {
  // A track given by position: id, title, artists, album, length. The cases below cut it to four
  // items, which still reads, and to three, which does not because the album is gone.
  const std::string five = R"(["s1","T",["A"],"Al",1000])";
  const std::pair<std::string, bool> cases[] = {
      {R"({"data":{"kind":"album","tracks":[)" + five + "]}}", true},
      {R"({"data":["album",[)" + five + "]]}", true},
      {R"({"data":["album"]})", false},
      {R"({"data":{"kind":"album","tracks":[["s1","T",["A"],"Al"]]}})", true},  // no length
      {R"({"data":{"kind":"album","tracks":[["s1","T",["A"]]]}})", false},
  };
  for (const auto& [body, decodes] : cases) {
    EXPECT_EQ(decode_spotify_load_reply(body).ok(), decodes) << body;
  }
}

// The service may know no length for a track: the track reads, its length unknown (0).
TEST(SpotifyLoadReplyTest, ATrackWithoutALengthReadsAsUnknown) {
  // The three ways a length can be absent: null under its key, no key, and null in fifth position.
  // The reply spells the key durationMs, while the record exchanged with the page uses
  // duration_ms.
  const std::string tracks[] = {
      R"({"id":"s1","title":"T","artists":["A"],"album":"Al","durationMs":null})",
      R"({"id":"s1","title":"T","artists":["A"],"album":"Al"})",
      R"(["s1","T",["A"],"Al",null])",
  };
  for (const std::string& track : tracks) {
    const auto reply =
        decode_spotify_load_reply(R"({"data":{"kind":"track","tracks":[)" + track + "]}}");
    ASSERT_TRUE(reply.ok()) << track << ": " << reply.error();
    // Stops the test on a wrong count, since indexing an empty vector is undefined.
    ASSERT_EQ(reply->tracks.size(), 1u);
    EXPECT_EQ(reply->tracks[0].duration_ms, 0u) << track;
  }
  // The page's record follows the same rule. Unlike year or isrc, an absent length is not an empty
  // optional but the number 0; a negative or fractional length is still refused, as ReadingRules
  // shows.
  for (const bool present : {true, false}) {
    json value = full_track();
    if (present) {
      value["duration_ms"] = nullptr;
    } else {
      value.erase("duration_ms");
    }
    const auto track = spotify_track_from_value(value);
    ASSERT_TRUE(track.ok()) << track.error();
    EXPECT_EQ(track->duration_ms, 0u);
  }
}

}  // namespace
}  // namespace tavix::download
