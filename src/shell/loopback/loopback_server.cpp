/*
 * Runs the HTTP side of the page: its assets, its commands and its event stream. The gate passes a
 * connection to a worker, where serve has the request read and dispatched to the handlers from
 * add_routes, then gives the connection back or drops it. Commands and event streams meet in
 * queues_: a reply looks up its page's queue to learn which events go before it. stopping_ is
 * shared with those queues and with serve, so stop can end the streams and then wait for the
 * workers.
 */
#include "shell/loopback/loopback_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "lib/page_args.h"
#include "shell/assets/asset_lookup.h"
#include "shell/assets/content_policy.h"
#include "shell/bridge/bridge_router.h"
#include "shell/bridge/event_hub.h"
#include "shell/bridge/page_bridge_script.h"
#include "shell/bridge/random_token.h"
#include "shell/bridge/reply_json.h"
#include "shell/bridge/reply_policy.h"
#include "shell/loopback/connection_stream.h"
#include "shell/loopback/event_stream_queue.h"
#include "shell/loopback/request_processor.h"
#include "shell/media/loopback_preview_media.h"
#include "shell/media/preview_media.h"

namespace tavix::shell {

namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr std::size_t kServerThreads = 64;
// After so many requests a connection is closed, as the library does on its own.
constexpr std::size_t kRequestsPerConnection = 5;
constexpr std::size_t kTokenBytes = 16;
// Far above any command's arguments; a larger body is refused (413) before it is read.
// Header lines are capped by the library itself (8 KiB each).
constexpr std::size_t kMaxRequestBodyBytes = std::size_t{64} * 1024 * 1024;

// Collects the differences of all bytes instead of returning at the first one, so the time taken
// does not tell how many leading characters of a wrong token were right. Only a wrong length
// returns early.
bool equal_in_constant_time(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= a[i] ^ b[i];
  return difference == 0;
}

// Splits the header at semicolons and drops the spaces before each name. In `a=1; b=2` the name b
// yields `2`. The `=` is part of the comparison, so a cookie whose name merely begins with `name`
// does not match. The first match wins, and a missing cookie gives an empty string.
std::string cookie_value(const httplib::Request& request, const std::string& name) {
  const std::string cookies = request.get_header_value("Cookie");
  std::size_t start = 0;
  while (start < cookies.size()) {
    std::size_t end = cookies.find(';', start);
    if (end == std::string::npos) end = cookies.size();
    std::string part = cookies.substr(start, end - start);
    const auto first = part.find_first_not_of(' ');
    part = first == std::string::npos ? "" : part.substr(first);
    if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
    start = end + 1;
  }
  return {};
}

// Whether the request's Accept-Encoding lists "br" without refusing it (q=0).
bool accepts_brotli(const httplib::Request& request) {
  const std::string accepted = request.get_header_value("Accept-Encoding");
  std::size_t start = 0;
  while (start <= accepted.size()) {
    std::size_t end = accepted.find(',', start);
    if (end == std::string::npos) end = accepted.size();
    std::string item = accepted.substr(start, end - start);
    std::erase(item, ' ');
    const std::size_t parameters = item.find(';');
    if (item.substr(0, parameters) == "br") {
      if (parameters == std::string::npos) return true;
      const std::string quality = item.substr(parameters + 1);
      // A quality is zero when it starts with `q=0` and has no other digit than zero: `br;q=0.5`
      // is accepted for its 5, while `br;q=0` and `br;q=0.000` are refused.
      return quality.rfind("q=0", 0) != 0 ||
             quality.find_first_of("123456789") != std::string::npos;
    }
    start = end + 1;
  }
  return false;
}

// Sends `body` exactly as given. The library compresses the bodies it holds itself, which on
// loopback costs far more time than it saves.
void send_as_is(httplib::Response& response, std::shared_ptr<const std::string> body,
                const std::string& mime_type) {
  // Read before the call below, because the lambda's capture empties `body` and the order in which
  // arguments are evaluated is not fixed.
  const std::size_t size = body->size();
  response.set_content_provider(
      size, mime_type.c_str(),
      [body = std::move(body)](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(body->data() + offset, length);
      });
}

// Sends a command's reply from the pieces it is made of, so a large one is not copied first.
void send_reply(httplib::Response& response, std::shared_ptr<const BridgeReply> reply) {
  const std::size_t size = reply->size();
  response.set_content_provider(
      size, "application/json",
      [reply = std::move(reply)](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        // Finds the piece that holds `offset`, then writes on from there across the following
        // pieces. With pieces of 4 and 10 bytes, offset 6 and length 5, the first piece is
        // skipped, offset becomes 2, and 5 bytes leave from the second piece. Both numbers are
        // this call's own copies, so changing them does not disturb the next call.
        for (std::string_view piece : reply->pieces()) {
          if (length == 0) break;
          if (offset >= piece.size()) {
            offset -= piece.size();
            continue;
          }
          const std::size_t count = std::min(length, piece.size() - offset);
          if (!sink.write(piece.data() + offset, count)) return false;
          length -= count;
          offset = 0;
        }
        return true;
      });
}

void forbid(httplib::Response& response) {
  response.status = 403;
  response.set_content("forbidden", "text/plain");
}

}  // namespace

