// The whole sign-in through the real listener on 127.0.0.1 (at a port of the test's own), with a
// stand-in browser that follows the development service's sign-in page, and the real test
// keyring.
#include "account/browser_login.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "account/bootstrap.h"
#include "account/session.h"
#include "keyring_session.h"
#include "lib/settings.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace tavix::account {
namespace {

using namespace std::chrono_literals;
using testing::KeyringSessionTest;

// The header check below uses `size()` as the Content-Length. That works because it counts bytes:
// the accented letter and the dash take more than one byte each in UTF-8.
constexpr std::string_view kSuccessPage =
    "<html><body onload=\"window.close()\">Login concluído — pode fechar esta aba e voltar ao "
    "Tavix.</body></html>";

class BrowserLoginTest : public KeyringSessionTest {
 protected:
  void SetUp() override {
    KeyringSessionTest::SetUp();
    // A skip in the base class returns from its own `SetUp` and no further, so this one has to
    // stop by itself.
    if (IsSkipped()) return;
    service_.settings({{"autoApprove", true}});
    tavix::testing::set_env("BROWSER", TAVIX_FAKE_BROWSER);
    tavix::testing::set_env("FAKE_BROWSER_LOG", log_path());
    use_browser("allow");
  }
  void TearDown() override {
    tavix::testing::unset_env("BROWSER");
    KeyringSessionTest::TearDown();
  }

  void use_browser(const char* mode) { tavix::testing::set_env("FAKE_BROWSER_MODE", mode); }
  std::filesystem::path log_path() const { return data_home_.path() / "browser.log"; }
  // The listener's answers, one per connection of the stand-in browser.
  std::vector<std::string> answers() const {
    std::vector<std::string> pages;
    std::string log = testing::read_file(log_path());
    // Every answer in the log ends with a five-character separator, which `end + 5` steps over.
    // "A\n---\nB\n---\n" gives A and B; text after the last separator is left out as an unfinished
    // answer.
    for (std::size_t end; (end = log.find("\n---\n")) != std::string::npos;) {
      pages.push_back(log.substr(0, end));
      log.erase(0, end + 5);
    }
    return pages;
  }
  // The program's options, with the listener where the service sends the browser back.
  SignInOptions on_service_port() const {
    SignInOptions options;
    options.port = service_.sign_in_port();
    return options;
  }
  Result<AccountUser> login() { return login(on_service_port()); }
  Result<AccountUser> login(const SignInOptions& options) {
    return run(account_login(web(), settings_, *account_, options));
  }
  // An opener that only counts its calls.
  SignInOptions counting_opener(std::chrono::milliseconds wait_limit = 20s) {
    // This opener reports success without starting a browser, so no redirect arrives, and a
    // sign-in that gets this far ends at `wait_limit`.
    SignInOptions options = on_service_port();
    options.wait_limit = wait_limit;
    // Captures a copy of the shared pointer, so copies of the options count into the same number
    // the test reads.
    options.open_url = [calls = opened_](std::string_view) -> Status {
      ++*calls;
      return {};
    };
    return options;
  }

