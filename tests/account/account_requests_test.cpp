// Logout, terms acceptance and profile: what is sent and what each outcome replies.
#include "account/account_requests.h"

#include <gtest/gtest.h>

#include "account/session.h"
#include "keyring_session.h"
#include "support/locked_keyring.h"

namespace tavix::account {
namespace {

using testing::KeyringSessionTest;

// Runs the commands against the fixture's test service and a real keyring store. The tests count
// the requests the service has recorded, so an extra or missing token refresh shows up as a wrong
// number.
class AccountRequestsTest : public KeyringSessionTest {
 protected:
  // Signs in and caches an access token, as after a sign-in.
  void signed_in() {
    sign_in_without_browser();
    // This costs one request to `/auth/refresh`, which the counts below include. A failed
    // assertion leaves just this helper, not the test that called it.
    ASSERT_TRUE(run(ensure_access_token(web(), *account_)).ok());
  }
  // Rules and recorded requests carry the full path with "/api", while `requests_to` takes it
  // without. A rule made here is used up by one request, after which the service answers normally
  // again.
  void answer(const std::string& path, nlohmann::json rule) {
    rule["path"] = "/api" + path;
    rule["times"] = 1;
    service_.add_rule(rule);
  }
};

TEST_F(AccountRequestsTest, LogoutWithoutASessionSendsNothing) {
  EXPECT_TRUE(run(account_logout(web(), *account_)).ok());
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(AccountRequestsTest, LogoutTellsTheServiceAndForgetsBothTokens) {
  signed_in();
  ASSERT_TRUE(run(account_logout(web(), *account_)).ok());
  const auto logouts = service_.requests_to("/auth/logout");
  ASSERT_EQ(logouts.size(), 1u);
  EXPECT_EQ(logouts[0]["authorized"], false) << "even with a cached access token";
  EXPECT_EQ(logouts[0]["bodyKeys"], nlohmann::json({"refreshToken"}));
  EXPECT_EQ(service_.state()["refreshTokens"], 0) << "the service revoked it";
  EXPECT_EQ(stored_refresh_token(), std::nullopt);
  // The access token cached by `signed_in` must be gone as well: had it been kept, accepting the
  // terms would still have gone through.
  EXPECT_EQ(run(accept_terms(web(), *account_)).error(), kNoSessionText);
}

TEST_F(AccountRequestsTest, LogoutIgnoresTheServicesAnswer) {
  // An error status and a dropped connection are the two ways the call can go wrong here. The
  // sign-in is repeated in each round because the logout before it has removed the session.
  for (nlohmann::json rule : {nlohmann::json{{"status", 500}}, nlohmann::json{{"drop", true}}}) {
    signed_in();
    answer("/auth/logout", rule);
    EXPECT_TRUE(run(account_logout(web(), *account_)).ok()) << rule.dump();
    EXPECT_EQ(stored_refresh_token(), std::nullopt);
  }
}

TEST_F(AccountRequestsTest, LogoutThatCannotReadTheStoreSaysSoAndChangesNothing) {
  if (!testing::LockedKeyring::kSupported) GTEST_SKIP() << "this store has no lock";
  signed_in();
  // Taken before the lock, since the store cannot be read while it is held; the comparison after
  // the block shows that the token survived.
  const auto stored = stored_refresh_token();
  {
    testing::LockedKeyring keyring;
    ASSERT_TRUE(keyring.locked()) << keyring.failure();
    const Status logout = run(account_logout(web(), *account_));
    ASSERT_FALSE(logout.ok()) << "a locked store is no signed-out one";
    EXPECT_EQ(logout.error(),
              "Falha ao ler segredo do armazenamento seguro: Couldn't access platform secure "
              "storage: the keyring is locked");
  }
  EXPECT_TRUE(service_.requests_to("/auth/logout").empty());
  EXPECT_EQ(stored_refresh_token(), stored);
  ASSERT_TRUE(run(accept_terms(web(), *account_)).ok()) << "the cached token still serves";
  // A logout that had dropped the cached token would have forced a second refresh for
  // `accept_terms`.
  EXPECT_EQ(service_.requests_to("/auth/refresh").size(), 1u) << "only the sign-in's refresh";
}

// A token the service no longer takes, though it is younger than 3000 seconds (another start
// of the app renewed the session): a 401 renews it once and the request goes again.
TEST_F(AccountRequestsTest, ATokenTheServiceNoLongerTakesIsRenewedOnce) {
  // Both commands are wrapped to return a `Status`, as `update_profile` replies with a user and
  // could not share the table otherwise.
  const std::pair<std::string, std::function<Status()>> commands[] = {
      {"/app-config/accept-terms", [this] { return run(accept_terms(web(), *account_)); }},
      {"/users/me",
       [this] {
         auto user = run(update_profile(web(), *account_, {}));
         return user ? Status() : Status(std::move(user).take_error());
       }},
  };
  for (const auto& [path, command] : commands) {
    signed_in();
    service_.revoke_access_tokens();
    // The service keeps its record across the loop, so the second command is measured from here
    // and not from zero.
    const auto before = service_.requests().size();
    const Status renewed = command();
    ASSERT_TRUE(renewed.ok()) << path << ": " << renewed.error();
    std::vector<std::string> sent;
    for (const auto& request : service_.requests()) sent.push_back(request["path"]);
    EXPECT_EQ(std::vector(sent.begin() + before, sent.end()),
              (std::vector<std::string>{"/api" + path, "/api/auth/refresh", "/api" + path}));
    ASSERT_TRUE(command().ok()) << "the renewed token is cached";
    // Three requests for the renewed run (refused, refresh, repeated) and one for the second run,
    // which uses the new token directly.
    EXPECT_EQ(service_.requests().size(), before + 4);
  }
}

TEST_F(AccountRequestsTest, ARenewalIsTriedOnceAndARefusedOneEndsTheSession) {
  signed_in();
  // Two single-use rules: the first 401 sets off the renewal, the second meets the repeated
  // request. That one is reported as an ordinary refusal and brings no further renewal.
  answer("/users/me", {{"status", 401}});
  answer("/users/me", {{"status", 401}});
  EXPECT_EQ(run(update_profile(web(), *account_, {})).error(), "Não foi possível salvar o perfil.");
  EXPECT_EQ(service_.requests_to("/users/me").size(), 2u);
  // One refresh from the sign-in and one from the renewal.
  EXPECT_EQ(service_.requests_to("/auth/refresh").size(), 2u);

  service_.revoke_access_tokens();
  // The revoked token gets a 401 from the terms request, then the renewal is refused too. This
  // ends the session: the stored token is erased and the terms request is not repeated, hence the
  // count of one.
  answer("/auth/refresh", {{"status", 401}});
  EXPECT_EQ(run(accept_terms(web(), *account_)).error(), "Sessão expirada. Faça login novamente.");
  EXPECT_EQ(service_.requests_to("/app-config/accept-terms").size(), 1u);
  EXPECT_EQ(stored_refresh_token(), std::nullopt);
}

TEST_F(AccountRequestsTest, AcceptTerms) {
  EXPECT_EQ(run(accept_terms(web(), *account_)).error(), kNoSessionText);
  EXPECT_TRUE(service_.requests().empty());

  signed_in();
  ASSERT_TRUE(run(accept_terms(web(), *account_)).ok());
  EXPECT_EQ(service_.state()["termsAccepted"], "2025-01");
  EXPECT_EQ(service_.requests_to("/app-config/accept-terms")[0]["bodyLength"], 0);

  // The 500 is consumed by the next call, so the dropped connection set up afterwards applies to
  // the call after it.
  answer("/app-config/accept-terms", {{"status", 500}});
  EXPECT_EQ(run(accept_terms(web(), *account_)).error(),
            "Não foi possível registrar o aceite dos termos.");
  answer("/app-config/accept-terms", {{"drop", true}});
  EXPECT_EQ(run(accept_terms(web(), *account_)).error(),
            "Falha ao registrar o aceite dos termos: error sending request for url (" +
                service_.base_url() + "/app-config/accept-terms)");
}

TEST_F(AccountRequestsTest, UpdateProfileSavesAndRepliesTheServicesUser) {
  signed_in();
  UpdateProfileRequest request;
  request.artist_name = "DJ Nova";
  request.music_styles = std::vector<std::string>{"house", "techno"};
  auto user = run(update_profile(web(), *account_, request));
  ASSERT_TRUE(user.ok()) << user.error();
  EXPECT_EQ(user->artist_name, "DJ Nova");
  EXPECT_EQ(user->music_styles, (std::vector<std::string>{"house", "techno"}));
  // Fields left unset in the request are not sent at all, so the body names just the two that were
  // filled in.
  EXPECT_EQ(service_.requests_to("/users/me")[0]["bodyKeys"],
            nlohmann::json({"artistName", "musicStyles"}));
}

TEST_F(AccountRequestsTest, UpdateProfileFailureTexts) {
  EXPECT_EQ(run(update_profile(web(), *account_, {})).error(), kNoSessionText);
  signed_in();
  const std::string unexpected = "Resposta inesperada do servidor ao salvar o perfil: ";
  // Covers a refusal, an empty body, a user object without its fields and a lost connection. The
  // middle two arrive with status 200 and fail at decoding, which has a text of its own.
  const std::pair<nlohmann::json, std::string> cases[] = {
      {{{"status", 403}}, "Não foi possível salvar o perfil."},
      {{{"status", 200}, {"body", ""}}, unexpected + "error decoding response body"},
      {{{"status", 200}, {"body", R"({"user":{}})"}}, unexpected + "error decoding response body"},
      {{{"drop", true}},
       "Falha ao salvar o perfil: error sending request for url (" + service_.base_url() +
           "/users/me)"},
  };
  for (const auto& [rule, text] : cases) {
    answer("/users/me", rule);
    EXPECT_EQ(run(update_profile(web(), *account_, {})).error(), text);
  }
  // Four failures in a row on one sign-in: the single refresh is the sign-in's own, so none of
  // them was taken for an expired token.
  EXPECT_EQ(service_.requests_to("/auth/refresh").size(), 1u)
      << "a refusal keeps the cached token in use";
}

}  // namespace
}  // namespace tavix::account
