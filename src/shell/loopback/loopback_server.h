#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "base/result.h"
#include "shell/assets/embedded_assets.h"
#include "shell/loopback/connection_gate.h"

namespace httplib {
class Request;
class ThreadPool;
}  // namespace httplib

namespace tavix::library {
class PreviewFiles;
}

namespace tavix::shell {

class BridgeRouter;
class EventHub;
class EventStreamQueue;
class RequestProcessor;

// Serves the page and the page bridge over HTTP on 127.0.0.1 at a random port, so a browser
// driven by tests can run the real program. Every request must carry this run's token (in the
// page URL's query, then in a cookie); commands and the event stream also need the server's own
// Origin and Host.
class LoopbackServer {
 public:
  // `preview_files`, when given, are the files that the preview media route may serve.
  LoopbackServer(BridgeRouter& router, EventHub& events, std::span<const EmbeddedAsset> assets,
                 std::shared_ptr<const library::PreviewFiles> preview_files = nullptr,
                 ConnectionLimits limits = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Binds and starts serving on its own threads; the error is a text for standard error.
  Status start();
  // The page's URL with the token, to open in a browser.
  std::string page_url() const;
  void stop();

 private:
  void add_routes();
  // Answers the request whose head has arrived, on a worker thread, then hands the connection
  // back to wait for its next one.
  void serve(std::shared_ptr<LoopbackConnection> connection);
  bool is_authorized(const httplib::Request& request) const;
  bool is_same_site(const httplib::Request& request, bool origin_required) const;
  std::string token_cookie_name() const;
  std::shared_ptr<EventStreamQueue> page_queue(const std::string& page);

  BridgeRouter& router_;
  EventHub& events_;
  std::span<const EmbeddedAsset> assets_;
  std::shared_ptr<const library::PreviewFiles> preview_files_;
  const std::string token_;
  std::unique_ptr<RequestProcessor> server_;
  ConnectionGate gate_;
  // Event streams and long commands each hold a worker; waiting for a head holds none.
  std::unique_ptr<httplib::ThreadPool> workers_;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::mutex queues_mutex_;
  std::map<std::string, std::weak_ptr<EventStreamQueue>> queues_;
};

}  // namespace tavix::shell