LoopbackServer::LoopbackServer(BridgeRouter& router, EventHub& events,
                               std::span<const EmbeddedAsset> assets,
                               std::shared_ptr<const library::PreviewFiles> preview_files,
                               ConnectionLimits limits)
    : router_(router),
      events_(events),
      assets_(assets),
      preview_files_(std::move(preview_files)),
      token_(random_hex(kTokenBytes)),
      server_(std::make_unique<RequestProcessor>()),
      gate_(
          limits,
          [this](std::string_view head) { return head.find(token_) != std::string_view::npos; },
          [this](std::unique_ptr<LoopbackConnection> connection) {
            // The pool stores its tasks as std::function, which must be copyable, so the
            // connection's unique ownership becomes shared here. serve turns it back before
            // returning the connection to the gate.
            workers_->enqueue([this, connection = std::shared_ptr<LoopbackConnection>(
                                         std::move(connection))] { serve(connection); });
          }) {
  server_->set_payload_max_length(kMaxRequestBodyBytes);
  add_routes();
}

LoopbackServer::~LoopbackServer() { stop(); }

Status LoopbackServer::start() {
  // The pool has to exist before the gate starts, since the gate's callback enqueues into workers_
  // without testing it.
  workers_ = std::make_unique<httplib::ThreadPool>(kServerThreads);
  auto port = gate_.start();
  if (!port.ok()) return std::move(port).take_error();
  port_ = *port;
  server_->set_listening(gate_.listening_socket());
  return {};
}

void LoopbackServer::serve(std::shared_ptr<LoopbackConnection> connection) {
  const ConnectionLimits& limits = gate_.limits();
  // The deadline counts from waiting_since, not from now, so time already spent before a worker
  // picked up the request is part of its allowance.
  ConnectionStream stream(connection->socket.get(), std::move(connection->received),
                          connection->waiting_since + limits.request_timeout, limits.write_timeout);
  // Counted before the comparison: the fifth request makes it 5 >= 5, so process is told to
  // announce the close in that reply.
  const bool last_request = ++connection->requests_served >= kRequestsPerConnection;
  bool connection_closed = false;
  // A stranger's request is answered (refused) and its connection closed.
  const bool keep = connection->shown_token && !last_request;
  if (!server_->process(stream, !keep, connection_closed) || connection_closed || !keep ||
      stopping_) {
    return;
  }
  // The received bytes were moved into the stream, so whatever it did not read must return to the
  // connection, or the start of a request sent early would be lost.
  connection->received = stream.take_unread();
  gate_.give_back(std::make_unique<LoopbackConnection>(std::move(*connection)));
}

std::string LoopbackServer::page_url() const {
  return "http://" + std::string(kHost) + ":" + std::to_string(port_) + "/?token=" + token_;
}

// The order matters. Setting stopping_ first makes event streams end at their next check and keeps
// serve from giving connections back; stopping the gate comes before the pool it feeds is shut
// down. workers_ is null if start never ran or stop ran before, as when the destructor calls it
// again.
void LoopbackServer::stop() {
  stopping_ = true;
  gate_.stop();
  server_->set_stopped();
  // Waits for the requests being answered, as the library's own server did.
  if (workers_) {
    workers_->shutdown();
    workers_.reset();
  }
}

