// The session: the cached access token, refreshes with rotating refresh tokens, and what
// survives each kind of failure. Against tools/dev-service and the test keyring.
#include "account/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "account/account_requests.h"
#include "keyring_session.h"
#include "support/locked_keyring.h"

namespace tavix::account {
namespace {

using namespace std::chrono_literals;
using testing::KeyringSessionTest;

// A clock that moves only when the test says so.
struct ManualClock {
  // Shared, so a clock function handed out earlier sees later advances; atomic, because the
  // session code may read it on another thread while the test moves it.
  std::shared_ptr<std::atomic<std::chrono::steady_clock::duration>> offset =
      std::make_shared<std::atomic<std::chrono::steady_clock::duration>>(0s);
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  // The lambda holds its own copies of the pointer and the start time, so it stays valid after
  // this object is gone. The fixture's account state outlives a clock local to a test body and
  // depends on that.
  MonotonicClock as_clock() const {
    return [offset = offset, start = start] { return start + offset->load(); };
  }
  // The load and the store are two separate steps, so this counts correctly only while a single
  // thread advances the clock.
  void advance(std::chrono::steady_clock::duration by) { *offset = offset->load() + by; }
};

// Builds the reply of a successful refresh with chosen tokens. They are inserted without escaping,
// so they must not contain quotes, backslashes or control characters.
std::string login_result(const std::string& access, const std::string& refresh) {
  return R"({"data":{"user":{"id":"u","spotifyId":"s","displayName":"d","roles":[],)"
         R"("locale":"l"},"accessToken":")" +
         access + R"(","refreshToken":")" + refresh + "\"}}";
}

class SessionTest : public KeyringSessionTest {
 protected:
  // Blocks the test thread until the coroutine has finished on the runtime. Tests that need
  // overlapping calls use start() instead.
  Result<std::string> ensure() { return run(ensure_access_token(web(), *account_)); }
  std::size_t refreshes() { return service_.requests_to("/auth/refresh").size(); }
};

TEST_F(SessionTest, WithoutAStoredRefreshTokenNothingIsSent) {
  auto token = ensure();
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error(), "Sessão não encontrada. Faça login novamente.");
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(SessionTest, ARefreshStoresTheRotatedTokenAndCachesTheAccessToken) {
  const std::string first = sign_in_without_browser();
  auto token = ensure();
  ASSERT_TRUE(token.ok()) << token.error();
  const auto stored = stored_refresh_token();
  ASSERT_TRUE(stored.has_value());
  EXPECT_NE(*stored, first) << "the reply's refresh token replaces the old one";
  // An unchanged token alone would not prove caching, so the request count below is checked as
  // well.
  EXPECT_EQ(*ensure(), *token) << "the cached token is used again";
  EXPECT_EQ(refreshes(), 1u);
  const auto refresh = service_.requests_to("/auth/refresh")[0];
  // The refresh goes out without authorization; the refresh token in the body is the only member
  // sent.
  EXPECT_EQ(refresh["authorized"], false);
  EXPECT_EQ(refresh["bodyKeys"], nlohmann::json({"refreshToken"}));
}

TEST_F(SessionTest, TheCachedTokenExpiresAtExactly3000Seconds) {
  ManualClock clock;
  // The state must be replaced before the first token is fetched, so that its age is measured on
  // the manual clock from the start.
  account_ = new_account_state(clock.as_clock());
  sign_in_without_browser();
  auto first = ensure();
  ASSERT_TRUE(first.ok()) << first.error();
  // One nanosecond short of the limit the token is still used. The next advance brings its age to
  // exactly 3000 s, where it already counts as expired, so the limit itself lies outside the valid
  // range.
  clock.advance(3000s - 1ns);
  EXPECT_EQ(*ensure(), *first);
  EXPECT_EQ(refreshes(), 1u);
  clock.advance(1ns);
  auto second = ensure();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_NE(*second, *first);
  EXPECT_EQ(refreshes(), 2u);
}

TEST_F(SessionTest, OnlyRefusalsOfTheTokenItselfEndTheSession) {
  struct Case {
    int status;
    bool deletes;
    std::string text;
  };
  // 429 and 499 show that the rule is not "any 4xx": a refusal that says nothing about the token
  // must not sign the user out. 499 has no standard reason phrase, hence the placeholder text.
  const Case cases[] = {
      {400, true, "Sessão expirada. Faça login novamente."},
      {401, true, "Sessão expirada. Faça login novamente."},
      {403, true, "Sessão expirada. Faça login novamente."},
      {503, false, "Falha ao renovar a sessão: 503 Service Unavailable"},
      {429, false, "Falha ao renovar a sessão: 429 Too Many Requests"},
      {500, false, "Falha ao renovar a sessão: 500 Internal Server Error"},
      {499, false, "Falha ao renovar a sessão: 499 <unknown status code>"},
  };
  for (const auto& c : cases) {
    // Stores a new token each round, since the previous case may have deleted its own. No access
    // token is cached in between because every refresh so far has failed.
    const std::string refresh = sign_in_without_browser();
    // The rule serves one request, so it is used up before the next case adds its own for the same
    // path.
    service_.add_rule({{"path", "/api/auth/refresh"}, {"status", c.status}, {"times", 1}});
    auto token = ensure();
    ASSERT_FALSE(token.ok()) << c.status;
    EXPECT_EQ(token.error(), c.text);
    EXPECT_EQ(stored_refresh_token(), c.deletes ? std::nullopt : std::optional(refresh))
        << c.status;
  }
  // The last case keeps its token and its rule is spent, so this call reaches the service's normal
  // refresh.
  auto after = ensure();
  EXPECT_TRUE(after.ok()) << "the kept token still refreshes: " << after.error();
}

TEST_F(SessionTest, UnreadableRepliesAndTimeoutsKeepTheStoredToken) {
  const std::string refresh = sign_in_without_browser();
  // The status is a success but the body has no `data`, so the failure comes from decoding. A
  // reply that can't be read says nothing about the token, so the token stays.
  service_.add_rule({{"path", "/api/auth/refresh"}, {"status", 200}, {"body", "{}"}, {"times", 1}});
  auto undecodable = ensure();
  ASSERT_FALSE(undecodable.ok());
  EXPECT_EQ(undecodable.error(),
            "Resposta inesperada do servidor ao renovar a sessão: error decoding response body");
  EXPECT_EQ(stored_refresh_token(), refresh);

  service_.add_rule({{"path", "/api/auth/refresh"}, {"drop", true}, {"times", 1}});
  auto dropped = ensure();
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.error(), "Falha ao renovar a sessão: error sending request for url (" +
                                 service_.base_url() + "/auth/refresh)");
  EXPECT_EQ(stored_refresh_token(), refresh);
  EXPECT_TRUE(ensure().ok()) << "the next call sends the same stored token again";
}