  // Declared before `settings_`, and so set up before it and removed after it.
  testing::ScopedDataHome data_home_;
  Settings settings_;
  std::shared_ptr<std::atomic<int>> opened_ = std::make_shared<std::atomic<int>>(0);
};

TEST_F(BrowserLoginTest, SignsInStoresTheSessionAndKeepsTheInstallationId) {
  auto user = login();
  ASSERT_TRUE(user.ok()) << user.error();
  EXPECT_EQ(user->display_name, "DJ Teste");
  ASSERT_EQ(answers().size(), 1u);
  // The headers are compared up to the blank line, so an added or reordered header fails here.
  EXPECT_TRUE(answers()[0].starts_with(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8"
      "\r\nContent-Length: " +
      std::to_string(kSuccessPage.size()) + "\r\nConnection: close\r\n\r\n"));
  EXPECT_TRUE(answers()[0].ends_with(kSuccessPage));

  const auto finish = service_.requests_to("/auth/spotify/callback");
  ASSERT_EQ(finish.size(), 1u);
  // `codeVerifier` belongs to the `codeChallenge` sent with the first request; the service needs
  // both to tie the two steps together.
  EXPECT_EQ(finish[0]["bodyKeys"], nlohmann::json({"appVersion", "arch", "code", "codeVerifier",
                                                   "installationId", "platform", "state"}));
  EXPECT_EQ(service_.requests_to("/auth/spotify/url")[0]["authorized"], false);

  // The stored session works: the next start-up is signed in without another sign-in.
  ASSERT_TRUE(stored_refresh_token().has_value());
  auto started = run(bootstrap_app(web(), *account_));
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_TRUE(started->user.has_value());

  const auto id = settings_.load()->installation_id;
  ASSERT_TRUE(id.has_value());
  ASSERT_TRUE(login().ok());
  EXPECT_EQ(settings_.load()->installation_id, id) << "created once, then reused";
}

TEST_F(BrowserLoginTest, ARedirectWithAnotherStateGetsANeutralPageAndTheWaitGoesOn) {
  use_browser("wrong-state-first");
  auto user = login();
  ASSERT_TRUE(user.ok()) << user.error();
  const auto pages = answers();
  // Two connections: the redirect with the foreign state, then the right one. The first also gets
  // status 200, so only the page's text tells them apart.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_FALSE(pages[0].ends_with(kSuccessPage));
  EXPECT_TRUE(pages[0].starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(pages[1].ends_with(kSuccessPage));
}

TEST_F(BrowserLoginTest, AnErrorCountsOnlyWithTheRightState) {
  use_browser("deny");
  // With the right state, the browser's error ends the sign-in, and its code appears in the
  // message.
  auto refused = login();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Login cancelado ou recusado (access_denied).");
  EXPECT_EQ(stored_refresh_token(), std::nullopt);
  const auto pages = answers();
  ASSERT_FALSE(pages.empty());
  EXPECT_FALSE(pages.back().ends_with(kSuccessPage));

  use_browser("deny-wrong-state-first");
  auto user = login();
  ASSERT_TRUE(user.ok()) << "an error from anyone else is ignored: " << user.error();
}

TEST_F(BrowserLoginTest, ARequestLineInTwoPiecesOrASilentConnectionDoesNotStopTheSignIn) {
  // One mode sends the request line in two parts, the other first opens a connection that says
  // nothing. A listener that took the first read for the whole line, or waited on the silent
  // connection, would fail here.
  for (const char* mode : {"split", "silent-first"}) {
    use_browser(mode);
    auto user = login();
    EXPECT_TRUE(user.ok()) << mode << ": " << (user.ok() ? "" : user.error());
  }
}

TEST_F(BrowserLoginTest, APortAlreadyTakenEndsTheSignInBeforeTheBrowserOpens) {
  // Holds the port until the test ends, so the sign-in cannot open its own listener. The number 98
  // in the expected text is Linux's code for an address in use.
  auto taken = SignInListener::open(service_.sign_in_port());
  ASSERT_TRUE(taken.ok()) << taken.error();
  auto user = login(counting_opener());
  ASSERT_FALSE(user.ok());
  EXPECT_EQ(user.error(), "Não foi possível abrir a porta local " +
                              std::to_string(service_.sign_in_port()) +
                              " para o login: Address already in use (os error 98)");
  EXPECT_EQ(*opened_, 0);
}

TEST_F(BrowserLoginTest, TheDeadlineCountsFromTheBrowserAndFreesThePort) {
  const auto started = std::chrono::steady_clock::now();
  // The opener brings no redirect, so the 400 ms run out. The bound of 5 s below leaves room for a
  // slow machine and still catches a sign-in that ignores its limit.
  auto user = login(counting_opener(400ms));
  ASSERT_FALSE(user.ok());
  EXPECT_EQ(user.error(), "Tempo esgotado esperando o login no navegador.");
  EXPECT_EQ(*opened_, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  // Opening the port again works once the sign-in has closed its own listener, on the failing path
  // too.
  EXPECT_TRUE(SignInListener::open(service_.sign_in_port()).ok()) << "the listener is closed";
}

// A test program listens where TAVIX_TEST_SIGN_IN_PORT says, so that it signs in even
// while another run holds the release port.
TEST_F(BrowserLoginTest, TheProgramsListenerPortComesFromTheTestEnvironment) {
  // The result is not checked: if opening fails because another run has the port, it is taken all
  // the same, which is what the test needs.
  auto holding_release_port = SignInListener::open(kSignInPort);  // when free
  tavix::testing::set_env("TAVIX_TEST_SIGN_IN_PORT", std::to_string(service_.sign_in_port()));
  auto user = login(SignInOptions{});
  // Cleared before the assertion, which would otherwise leave the test early with the variable
  // still set for those that follow.
  tavix::testing::unset_env("TAVIX_TEST_SIGN_IN_PORT");
  ASSERT_TRUE(user.ok()) << user.error();
  EXPECT_EQ(answers().size(), 1u);
}

TEST_F(BrowserLoginTest, OnlyAnHttpsSignInPageIsOpened) {
  // The body has both `url` and `state`, so it decodes and the sign-in gets as far as opening the
  // page. There the http address is turned down before the opener is called.
  service_.add_rule({{"path", "/api/auth/spotify/url"},
                     {"status", 200},
                     {"body", R"({"data":{"url":"http://sign-in.example/x","state":"s"}})"}});
  auto user = login(counting_opener());
  ASSERT_FALSE(user.ok());
  EXPECT_TRUE(user.error().starts_with("Não foi possível abrir o navegador para o login: "))
      << user.error();
  EXPECT_EQ(*opened_, 0);
}

TEST_F(BrowserLoginTest, FailureTextsOfEachStep) {
  // Two steps, each with its own texts: fetching the address and finishing at the callback. The
  // expected texts are prefixes because the lost connection quotes an address whose
  // `codeChallenge` has a value the test does not know.
  const std::pair<nlohmann::json, std::string> cases[] = {
      {{{"path", "/api/auth/spotify/url"}, {"status", 500}},
       "Não foi possível iniciar o login. Tente novamente."},
      {{{"path", "/api/auth/spotify/url"}, {"status", 200}, {"body", R"({"data":{"url":"u"}})"}},
       "Resposta inesperada do servidor ao iniciar o login: error decoding response body"},
      {{{"path", "/api/auth/spotify/url"}, {"drop", true}},
       "Falha ao iniciar o login: error sending request for url (" + service_.base_url() +
           "/auth/spotify/url?codeChallenge="},
      {{{"path", "/api/auth/spotify/callback"}, {"status", 400}},
       "O servidor recusou o login. Tente novamente."},
      {{{"path", "/api/auth/spotify/callback"}, {"status", 200}, {"body", "{\"data\":{}}"}},
       "Resposta inesperada do servidor ao concluir o login: error decoding response body"},
  };
  // Copied so that the limit of one use can be added; the next case then starts with a service
  // that answers normally.
  for (auto [rule, text] : cases) {
    rule["times"] = 1;
    service_.add_rule(rule);
    auto user = login();
    ASSERT_FALSE(user.ok()) << text;
    EXPECT_TRUE(user.error().starts_with(text)) << user.error();
  }
  EXPECT_EQ(stored_refresh_token(), std::nullopt);
  EXPECT_TRUE(settings_.load()->installation_id.has_value())
      << "saved before the first request, and kept when the sign-in fails";

  SignInOptions failing_opener = on_service_port();
  // The opener's own message is appended to the fixed text, so the cause stays visible.
  failing_opener.open_url = [](std::string_view) -> Status { return make_error("sem navegador"); };
  EXPECT_EQ(login(failing_opener).error(),
            "Não foi possível abrir o navegador para o login: sem navegador");
}

}  // namespace
}  // namespace tavix::account