// The map holds weak pointers, so an entry does not keep a finished stream's queue alive. Null
// means that the page has no stream now, and callers must allow for it.
std::shared_ptr<EventStreamQueue> LoopbackServer::page_queue(const std::string& page) {
  std::lock_guard lock(queues_mutex_);
  auto found = queues_.find(page);
  return found != queues_.end() ? found->second.lock() : nullptr;
}

// Either proof is enough, and a wrong token in the query still leaves the cookie to decide.
// Opening the page URL relies on the query; the cookie set by that reply covers the scripts and
// requests that follow.
bool LoopbackServer::is_authorized(const httplib::Request& request) const {
  if (request.has_param("token") &&
      equal_in_constant_time(request.get_param_value("token"), token_)) {
    return true;
  }
  return equal_in_constant_time(cookie_value(request, token_cookie_name()), token_);
}

std::string LoopbackServer::token_cookie_name() const {
  // Cookies ignore the port: one name per run keeps two runs in one browser apart.
  return "tavix_token_" + std::to_string(port_);
}

// Host must match exactly, so even `localhost` with the right port is refused. Browsers leave
// Origin out of ordinary same-origin GET requests, hence `origin_required` is false for those
// routes, but an Origin that is present must match in either case.
bool LoopbackServer::is_same_site(const httplib::Request& request, bool origin_required) const {
  const std::string authority = std::string(kHost) + ":" + std::to_string(port_);
  // A foreign host name means a rebinding attack, whatever the token.
  if (request.get_header_value("Host") != authority) return false;
  if (!request.has_header("Origin")) return !origin_required;
  return request.get_header_value("Origin") == "http://" + authority;
}