TEST_F(SessionTest, AStoredTokenWithAControlCharacterIsNotSent) {
  // The line break would start a new header line if it were ever written raw. The failure has to
  // come while the request is being built, which the empty request log confirms.
  ASSERT_TRUE(save_secret(kRefreshTokenEntry, "rt\r\nX-Injected: 1").ok());
  auto token = ensure();
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error(), "Falha ao renovar a sessão: builder error");
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(SessionTest, WhenTheNewRefreshTokenCannotBeSavedNothingIsCached) {
  const std::string refresh = sign_in_without_browser();
  // Beyond the credential store's limit, so the save fails.
  const std::string oversized(3000, 'r');
  // The reply itself is valid, so saving the refresh token is the only step that can fail.
  service_.add_rule({{"path", "/api/auth/refresh"},
                     {"status", 200},
                     {"times", 1},
                     {"body", login_result("at-new", oversized)}});
  auto token = ensure();
  ASSERT_FALSE(token.ok());
  EXPECT_TRUE(token.error().starts_with("Falha ao salvar segredo no armazenamento seguro: "))
      << token.error();
  // A failed save must leave the earlier token in place, or the session would be lost.
  EXPECT_EQ(stored_refresh_token(), refresh);
  auto next = ensure();
  ASSERT_TRUE(next.ok()) << next.error();
  // The rule is spent, so this token comes from a second refresh. Getting "at-new" would mean the
  // access token had been cached before its refresh token was stored.
  EXPECT_NE(*next, "at-new");
}

TEST_F(SessionTest, ConcurrentCallersShareOneRefresh) {
  sign_in_without_browser();
  // The delay keeps the first refresh open while the other callers arrive. Without it, a late
  // caller could simply find the cached token and the test would prove less.
  service_.add_rule({{"path", "/api/auth/refresh"}, {"delay", 0.5}});
  std::vector<std::future<Result<std::string>>> callers;
  for (int i = 0; i < 6; ++i) {
    // start() returns at once, so all six calls are under way before the first result is awaited
    // below.
    callers.push_back(start(ensure_access_token(web(), *account_)));
  }
  std::vector<std::string> tokens;
  for (auto& caller : callers) {
    auto token = caller.get();
    ASSERT_TRUE(token.ok()) << token.error();
    tokens.push_back(*token);
  }
  EXPECT_EQ(refreshes(), 1u);
  for (const auto& token : tokens) EXPECT_EQ(token, tokens.front());
}

