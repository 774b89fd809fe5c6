#pragma once

#include <asio/awaitable.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "download/slskd/candidate_ranking.h"
#include "download/slskd/slskd_state.h"
#include "download/slskd/soulseek_candidate.h"
#include "download/slskd/soulseek_timings.h"

namespace tavix {
class Runtime;
}

namespace tavix::slskd {

// One search on the daemon: starts it, waits, stops it, waits (bounded) until it reports
// itself complete, reads its responses and deletes it. A reply of another shape (an error
// object of any status) gives no candidates. Errors: "Falha ao pesquisar no Soulseek: {}",
// "Soulseek recusou a pesquisa '{}' ({}).", "Falha ao obter resultados do Soulseek: {}",
// "Resposta inesperada do slskd: {}", "A resposta do slskd é grande demais (mais de {} MiB).".
asio::awaitable<Result<std::vector<SoulseekCandidate>>> run_search_query(
    Runtime& runtime, const SlskdConnection& connection, const std::string& query,
    const SoulseekTimings& timings);

// Picks the file to download among the downloadable candidates of one query, or none.
using CandidateChoice =
    std::function<std::optional<ScoredCandidate>(std::vector<SoulseekCandidate>)>;

// The choice among the candidates of the first query that yields one, sending no later query;
// none when no query does (a query without candidates yields none). The first error ends the
// search.
asio::awaitable<Result<std::optional<ScoredCandidate>>> search_queries(
    Runtime& runtime, const SlskdConnection& connection, const std::vector<std::string>& queries,
    const CandidateChoice& choose, const SoulseekTimings& timings);

}  // namespace tavix::slskd
