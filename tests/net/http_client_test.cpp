// The client's exchange with a real HTTP server: time limits, redirects, tokens in headers.
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/dev_service.h"

namespace tavix::net {
namespace {

using namespace std::chrono_literals;

// gtest builds a new fixture for each test, so each has its own service and client. The tests that
// count recorded requests depend on starting from none.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the check that the service started, so that a system unable to run it skips
    // these tests instead of failing them.
    if (const char* missing = testing::linux_children_missing()) GTEST_SKIP() << missing;
    ASSERT_TRUE(service_.started()) << service_.failure();
  }

  // The base URL already ends in "/api": a request for "/x" is answered by the rule for "/api/x".
  // The limit of 1500 ms lies well below the 3-second delays used in the rules, so those tests do
  // run out of time.
  HttpRequest request_to(const std::string& path) {
    HttpRequest request;
    request.url = service_.base_url() + path;
    request.timeout = 1500ms;
    return request;
  }

  testing::DevService service_;
  HttpClient client_;
};

TEST_F(HttpClientTest, ASuccessfulReplyCarriesStatusAndBody) {
  service_.add_rule({{"path", "/api/x"}, {"status", 299}, {"body", "{\"data\":1}"}});
  auto reply = client_.send(request_to("/x"));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->status, 299);
  EXPECT_EQ(reply->body, "{\"data\":1}");
  EXPECT_FALSE(reply->body_failure);
}

TEST_F(HttpClientTest, NoStatusInTimeIsASendFailureNamingTheWholeUrl) {
  service_.add_rule({{"path", "/api/slow"}, {"delay", 3}, {"status", 200}});
  HttpRequest request = request_to("/slow?a=1&b=2");
  const auto started = std::chrono::steady_clock::now();
  auto reply = client_.send(request);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "error sending request for url (" + request.url + ")");
  // The service would answer after 3 seconds, so ending before 2.5 shows that the client's own
  // limit of 1.5 stopped the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
}

// Once the status has arrived, send succeeds even if the body does not come in time. A caller that
// needs the body must therefore check body_failure as well as ok().
TEST_F(HttpClientTest, ABodyTooSlowAfterTheStatusIsABodyFailure) {
  service_.add_rule(
      {{"path", "/api/slow-body"}, {"status", 200}, {"body", "{}"}, {"bodyDelay", 3}});
  auto reply = client_.send(request_to("/slow-body"));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->status, 200);
  EXPECT_TRUE(reply->body_failure.has_value());
}

TEST_F(HttpClientTest, AReplyThatIsNotReadEndsAtItsStatus) {
  service_.add_rule({{"path", "/api/unread"}, {"status", 204}, {"body", "x"}, {"bodyDelay", 3}});
  HttpRequest request = request_to("/unread");
  request.reads_body = false;
  const auto started = std::chrono::steady_clock::now();
  auto reply = client_.send(request);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->status, 204);
  // One second is less than both the time limit and the body's delay, so the call waited for
  // neither.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1000ms);
}

TEST_F(HttpClientTest, RedirectsAreNotFollowed) {
  service_.add_rule({{"path", "/api/moved"}, {"status", 307}, {"body", ""}});
  HttpRequest request = request_to("/moved");
  request.bearer_token = "token";
  auto reply = client_.send(request);
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply->status, 307);
  // The 307 reaches the caller like any other status, and the single recorded request shows that
  // the token went out just once.
  EXPECT_EQ(service_.requests().size(), 1u);
}

// A line break inside a token would end the header and let the rest pass as a header of its own.
// The token is checked before anything is sent, so the service records no request. Tab and DEL
// (0x7f) are refused too.
TEST_F(HttpClientTest, TokensWithControlCharactersAreNeverSent) {
  for (const char* token : {"abc\r\nX-Evil: 1", "abc\n", "a\tb", "a\x7f"}) {
    HttpRequest request = request_to("/app-config/bootstrap");
    request.bearer_token = token;
    auto reply = client_.send(request);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "builder error");
  }
  EXPECT_TRUE(service_.requests().empty());
  EXPECT_TRUE(is_transmittable_token("at-AZaz09_-.~+/="));
}

TEST_F(HttpClientTest, MethodsBodiesAndHeadersGoOutAsAsked) {
  HttpRequest request = request_to("/users/me");
  request.method = HttpMethod::kPatch;
  request.json_body = R"({"city":"Recife"})";
  request.bearer_token = "not-a-valid-token";
  auto reply = client_.send(request);
  ASSERT_TRUE(reply.ok());
  // A 401 is still a successful send: ok() says that a reply came, not that the service agreed.
  EXPECT_EQ(reply->status, 401);
  HttpRequest bare = request_to("/app-config/accept-terms");
  bare.method = HttpMethod::kPost;
  ASSERT_TRUE(client_.send(bare).ok());

  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["method"], "PATCH");
  // Tells that a token was sent, not that it was accepted; this same request got the 401.
  EXPECT_EQ(requests[0]["authorized"], true);
  EXPECT_EQ(requests[0]["contentType"], "application/json");
  EXPECT_EQ(requests[0]["bodyKeys"], nlohmann::json({"city"}));
  EXPECT_EQ(requests[1]["method"], "POST");
  EXPECT_EQ(requests[1]["authorized"], false);
  // A POST without json_body goes out with an empty body, not with an empty JSON object.
  EXPECT_EQ(requests[1]["bodyLength"], 0);
}

// Needs no service, so it also runs where the fixture's tests are skipped. A refused connection
// gives the same text as a timeout, so callers cannot tell the two apart by it.
TEST(HttpClient, AServiceThatIsNotThereIsASendFailure) {
  HttpClient client;
  HttpRequest request;
  request.url = "http://127.0.0.1:9/api/app-config/bootstrap?version=0.1.1";
  auto reply = client.send(request);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "error sending request for url (" + request.url + ")");
}

}  // namespace
}  // namespace tavix::net