TEST_F(SessionTest, ConcurrentCallersShareAFailureToo) {
  const std::string refresh = sign_in_without_browser();
  // The rule fails one request only, so a second caller that sent its own refresh would succeed
  // and break the checks below.
  service_.add_rule({{"path", "/api/auth/refresh"}, {"status", 503}, {"delay", 0.5}, {"times", 1}});
  auto first = start(ensure_access_token(web(), *account_));
  auto second = start(ensure_access_token(web(), *account_));
  EXPECT_EQ(first.get().error(), "Falha ao renovar a sessão: 503 Service Unavailable");
  EXPECT_EQ(second.get().error(), "Falha ao renovar a sessão: 503 Service Unavailable");
  EXPECT_EQ(refreshes(), 1u);
  EXPECT_EQ(stored_refresh_token(), refresh);
}

TEST_F(SessionTest, ARefreshThatEndsAfterLogoutBeganStoresNothing) {
  sign_in_without_browser();
  // Answered after the logout has gone through, as a service that had already rotated would.
  service_.add_rule({{"path", "/api/auth/refresh"},
                     {"delay", 0.8},
                     {"status", 200},
                     {"body", login_result("at-late", "rt-late")}});
  auto refreshing = start(ensure_access_token(web(), *account_));
  // Without this wait the logout could run before the refresh had read the token, and the test
  // would not cover a late reply.
  ASSERT_TRUE(service_.wait_for_request_to("/auth/refresh")) << "the refresh is on its way";
  ASSERT_TRUE(run(account_logout(web(), *account_)).ok());
  // The reply arrives as a valid success, but the logout came first, so its tokens are dropped and
  // the caller is told there is no session.
  auto token = refreshing.get();
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error(), "Sessão não encontrada. Faça login novamente.");
  EXPECT_EQ(stored_refresh_token(), std::nullopt);
  // An access token kept in memory would make this call succeed, so it shows that "at-late" was
  // not cached either.
  EXPECT_EQ(ensure().error(), "Sessão não encontrada. Faça login novamente.");
}

TEST_F(SessionTest, ALogoutThatCannotReadTheStoreLeavesARefreshUnderWayAlone) {
  if (!testing::LockedKeyring::kSupported) GTEST_SKIP() << "this store has no lock";
  sign_in_without_browser();
  // Late enough that the failed logout and the unlock are over before the reply comes.
  service_.add_rule({{"path", "/api/auth/refresh"},
                     {"delay", 3},
                     {"status", 200},
                     {"body", login_result("at-late", "rt-late")}});
  auto refreshing = start(ensure_access_token(web(), *account_));
  ASSERT_TRUE(service_.wait_for_request_to("/auth/refresh")) << "the refresh is on its way";
  {
    // The lock lasts until the end of this block, so the store is open again when the refresh has
    // to save its new token.
    testing::LockedKeyring keyring;
    ASSERT_TRUE(keyring.locked()) << keyring.failure();
    // A logout that fails has not ended the session, so it must not make the running refresh
    // discard its result. The service may already have replaced the old token, and dropping the
    // new one would then leave none that works.
    EXPECT_FALSE(run(account_logout(web(), *account_)).ok());
  }
  auto token = refreshing.get();
  ASSERT_TRUE(token.ok()) << token.error();
  EXPECT_EQ(*token, "at-late");
  EXPECT_EQ(stored_refresh_token(), "rt-late") << "the rotated token is kept";
}

TEST_F(SessionTest, StoringTokensSavesTheRefreshTokenAndCaches) {
  // The user stays at its defaults, as the checks here concern the two tokens alone.
  LoginResultResponse tokens;
  tokens.access_token = "at-direct";
  tokens.refresh_token = "rt-direct";
  ASSERT_TRUE(run(store_session_tokens(web(), *account_, tokens)).ok());
  EXPECT_EQ(stored_refresh_token(), "rt-direct");
  // The access token comes from the cache: an exchange of the stored token would have shown up in
  // the request log.
  EXPECT_EQ(*ensure(), "at-direct");
  EXPECT_TRUE(service_.requests().empty());
}

}  // namespace
}  // namespace tavix::account
