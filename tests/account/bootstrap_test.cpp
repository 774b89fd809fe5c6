// The start-up request with and without a session, and its failure texts.
#include "account/bootstrap.h"

#include <gtest/gtest.h>

#include "account/client_platform.h"
#include "keyring_session.h"
#include "support/json_text.h"
#include "support/locked_keyring.h"

namespace tavix::account {
namespace {

using testing::KeyringSessionTest;

// Calls the start-up request through one `account_` per test, so a second `bootstrap()` in the
// same test meets the token the first one cached.
class BootstrapTest : public KeyringSessionTest {
 protected:
  Result<BootstrapResult> bootstrap() { return run(bootstrap_app(web(), *account_)); }
  nlohmann::json bootstrap_requests() { return service_.requests_to("/app-config/bootstrap"); }
  // The failure text quotes the address in full, so the order of the parameters matters here. The
  // query check in the first test compares JSON objects, where it does not.
  std::string bootstrap_url() const {
    return service_.base_url() +
           "/app-config/bootstrap?version=0.1.1&platform=" + std::string(kClientPlatform) +
           "&arch=" + std::string(kClientArch) + "&channel=stable";
  }
};

TEST_F(BootstrapTest, WithoutASessionTheRequestGoesOutUnauthorized) {
  auto result = bootstrap();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(result->user.has_value());
  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u) << "no refresh without a stored token";
  EXPECT_EQ(requests[0]["authorized"], false);
  EXPECT_EQ(requests[0]["query"], nlohmann::json({{"version", "0.1.1"},
                                                  {"platform", kClientPlatform},
                                                  {"arch", kClientArch},
                                                  {"channel", "stable"}}));
}

TEST_F(BootstrapTest, WithAStoredSessionOneRefreshPrecedesAnAuthorizedRequest) {
  sign_in_without_browser();
  auto result = bootstrap();
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result->user.has_value());
  EXPECT_EQ(result->user->display_name, "DJ Teste");
  auto again = bootstrap();
  ASSERT_TRUE(again.ok());
  const auto requests = service_.requests();
  // One refresh and two start-up requests; a second refresh would make it four.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["path"], "/api/auth/refresh");
  EXPECT_EQ(requests[1]["authorized"], true);
  EXPECT_EQ(requests[2]["authorized"], true) << "the cached token serves the second call";
}

TEST_F(BootstrapTest, ARefusedRefreshSignsOutAndTheRequestGoesOutWithoutHeader) {
  sign_in_without_browser();
  service_.add_rule({{"path", "/api/auth/refresh"}, {"status", 401}});
  // A refused refresh is no failed start: the request still goes out, without the header, and the
  // reply has no user.
  auto result = bootstrap();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(result->user.has_value());
  EXPECT_EQ(bootstrap_requests()[0]["authorized"], false);
  // The refused token is erased, so a later start finds no stored session to refresh.
  EXPECT_EQ(stored_refresh_token(), std::nullopt);
}

TEST_F(BootstrapTest, ATokenTheServiceNoLongerTakesIsRenewedOnce) {
  sign_in_without_browser();
  ASSERT_TRUE(bootstrap().ok());
  service_.revoke_access_tokens();
  auto renewed = bootstrap();
  ASSERT_TRUE(renewed.ok()) << renewed.error();
  EXPECT_TRUE(renewed->user.has_value()) << "still signed in";
  auto requests = service_.requests();
  // The first start sent two requests, at 0 and 1. The second sent the refused one at 2, the
  // refresh at 3 and the repeated one at 4.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[2]["path"], "/api/app-config/bootstrap");
  EXPECT_EQ(requests[3]["path"], "/api/auth/refresh");
  EXPECT_EQ(requests[4]["authorized"], true);

  // A session the service has ended elsewhere: signed out, as at a first start.
  service_.revoke_access_tokens();
  // Limited to one use, so it refuses the renewal and nothing after it.
  service_.add_rule({{"path", "/api/auth/refresh"}, {"status", 401}, {"times", 1}});
  auto signed_out = bootstrap();
  ASSERT_TRUE(signed_out.ok()) << signed_out.error();
  EXPECT_FALSE(signed_out->user.has_value());
  requests = service_.requests();
  // Five from before, then the refused request at 5, the refused refresh at 6 and a last one
  // without the header at 7. The user is missing from the reply, yet the start succeeds.
  ASSERT_EQ(requests.size(), 8u);
  EXPECT_EQ(requests[7]["path"], "/api/app-config/bootstrap");
  EXPECT_EQ(requests[7]["authorized"], false);
  EXPECT_EQ(stored_refresh_token(), std::nullopt);
}

