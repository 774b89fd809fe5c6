// The download replies and event payloads, byte for byte as the page receives them.
#include <gtest/gtest.h>

#include <limits>

#include "download/slskd/connect_progress.h"
#include "download/spotify/spotify_link.h"
#include "download/spotify/spotify_records.h"
#include "download/youtube/youtube_records.h"

namespace tavix::download {
namespace {

// Each record is compared as one whole string, so a renamed key, a changed key order or an added
// space fails the row. An absent optional must be written as null with its key kept, not left out.
TEST(DownloadRecordWritersTest, EachRecordIsWrittenWithItsKeysInOrder) {
  // The empty strings and the empty artist list must come out as "" and [], while the four nullopt
  // fields become null. The zero duration is written as 0, so a zero is a value here and not a
  // sign of absence. The same record is reused below inside the playlist.
  const SpotifyTrack sparse{"s2",         "",           {},           "",          0,
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  // The two unsigned fields hold the largest values of their types, so a writer that went through
  // a signed or floating type would change digits: 18446744073709551615 does not survive a double.
  // The year is negative because it is a signed field. The title needs escapes for its tab and
  // quotes, while the accented letters must stay as plain UTF-8.
  const SpotifyTrack edges{"s3",
                           "Tab\there \"quoted\"",
                           {"Jorge Ben Jor", "Ñ"},
                           "Á",
                           std::numeric_limits<std::uint64_t>::max(),
                           std::numeric_limits<std::uint32_t>::max(),
                           -5,
                           "BRX",
                           "https://i.scdn.co/c"};
  struct Case {
    const char* what;
    // Holds the finished text, so results of the different to_json overloads and of
    // connect_progress_json fit in one table.
    json::JsonText written;
    const char* expected;
  };
  // The expected texts are raw literals, in which a backslash stands for itself. The path "b\\c"
  // in ordinary quotes holds one backslash, and the raw b\\c holds two, which is the JSON escape
  // of that one. Adjacent literals join without a separator, so a comma between keys has to stand
  // at the end of a piece.
  const Case cases[] = {
      {"quality, all known",
       to_json(YoutubeQualityInfo{"Águas de Março", "Elis & Tom", "opus", 160, 192}),
       R"({"title":"Águas de Março","artist":"Elis & Tom","source_codec":"opus",)"
       R"("source_bitrate_kbps":160,"planned_mp3_bitrate_kbps":192})"},
      {"quality, nothing known", to_json(YoutubeQualityInfo{"x", {}, {}, {}, 320}),
       R"({"title":"x","artist":null,"source_codec":null,"source_bitrate_kbps":null,)"
       R"("planned_mp3_bitrate_kbps":320})"},
      {"youtube result", to_json(YoutubeDownloadResult{"/m/A - b\\c.mp3", "b", "A", 256}),
       R"({"file_path":"/m/A - b\\c.mp3","title":"b","artist":"A","mp3_bitrate_kbps":256})"},
      {"youtube result, no artist", to_json(YoutubeDownloadResult{"/m/x.mp3", "x", {}, 128}),
       R"({"file_path":"/m/x.mp3","title":"x","artist":null,"mp3_bitrate_kbps":128})"},
      {"youtube progress", to_json(YoutubeDownloadProgress{"downloading", 42, 100}),
       R"({"phase":"downloading","current":42,"total":100})"},
      {"connect progress",
       slskd::connect_progress_json(slskd::SoulseekConnectPhase::kCheckingInstallation),
       R"({"phase":"checking_installation","message":"Verificando instalação do slskd…"})"},
      {"connected", slskd::connect_progress_json(slskd::SoulseekConnectPhase::kConnected),
       R"({"phase":"connected","message":"Conectado à rede Soulseek."})"},
      {"spotify track, sparse", to_json(sparse),
       R"({"id":"s2","title":"","artists":[],"album":"","duration_ms":0,"track_number":null,)"
       R"("year":null,"isrc":null,"cover_url":null})"},
      {"spotify track, extremes", to_json(edges),
       R"({"id":"s3","title":"Tab\there \"quoted\"","artists":["Jorge Ben Jor","Ñ"],)"
       R"("album":"Á","duration_ms":18446744073709551615,"track_number":4294967295,)"
       R"("year":-5,"isrc":"BRX","cover_url":"https://i.scdn.co/c"})"},
      {"spotify result list",
       to_json(std::vector<SpotifyDownloadResult>{
           {"A", "B", DownloadSource::kSoulseek, "FLAC", "/m/x.mp3", "Concluído."},
           {"C", "D", DownloadSource::kNotFound, "", std::nullopt, "Não encontrada."}}),
       R"([{"title":"A","artist":"B","source":"soulseek","quality_label":"FLAC",)"
       R"("file_path":"/m/x.mp3","status":"Concluído."},)"
       R"({"title":"C","artist":"D","source":"not_found","quality_label":"",)"
       R"("file_path":null,"status":"Não encontrada."}])"},
      {"spotify load result", to_json(SpotifyLoadResult{SpotifyLinkKind::kPlaylist, {sparse}}),
       R"({"kind":"playlist","tracks":[{"id":"s2","title":"","artists":[],"album":"",)"
       R"("duration_ms":0,"track_number":null,"year":null,"isrc":null,"cover_url":null}]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.written.text(), c.expected) << c.what;
}

}  // namespace
}  // namespace tavix::download
