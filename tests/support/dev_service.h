#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "net/http_client.h"
#include "platform/child_process.h"
#include "platform/path_text.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/linux_children.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

namespace tavix::testing {

// tools/dev-service running on a free loopback port for one test, sending the browser back to
// a sign-in listener port of its own.
class DevService {
 public:
  DevService() : sign_in_port_(free_port()) {
    if (const char* missing = linux_children_missing()) {
      failure_ = missing;
      return;
    }
    const auto ready = dir_.path() / "ready";
    platform::ChildOptions options;
    options.keeps_last_line = true;  // the reason, when it ends before it listens
    auto process = platform::ChildProcess::start(
        TAVIX_PYTHON,
        {TAVIX_DEV_SERVICE, "--port", "0", "--sign-in-port", std::to_string(sign_in_port_),
         "--ready-file", platform::path_to_utf8(ready), "--quiet", "--exit-with-parent"},
        options);
    if (!process) {
      failure_ = "tools/dev-service did not start: " + process.error();
      return;
    }
    process_.emplace(std::move(*process));
    // Generous: Python takes seconds to start on a loaded machine. A service that ended is not
    // waited for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(ready) && !process_->has_ended() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (std::filesystem::exists(ready)) {
      base_url_ = read_file(ready);
    } else if (process_->has_ended()) {
      failure_ = "tools/dev-service ended before it listened: " + process_->watch()->last_line();
    } else {
      failure_ = "tools/dev-service did not listen within 60 s";
    }
  }

  bool started() const { return !base_url_.empty(); }
  // Why it did not start; empty when it did.
  const std::string& failure() const { return failure_; }
  // The service's "/api" base URL.
  const std::string& base_url() const { return base_url_; }
  std::string origin() const { return base_url_.substr(0, base_url_.size() - 4); }
  // The port its sign-in page sends the browser back to.
  std::uint16_t sign_in_port() const { return sign_in_port_; }

  // Makes requests to `path` ("/api/...") answer as `rule` says (see the service's doc).
  void add_rule(nlohmann::json rule) { control(net::HttpMethod::kPost, "/dev/rules", rule); }
  void settings(const nlohmann::json& changes) {
    control(net::HttpMethod::kPost, "/dev/settings", changes);
  }
  // A refresh and an access token of a fresh session.
  nlohmann::json new_session() { return control(net::HttpMethod::kPost, "/dev/sessions", {}); }
  // Every access token issued so far is refused from now on; refresh tokens stay.
  void revoke_access_tokens() { control(net::HttpMethod::kPost, "/dev/access-tokens/revoke", {}); }
  // What reached "/api", in order.
  nlohmann::json requests() { return control(net::HttpMethod::kGet, "/dev/requests")["requests"]; }
  // The requests to one path.
  nlohmann::json requests_to(const std::string& path) {
    nlohmann::json matching = nlohmann::json::array();
    for (const auto& request : requests()) {
      if (request["path"] == "/api" + path) matching.push_back(request);
    }
    return matching;
  }
  // Waits (a few seconds at most) until a request to `path` has arrived; the service records
  // it before it answers, however late that is.
  bool wait_for_request_to(const std::string& path) {
    return eventually([&] { return !requests_to(path).empty(); });
  }
  nlohmann::json state() { return control(net::HttpMethod::kGet, "/dev/state"); }

 private:
  nlohmann::json control(net::HttpMethod method, const std::string& path,
                         std::optional<nlohmann::json> body = std::nullopt) {
    net::HttpClient client;
    net::HttpRequest request;
    request.method = method;
    request.url = origin() + path;
    if (body) request.json_body = body->dump();
    auto reply = client.send(request);
    EXPECT_TRUE(reply.ok()) << path;
    if (!reply || reply->body.empty()) return nullptr;
    return nlohmann::json::parse(reply->body, nullptr, false);
  }

  std::uint16_t sign_in_port_;
  TempDir dir_;
  std::optional<platform::ChildProcess> process_;
  std::string base_url_;
  std::string failure_;
};

}  // namespace tavix::testing
