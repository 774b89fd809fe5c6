// Resolving a Spotify link through the web service: the request, and every kind of reply.
#include "download/spotify/spotify_link.h"

#include <gtest/gtest.h>

#include "account/keyring_session.h"

namespace tavix::download {
namespace {

using nlohmann::json;
using testing::KeyringSessionTest;

const std::string kLink = "https://open.spotify.com/playlist/abc";
// The one text expected for a success reply that cannot be used, whether it is malformed, of the
// wrong shape or too long.
const std::string kUnexpected = "Resposta inesperada do servidor: error decoding response body";

// Gives a complete track as the service sends it, with camelCase keys. `change` edits it before it
// is returned, so a test states only what differs; an empty function is skipped because calling
// one would throw.
json service_track(std::function<void(json&)> change = {}) {
  json track = {{"id", "s1"},
                {"title", "Mas Que Nada"},
                {"artists", {"Jorge Ben Jor"}},
                {"album", "Samba Esquema Novo"},
                {"durationMs", 183000},
                {"trackNumber", 2},
                {"year", 1963},
                {"isrc", "BRX"},
                {"coverUrl", "https://i.scdn.co/c"}};
  if (change) change(track);
  return track;
}

// Both parameters are JSON values rather than strings or lists, so that tests can also put null or
// a wrong type in either place.
std::string envelope(const json& tracks, const json& kind = "playlist") {
  return json{{"data", {{"kind", kind}, {"tracks", tracks}}}}.dump();
}

class SpotifyLinkTest : public KeyringSessionTest {
 protected:
  // Runs the resolution to its end with the account and web client of the base fixture, so tests
  // read as plain calls.
  Result<SpotifyLoadResult> resolve(std::string link = kLink,
                                    std::chrono::milliseconds timeout = kSpotifyResolveTimeout) {
    return run(resolve_spotify_link(web(), *account_, std::move(link), timeout));
  }
  // Answers the next resolution with `status` and `body`.
  void answer(int status, const std::string& body, const char* content_type = nullptr) {
    // The rule counts for one request only. After that the service goes back to its own answers,
    // so a test queues one answer before each resolution.
    json rule = {
        {"path", "/api/spotify/resolve"}, {"status", status}, {"body", body}, {"times", 1}};
    if (content_type) rule["contentType"] = content_type;
    service_.add_rule(rule);
  }
  // A success becomes the text "(resolved)", so a test that expects an error fails with a readable
  // difference instead of reading an error that is not there.
  std::string resolve_error() {
    auto result = resolve();
    return result ? "(resolved)" : result.error();
  }
  // Puts a token straight into the session under its lock. Its expiry lies an hour ahead by the
  // account's own clock, so it counts as current and no refresh replaces it.
  void cache_token(std::string token) {
    run([](account::AccountState& account, std::string value) -> asio::awaitable<void> {
      auto session = co_await account.session.lock();
      session->token =
          account::CachedAccessToken{std::move(value), account.now() + std::chrono::hours(1)};
    }(*account_, std::move(token)));
  }
};

TEST_F(SpotifyLinkTest, TracksAreMappedValueForValueInTheServiceOrder) {
  sign_in_without_browser();
  // The second track mixes keys that are null with keys that are absent; both must come out as
  // null. Empty title and artists are kept as they are, the unknown key is ignored, and album and
  // duration stay those of the base track.
  json sparse = service_track([](json& t) {
    t["id"] = "s2";
    t["title"] = "";
    t["artists"] = json::array();
    t["trackNumber"] = nullptr;
    t.erase("year");
    t["isrc"] = nullptr;
    t.erase("coverUrl");
    t["extra"] = {{"nested", {1, 2}}};
  });
  // JSON allows blanks and line breaks around the document, so they must not make the reply
  // unreadable.
  answer(200, "\n " + envelope({service_track(), sparse}, "album") + " \r\n\t");
  auto result = resolve();
  ASSERT_TRUE(result.ok()) << result.error();
  // Comparing the whole text also fixes the order of the keys and their snake_case names, such as
  // `durationMs` turning into `duration_ms`.
  EXPECT_EQ(to_json(*result).text(),
            R"({"kind":"album","tracks":[)"
            R"({"id":"s1","title":"Mas Que Nada","artists":["Jorge Ben Jor"],)"
            R"("album":"Samba Esquema Novo","duration_ms":183000,"track_number":2,"year":1963,)"
            R"("isrc":"BRX","cover_url":"https://i.scdn.co/c"},)"
            R"({"id":"s2","title":"","artists":[],"album":"Samba Esquema Novo",)"
            R"("duration_ms":183000,"track_number":null,"year":null,"isrc":null,)"
            R"("cover_url":null}]})");
}

TEST_F(SpotifyLinkTest, SuccessfulRepliesIncludeEmptyListsAndStatus299) {
  sign_in_without_browser();
  answer(200, envelope(json::array(), "track"));
  auto empty = resolve();
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(to_json(*empty).text(), R"({"kind":"track","tracks":[]})");
  // 299 is the last status of the success range; 300 is among the refusals further down. The
  // additional `meta` key must not disturb the reading.
  answer(
      299,
      json{{"meta", {1}}, {"data", {{"kind", "playlist"}, {"tracks", {service_track()}}}}}.dump());
  auto edge = resolve();
  ASSERT_TRUE(edge.ok()) << edge.error();
  EXPECT_EQ(edge->tracks.size(), 1u);
}

TEST_F(SpotifyLinkTest, TheLinkReachesTheServiceIntactWithTheToken) {
  sign_in_without_browser();
  // The links hold what a careless query would damage: outer blanks, `&` and `#`, which would
  // split or cut it, a `%20` that must arrive as those three characters, a `+`, and letters
  // outside ASCII.
  const std::string links[] = {"", "  https://open.spotify.com/track/x?si=a&b=c#frag  ",
                               "https://open.spotify.com/album/Ação Ñ+%20?q=1&x", "música/ü/日本"};
  // The replies are ignored because only what reached the service matters here, even for links it
  // refuses.
  for (const auto& link : links) (void)resolve(link);
  const auto requests = service_.requests_to("/spotify/resolve");
  // Stops on a wrong count, since the loop below indexes `requests` by the position of the link.
  ASSERT_EQ(requests.size(), std::size(links));
  for (std::size_t i = 0; i < std::size(links); ++i) {
    EXPECT_EQ(requests[i]["query"], json({{"url", links[i]}})) << links[i];
    EXPECT_EQ(requests[i]["authorized"], true);
    EXPECT_EQ(requests[i]["method"], "GET");
  }
}

TEST_F(SpotifyLinkTest, RefusedReplies) {
  sign_in_without_browser();
  struct Case {
    int status;
    std::string body;
    std::string text;
  };
  const std::string refused = "O servidor recusou a consulta ao Spotify (";
  // The service's own text is shown only if `error` is a single, non-empty string, and then
  // untouched, even if it is just blanks. Null, a number, an object, a repeated key or a body that
  // is not JSON falls back to the status and its reason. The last case is a valid envelope,
  // refused for its status alone.
  const Case cases[] = {
      {404, R"({"error":"Playlist privada."})", "Playlist privada."},
      {400, R"({"error":"  ","other":[1]})", "  "},
      {500, "<html><body>Erro</body></html>", refused + "500 Internal Server Error)."},
      {403, R"({"error":null})", refused + "403 Forbidden)."},
      {404, R"({"error":""})", refused + "404 Not Found)."},
      {422, R"({"error":42})", refused + "422 Unprocessable Entity)."},
      {400, R"({"error":{"message":"x"}})", refused + "400 Bad Request)."},
      {400, R"({"error":"a","error":"b"})", refused + "400 Bad Request)."},
      {499, R"({"message":"x"})", refused + "499 <unknown status code>)."},
      {300, envelope(json::array()), refused + "300 Multiple Choices)."},
  };
  for (const auto& c : cases) {
    answer(c.status, c.body);
    EXPECT_EQ(resolve_error(), c.text) << c.status << " " << c.body;
  }
  // The single refresh is the one that fetched the token for the first case; all the later cases
  // reuse it.
  EXPECT_EQ(service_.requests_to("/auth/refresh").size(), 1u)
      << "a refusal is not retried and leaves the cached token alone";
}

// A 401 says the service no longer takes the cached token: renewed once, the request is sent
// again; a second 401 is the answer.
TEST_F(SpotifyLinkTest, ATokenTheServiceNoLongerTakesIsRenewedOnce) {
  sign_in_without_browser();
  // The first resolution needs one refresh and one request. After the revocation, the next takes a
  // refused request, a refresh and a repeat, which gives the 2 refreshes and 3 requests counted
  // below.
  ASSERT_TRUE(resolve().ok());
  service_.revoke_access_tokens();
  auto renewed = resolve();
  ASSERT_TRUE(renewed.ok()) << renewed.error();
  EXPECT_EQ(service_.requests_to("/auth/refresh").size(), 2u);
  EXPECT_EQ(service_.requests_to("/spotify/resolve").size(), 3u);

  // Two uses cover both the request and its repeat; with one, the repeat would succeed. Each count
  // below follows from that: one more refresh makes 3, two more requests make 5.
  service_.add_rule({{"path", "/api/spotify/resolve"}, {"status", 401}, {"times", 2}});
  EXPECT_EQ(resolve_error(), "O servidor recusou a consulta ao Spotify (401 Unauthorized).");
  EXPECT_EQ(service_.requests_to("/auth/refresh").size(), 3u) << "one renewal, no more";
  EXPECT_EQ(service_.requests_to("/spotify/resolve").size(), 5u);
}

TEST_F(SpotifyLinkTest, UnreadableSuccessfulReplies) {
  sign_in_without_browser();
  // Each body comes with status 200 and has one defect. 4294967296 is 2^32, one more than 32
  // unsigned bits hold. One bad entry spoils the whole list, kinds are compared with their case, a
  // repeated `data` is refused even if both copies agree, and nothing but blanks may follow the
  // document.
  const std::string bodies[] = {
      envelope({service_track([](json& t) { t.erase("album"); })}),
      envelope({service_track([](json& t) { t["title"] = nullptr; })}),
      envelope({service_track([](json& t) { t["durationMs"] = 1.5; })}),
      envelope({service_track([](json& t) { t["durationMs"] = -1; })}),
      envelope({service_track([](json& t) { t["trackNumber"] = 4294967296; })}),
      envelope({service_track([](json& t) {
        t["artists"] = {"A", nullptr};
      })}),
      envelope({service_track(), 5}),
      envelope(json::array(), "artist"),
      envelope(json::array(), "Track"),
      envelope(json::array(), nullptr),
      envelope(nullptr),
      R"({"meta":1})",
      R"({"data":null})",
      R"({"data":{"kind":"track","tracks":[]},"data":{"kind":"track","tracks":[]}})",
      envelope(json::array()) + " x",
      envelope(json::array()) + "{}",
      "",
      "<html></html>",
  };
  for (const auto& body : bodies) {
    answer(200, body);
    EXPECT_EQ(resolve_error(), kUnexpected) << body;
  }
}

TEST_F(SpotifyLinkTest, ABodyOverTheBoundIsNotRead) {
  sign_in_without_browser();
  // Valid JSON with blanks padding it past 16 MiB.
  const std::string padded = envelope(json::array()) + std::string(kSpotifyReplyBodyLimit, ' ');
  answer(200, padded);
  EXPECT_EQ(resolve_error(), kUnexpected);
  // For a refusal, too long a body costs only the service's text: the message falls back to the
  // status.
  answer(400, R"({"error":"Grande demais."})" + std::string(kSpotifyReplyBodyLimit, ' '));
  EXPECT_EQ(resolve_error(), "O servidor recusou a consulta ao Spotify (400 Bad Request).");
  answer(200, envelope(json::array()) + std::string(1024, ' '));
  EXPECT_TRUE(resolve().ok()) << "a body under the bound reads";
}

TEST_F(SpotifyLinkTest, TransportFailuresNameTheRequestUrl) {
  sign_in_without_browser();
  // The expected URL carries the link percent-encoded, with `:` as %3A and `/` as %2F, exactly as
  // it stands in the request.
  const std::string url =
      service_.base_url() + "/spotify/resolve?url=https%3A%2F%2Fopen.spotify.com%2Fplaylist%2Fabc";
  service_.add_rule({{"path", "/api/spotify/resolve"}, {"delay", 2}, {"times", 1}});
  const auto started = std::chrono::steady_clock::now();
  // The timeout of 300 ms ends well before the delayed reply. The bound of 1500 ms on the next
  // line shows that the call gave up by itself and did not wait for it.
  auto slow = resolve(kLink, std::chrono::milliseconds(300));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error(),
            "Falha ao consultar o Spotify: error sending request for url (" + url + ")");
  // A dropped connection is reported with the same words as a timeout, so the message does not
  // tell the two apart.
  service_.add_rule({{"path", "/api/spotify/resolve"}, {"drop", true}, {"times", 1}});
  EXPECT_EQ(resolve_error(),
            "Falha ao consultar o Spotify: error sending request for url (" + url + ")");
}

TEST_F(SpotifyLinkTest, WithoutAUsableSessionNothingIsSent) {
  // This test does not sign in first, so there is no token to be had and the call ends before any
  // request.
  EXPECT_EQ(resolve_error(), "Sessão não encontrada. Faça login novamente.");
  EXPECT_TRUE(service_.requests_to("/spotify/resolve").empty());
  // A header value cannot contain a line break, so building the request fails with this token. The
  // message has no URL, unlike that of a transport failure, and the count of requests stays at
  // zero.
  cache_token("at-bad\r\nX-Injected: 1");
  EXPECT_EQ(resolve_error(), "Falha ao consultar o Spotify: builder error");
  EXPECT_TRUE(service_.requests_to("/spotify/resolve").empty());
}

TEST_F(SpotifyLinkTest, TheServiceResolvesSampleLinksAndRefusesOthers) {
  sign_in_without_browser();
  // No rule is added in this test, so the replies are the service's own for these links, including
  // the query string here and the language segment in the track link below.
  auto playlist = resolve("https://open.spotify.com/playlist/37i9dQ?si=x");
  ASSERT_TRUE(playlist.ok()) << playlist.error();
  EXPECT_EQ(playlist->kind, SpotifyLinkKind::kPlaylist);
  EXPECT_EQ(playlist->tracks.size(), 5u);
  auto track = resolve("https://open.spotify.com/intl-pt/track/4uLU6hMC");
  ASSERT_TRUE(track.ok()) << track.error();
  EXPECT_EQ(track->kind, SpotifyLinkKind::kTrack);
  EXPECT_EQ(track->tracks.size(), 1u);
  EXPECT_EQ(resolve_error(), "(resolved)");
  // The text for a foreign link is passed on as it is, like that of any refusal that explains
  // itself.
  auto other = resolve("https://example.com/x");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "Link do Spotify não reconhecido.");
}

}  // namespace
}  // namespace tavix::download