// A locked keyring says nothing about the session: the start fails with the store's text (the
// page offers a retry) instead of showing the sign-in to a DJ who is signed in.
TEST_F(BootstrapTest, AStoreThatCannotBeReadFailsTheStartInsteadOfSigningOut) {
  if (!testing::LockedKeyring::kSupported) GTEST_SKIP() << "this store has no lock";
  const std::string refresh = sign_in_without_browser();
  {
    testing::LockedKeyring keyring;
    ASSERT_TRUE(keyring.locked()) << keyring.failure();
    auto locked = bootstrap();
    ASSERT_FALSE(locked.ok()) << "a locked store is no signed-out start";
    EXPECT_EQ(locked.error(),
              "Falha ao ler segredo do armazenamento seguro: Couldn't access platform secure "
              "storage: the keyring is locked");
    // The start stops before anything is sent, since a request without the header would come back
    // looking like a signed-out start.
    EXPECT_TRUE(service_.requests().empty());
  }
  // The lock ended with the block. The same account state now signs in, so the failed start left
  // the stored session in place.
  auto unlocked = bootstrap();
  ASSERT_TRUE(unlocked.ok()) << unlocked.error();
  EXPECT_TRUE(unlocked->user.has_value());
}

TEST_F(BootstrapTest, AnOutageKeepsTheSessionForTheNextStart) {
  const std::string refresh = sign_in_without_browser();
  // Unlike a 401, a 503 says nothing about the token, so this start goes on without a user but
  // must not erase the session.
  service_.add_rule({{"path", "/api/auth/refresh"}, {"status", 503}, {"times", 1}});
  auto result = bootstrap();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(bootstrap_requests()[0]["authorized"], false);
  // Compared with the token from the sign-in, not just tested for presence.
  EXPECT_EQ(stored_refresh_token(), refresh);
}

TEST_F(BootstrapTest, FailureTexts) {
  struct Case {
    nlohmann::json rule;
    std::string text;
  };
  // No case signs in first, so the 401 has no token to renew and is reported like any other
  // status. 499 has no standard reason phrase, which is where the placeholder text comes from, and
  // 204 carries no body to decode.
  const Case cases[] = {
      {{{"status", 503}}, "O servidor respondeu com erro (503 Service Unavailable)."},
      {{{"status", 401}}, "O servidor respondeu com erro (401 Unauthorized)."},
      {{{"status", 499}}, "O servidor respondeu com erro (499 <unknown status code>)."},
      {{{"status", 200}, {"body", R"({"data":{"service":{"available":true}}})"}},
       "Resposta inesperada do servidor: error decoding response body"},
      {{{"status", 204}}, "Resposta inesperada do servidor: error decoding response body"},
      {{{"drop", true}},
       "Falha ao consultar o servidor: error sending request for url (" + bootstrap_url() + ")"},
  };
  // Copied on purpose: the table is const, and the rule still needs its path and its limit of one
  // use, which keeps a case from answering the next one's request.
  for (auto c : cases) {
    c.rule["path"] = "/api/app-config/bootstrap";
    c.rule["times"] = 1;
    service_.add_rule(c.rule);
    auto result = bootstrap();
    ASSERT_FALSE(result.ok()) << c.text;
    EXPECT_EQ(result.error(), c.text);
  }
}

TEST_F(BootstrapTest, TheServicesAnswerIsRelayedWithEveryField) {
  sign_in_without_browser();
  // 0.2.0 is newer than the 0.1.1 sent with the request, which makes `update_available` true
  // below.
  service_.settings(
      {{"latestVersion", "0.2.0"}, {"available", false}, {"maintenanceMessage", "Manutenção"}});
  auto result = bootstrap();
  ASSERT_TRUE(result.ok()) << result.error();
  const auto reply = testing::parsed(bootstrap_result_to_json(*result));
  // Compares the whole object as text, so an additional or renamed field fails here too.
  EXPECT_EQ(reply["service"].dump(), R"({"available":false,"maintenance_message":"Manutenção"})");
  EXPECT_EQ(reply["terms_acceptance_required"], true);
  ASSERT_TRUE(reply["version_check"].is_object());
  EXPECT_EQ(reply["version_check"]["update_available"], true);
  EXPECT_EQ(reply["version_check"]["file_name"],
            "tavix-0.2.0-" + std::string(kClientPlatform) + "-x64.tar.gz")
      << "an update for this system only";
  // The sizes pin the number of fields in each part of the reply, so a field added to one of them
  // has to be counted here as well.
  EXPECT_EQ(reply["version_check"].size(), 11u);
  EXPECT_EQ(reply["config"].size(), 11u);
  EXPECT_EQ(reply["user"].size(), 19u);
}

}  // namespace
}  // namespace tavix::account
