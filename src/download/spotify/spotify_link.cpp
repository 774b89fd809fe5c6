#include "download/spotify/spotify_link.h"

#include <array>

#include "account/account_state.h"
#include "account/api_envelope.h"
#include "account/http_client.h"
#include "account/http_status.h"
#include "account/session.h"
#include "account/url_rules.h"
#include "account/web_service.h"
#include "download/spotify/spotify_track_reader.h"
#include "lib/json/read_error.h"

namespace tavix::download {

namespace {

constexpr std::array<std::string_view, 3> kKindTexts = {"track", "album", "playlist"};

bool read_kind(json::TextReader& reader, SpotifyLinkKind& kind) {
  auto text = reader.read_string();
  if (!text) return false;
  for (std::size_t index = 0; index < kKindTexts.size(); ++index) {
    if (*text == kKindTexts[index]) {
      kind = static_cast<SpotifyLinkKind>(index);
      return true;
    }
  }
  reader.fail(json::ReadError{"unknown variant `" + *text +
                              "`, expected one of `track`, `album`, `playlist`"});
  return false;
}

bool read_load_result(json::TextReader& reader, SpotifyLoadResult& result) {
  static constexpr std::array<std::string_view, 2> kKeys = {"kind", "tracks"};
  return reader.read_struct("SpotifyLoadResultApiResponse", kKeys, 0b11, [&](std::size_t index) {
    if (index == 0) return read_kind(reader, result.kind);
    return reader.read_seq([&] {
      SpotifyTrack track;
      if (!read_spotify_track(reader, "SpotifyTrackApiResponse", kServiceTrackKeys, track)) {
        return false;
      }
      result.tracks.push_back(std::move(track));
      return true;
    });
  });
}

// A refusal's text: the service's own non-empty `error`, else the status.
std::string refusal_text(const account::HttpReply& reply) {
  if (!reply.body_failure) {
    auto error = account::read_api_error_body(reply.body);
    if (error && !error->empty()) return *error;
  }
  return "O servidor recusou a consulta ao Spotify (" + account::status_text(reply.status) + ").";
}

}  // namespace

std::string_view spotify_link_kind_text(SpotifyLinkKind kind) {
  return kKindTexts[static_cast<std::size_t>(kind)];
}

json::JsonText to_json(const SpotifyLoadResult& result) {
  json::JsonWriter out;
  out.begin_object().key("kind").string(spotify_link_kind_text(result.kind));
  out.key("tracks").begin_array();
  for (const SpotifyTrack& track : result.tracks) write_spotify_track(out, track);
  return out.end_array().end_object().take();
}

Result<SpotifyLoadResult> decode_spotify_load_reply(std::string_view body) {
  static const account::RecordShape kShape{2, {}};
  return account::decode_envelope<SpotifyLoadResult>(body, read_load_result, kShape);
}

asio::awaitable<Result<SpotifyLoadResult>> resolve_spotify_link(const account::WebService& service,
                                                                account::AccountState& account,
                                                                std::string link,
                                                                std::chrono::milliseconds timeout) {
  auto token = co_await account::ensure_access_token(service, account);
  if (!token) co_return std::move(token).take_error();

  // A client of its own: no connection is shared with another call.
  account::HttpClient client;
  account::HttpRequest request;
  request.url = account::with_query(service.url("/spotify/resolve"), {{"url", link}});
  request.bearer_token = std::move(*token);
  request.timeout = timeout;
  request.body_limit = kSpotifyReplyBodyLimit;
  auto reply = co_await account::send_request(service.runtime, client, request);
  if (!reply) co_return make_error("Falha ao consultar o Spotify: " + reply.error());
  if (!account::is_success_status(reply->status)) co_return make_error(refusal_text(*reply));

  const std::string unexpected =
      "Resposta inesperada do servidor: " + std::string(account::kDecodeError);
  if (reply->body_failure) co_return make_error(unexpected);
  auto result = decode_spotify_load_reply(reply->body);
  if (!result) co_return make_error(unexpected);
  co_return std::move(*result);
}

}  // namespace tavix::download
