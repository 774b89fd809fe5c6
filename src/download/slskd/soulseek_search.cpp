/*
 * Runs searches on the daemon and picks a file from what they find. run_search_query takes one
 * query through a fixed order: start, wait, stop, read the responses, delete. search_queries does
 * this for one query after another and ends at the first from which the caller's choice accepts a
 * file. The starts go through the connection's shared mutex, while waiting and reading happen
 * without it.
 */
#include "download/slskd/soulseek_search.h"

#include <algorithm>

#include "account/installation.h"
#include "download/slskd/daemon_exchange.h"
#include "download/slskd/search_queries.h"
#include "download/slskd/slskd_readiness.h"
#include "net/http_status.h"

namespace tavix::slskd {

namespace {

using net::HttpMethod;
using Clock = std::chrono::steady_clock;

// Negative once the deadline has passed. The cast cuts off fractions, so 0.9 ms left reads as 0
// and already counts as no time left.
std::chrono::milliseconds time_left(Clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

asio::awaitable<Status> start_search(Runtime& runtime, const SlskdConnection& connection,
                                     const std::string& search_id, const std::string& query,
                                     const SoulseekTimings& timings) {
  const net::HttpRequest request =
      daemon_request(connection, HttpMethod::kPost, "/api/v0/searches",
                     search_request_body(search_id, query), timings.request_timeout);
  // The daemon refuses a second search start while one is under way (429).
  AsyncLock starting = co_await connection.operation_starts->lock();
  auto reply = co_await connection.send(runtime, request);
  // Released once the reply to the start is in, so another search can start while this one is
  // still collecting results.
  starting.unlock();
  if (!reply) co_return make_error("Falha ao pesquisar no Soulseek: " + reply.error());
  // A refusal arrives as a normal reply with an error status, so it is told apart from a failed
  // send.
  if (!net::is_success_status(reply->status)) {
    co_return make_error("Soulseek recusou a pesquisa '" + query + "' (" +
                         net::status_text(reply->status) + ").");
  }
  co_return Status();
}

// Stops the search, so that the daemon stores what came in so far, and waits until it says it
// is complete. Failures only end the wait: the responses are read either way.
asio::awaitable<void> stop_search(Runtime& runtime, const SlskdConnection& connection,
                                  const std::string& search_path, const SoulseekTimings& timings) {
  // Taken before the stop request, so the time this request needs counts as well: of a 5 s wait, a
  // stop that takes 2 s leaves 3 s for polling.
  const auto deadline = Clock::now() + timings.search_stop_wait;
  const net::HttpRequest stop =
      daemon_request(connection, HttpMethod::kPut, search_path, std::nullopt,
                     std::min(timings.request_timeout, timings.search_stop_wait));
  const auto stopped = co_await connection.send(runtime, stop);
  // Without a delivered stop there is no point in polling for completion. The status of the reply
  // is not looked at; the polling below shows whether the search has ended.
  if (!stopped) co_return;
  while (time_left(deadline).count() > 0) {
    const net::HttpRequest look =
        daemon_request(connection, HttpMethod::kGet, search_path, std::nullopt,
                       std::min(timings.request_timeout, time_left(deadline)));
    auto reply = co_await connection.send(runtime, look);
    if (!reply) co_return;
    auto search = daemon_json(look, *reply);
    // A reply that cannot be read as JSON ends the wait just as a completed search does.
    if (!search || search_is_complete(*search)) co_return;
    // Shortened near the end: with a poll of 500 ms and 120 ms left, it pauses for 120 ms.
    co_await pause_for(std::min(timings.short_poll, time_left(deadline)));
  }
}

asio::awaitable<Result<std::vector<SoulseekCandidate>>> read_responses(
    Runtime& runtime, const SlskdConnection& connection, const std::string& search_path,
    const SoulseekTimings& timings) {
  net::HttpRequest request =
      daemon_request(connection, HttpMethod::kGet, search_path + "/responses", std::nullopt,
                     timings.request_timeout);
  // Replaces the smaller default limit, since a list of responses can be far longer than the
  // daemon's other replies.
  request.body_limit = kSearchResponsesReplyLimit;
  auto reply = co_await connection.send(runtime, request);
  if (!reply) co_return make_error("Falha ao obter resultados do Soulseek: " + reply.error());
  auto responses = daemon_json(request, *reply);
  if (!responses) co_return std::move(responses).take_error();
  // JSON of an unexpected shape gives an empty list here, not an error, so the caller goes on to
  // its next query.
  co_return collect_search_candidates(*responses);
}

asio::awaitable<void> delete_search(Runtime& runtime, const SlskdConnection& connection,
                                    const std::string& search_path,
                                    const SoulseekTimings& timings) {
  const net::HttpRequest request = daemon_request(connection, HttpMethod::kDelete, search_path,
                                                  std::nullopt, timings.request_timeout);
  // The outcome is dropped on purpose: a failed delete must not cost the candidates already read.
  const auto ignored = co_await connection.send(runtime, request);
}

}  // namespace

asio::awaitable<Result<std::vector<SoulseekCandidate>>> run_search_query(
    Runtime& runtime, const SlskdConnection& connection, const std::string& query,
    const SoulseekTimings& timings) {
  // The id is made here and sent with the start, so the search's path is known without reading it
  // from the reply.
  auto search_id = account::new_uuid_v4();
  if (!search_id) co_return std::move(search_id).take_error();
  auto started = co_await start_search(runtime, connection, *search_id, query, timings);
  if (!started) co_return std::move(started).take_error();

  const std::string search_path = "/api/v0/searches/" + *search_id;
  // Gives peers time to answer before the search is stopped; the wait has its full length even if
  // results come in early.
  co_await pause_for(timings.search_wait);
  co_await stop_search(runtime, connection, search_path, timings);
  // A failed read is kept in the result and returned only after the delete, so the search is
  // removed in that case too.
  auto candidates = co_await read_responses(runtime, connection, search_path, timings);
  // A search left behind would keep its responses in the daemon for good.
  co_await delete_search(runtime, connection, search_path, timings);
  co_return candidates;
}

asio::awaitable<Result<std::optional<ScoredCandidate>>> search_queries(
    Runtime& runtime, const SlskdConnection& connection, const std::vector<std::string>& queries,
    const CandidateChoice& choose, const SoulseekTimings& timings) {
  for (const std::string& query : queries) {
    auto candidates = co_await run_search_query(runtime, connection, query, timings);
    // An error ends the whole run and the remaining queries are not tried, unlike a query that
    // merely finds nothing.
    if (!candidates) co_return std::move(candidates).take_error();
    // Done before the choice, so that a file the daemon cannot be asked for never wins over one it
    // can deliver.
    std::erase_if(*candidates,
                  [](const SoulseekCandidate& candidate) { return !is_downloadable(candidate); });
    if (candidates->empty()) continue;
    // The order of the queries matters: if the second of three yields an accepted file, the third
    // is never sent, even if it might have found a better one.
    if (auto chosen = choose(std::move(*candidates))) co_return chosen;
  }
  // An empty optional inside a successful result: the queries ran, but none gave an accepted file.
  // An empty list of queries ends here too.
  co_return std::optional<ScoredCandidate>();
}

}  // namespace tavix::slskd