void LoopbackServer::add_routes() {
  server_->set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Cache-Control", "no-store");
  });

  server_->Post(
      "/__tavix/invoke", [this](const httplib::Request& request, httplib::Response& response) {
        if (!is_authorized(request) || !is_same_site(request, true)) return forbid(response);
        auto parsed = parse_page_message(request.body);
        if (!parsed || !parsed->message.is_object() || !parsed->message.contains("cmd") ||
            !parsed->message["cmd"].is_string()) {
          response.status = 400;
          response.set_content("bad request", "text/plain");
          return;
        }
        std::string page = request.get_header_value("X-Tavix-Page");
        // The worker blocks in reply.get() until the router calls back, so a long command holds
        // its thread for that time. The callback may run only once, because a second set_value on
        // the promise throws.
        auto answered = std::make_shared<std::promise<CommandReply>>();
        auto reply = answered->get_future();
        router_.handle(page, parsed->message["cmd"].get<std::string>(), std::move(parsed->args),
                       [answered](CommandReply result) { answered->set_value(std::move(result)); });
        auto text = std::make_shared<const BridgeReply>(reply.get());
        if (std::string plan = text->parse_plan(); !plan.empty()) {
          response.set_header("X-Tavix-Parse-Plan", plan);
        }
        // The page hands the reply on once it has delivered the events sent before it.
        if (auto queue = page_queue(page)) {
          // Asked for after the command has answered, so events pushed while it ran are counted
          // too. Without an open stream the header is left out.
          response.set_header("X-Tavix-Event-Index", std::to_string(queue->reply_follows()));
        }
        send_reply(response, std::move(text));
      });

  server_->Get("/__tavix/events",
               [this](const httplib::Request& request, httplib::Response& response) {
                 if (!is_authorized(request) || !is_same_site(request, false))
                   return forbid(response);
                 const std::string page = request.get_param_value("page");
                 if (page.empty()) {
                   response.status = 400;
                   return;
                 }
                 auto queue = std::make_shared<EventStreamQueue>(stopping_);
                 {
                   // A page that connects again replaces its earlier queue here, so replies refer
                   // to the newest stream.
                   std::lock_guard lock(queues_mutex_);
                   queues_[page] = queue;
                 }
                 events_.open_page(page, [queue](std::uint64_t handler, const std::string& event,
                                                 std::uint64_t id, const json::JsonText& payload) {
                   json::JsonWriter target;
                   target.begin_array().number(handler).string(event).number(id).end_array();
                   // For handler 7, event "tick" and id 3 the array is `[7,"tick",3]`, and cutting
                   // its first and last character leaves the target text that
                   // event_stream_messages puts into a group.
                   const std::string listed = target.take().text();
                   // The values without their brackets.
                   queue->push(StreamEvent{listed.substr(1, listed.size() - 2), payload.text()});
                 });
                 response.set_chunked_content_provider(
                     "text/event-stream",
                     [this, queue, greeted = false](std::size_t, httplib::DataSink& sink) mutable {
                       // The library calls this provider again and again until it returns false.
                       // Lines that start with a colon are comments in an event stream: the first
                       // one gets bytes to the browser before any event exists, and the later
                       // pings make a write fail once the client has gone.
                       if (!greeted) {
                         greeted = true;
                         return sink.write(": open\n\n", 8);
                       }
                       const auto batch = queue->take(std::chrono::seconds(1));
                       if (stopping_) return false;
                       if (batch.empty()) return sink.write(": ping\n\n", 8);
                       // Only this provider takes from the queue, so taken() still ends at this
                       // batch. With 12 taken and a batch of 5 the index before it is 7, and the
                       // last message carries id 12.
                       const std::string message = event_stream_messages(
                           batch, reply_policy::kEventsPerPageTask, queue->taken() - batch.size());
                       return sink.write(message.data(), message.size());
                     },
                     [this, page, queue](bool) {
                       events_.close_page(page);
                       std::lock_guard lock(queues_mutex_);
                       auto found = queues_.find(page);
                       // Compares the queue itself, not just the page name, so a stream that ends
                       // late does not remove the entry of the one that replaced it.
                       if (found != queues_.end() && found->second.lock() == queue)
                         queues_.erase(found);
                     });
               });

  server_->Get("/__tavix/bridge.js",
               [this](const httplib::Request& request, httplib::Response& response) {
                 if (!is_authorized(request) || !is_same_site(request, false))
                   return forbid(response);
                 response.set_content(loopback_bridge_script(), "text/javascript");
               });

  server_->Get(std::string(kPreviewMediaPath),
               [this](const httplib::Request& request, httplib::Response& response) {
                 if (!is_authorized(request) || !is_same_site(request, false))
                   return forbid(response);
                 serve_loopback_preview_media(preview_files_.get(), request, response);
               });

  // Routes are tried in the order they were added, so this pattern, which matches any path, must
  // stay last among the GET routes or it would answer for them.
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    if (!is_authorized(request) || !is_same_site(request, false)) return forbid(response);
    auto asset = find_asset(assets_, request.path);
    if (!asset) {
      response.status = 404;
      return;
    }
    if (asset->key == "/index.html") {
      // The bridge must run before the page's own module script.
      const auto head = asset->bytes.find("<head>");
      if (head != std::string::npos) {
        // 6 is the length of `<head>`, so the script tag lands right behind it, ahead of the other
        // scripts in the head.
        asset->bytes.insert(head + 6, "<script src=\"/__tavix/bridge.js\"></script>");
      }
    }
    if (request.has_param("token")) {
      response.set_header(
          "Set-Cookie", token_cookie_name() + "=" + token_ + "; HttpOnly; SameSite=Strict; Path=/");
    }
    response.set_header("Vary", "Accept-Encoding");
    // The index page is left out because its stored Brotli stream lacks the script tag inserted
    // above.
    if (asset->key != "/index.html" && accepts_brotli(request)) {
      // Sent as the Brotli stream it is stored as.
      response.set_header("Content-Encoding", "br");
      const auto& stored = asset->compressed;
      send_as_is(response,
                 std::make_shared<const std::string>(reinterpret_cast<const char*>(stored.data()),
                                                     stored.size()),
                 asset->mime_type);
      return;
    }
    send_as_is(response, std::make_shared<const std::string>(std::move(asset->bytes)),
               asset->mime_type);
  });
}

}  // namespace tavix::shell
