/*
 * Runs one blocking HTTP exchange at a time over a libcurl handle that is reused between calls.
 * send checks the token and header lines, builds the options, then lets libcurl call on_header and
 * on_body, which record what arrives in an Exchange on send's stack. Both callbacks can abort the
 * transfer on purpose, so send reads the Exchange flags along with libcurl's result to tell a
 * wanted stop from a failure. Once a final status is known, a later failure goes into the reply
 * instead of becoming an error.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <charconv>

#include "lib/runtime/runtime.h"

namespace tavix::net {

namespace {

// The request's header lines, freed with the request.
class HeaderList {
 public:
  bool append(const std::string& line) {
    curl_slist* longer = curl_slist_append(list_.get(), line.c_str());
    // A failed append leaves the old list intact, and list_ still owns it.
    if (longer == nullptr) return false;
    (void)list_.release();
    // The old pointer was released first because `longer` is the same chain with a line added;
    // reset would otherwise free it.
    list_.reset(longer);
    return true;
  }
  curl_slist* get() const { return list_.get(); }

 private:
  struct Deleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  std::unique_ptr<curl_slist, Deleter> list_;
};

// What the callbacks learn while the exchange runs.
struct Exchange {
  bool reads_body = true;
  long status = 0;
  bool status_known = false;  // a final status line and its headers have arrived
  bool stopped_after_status = false;
  std::optional<std::size_t> body_limit;
  bool body_too_long = false;
  std::string body;
  std::optional<std::string> location;
};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' ||
                           text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

bool is_location_header(std::string_view line) {
  constexpr std::string_view kName = "location:";
  if (line.size() < kName.size()) return false;
  for (std::size_t i = 0; i < kName.size(); ++i) {
    char c = line[i];
    // Header names are case-insensitive, so "L" (76) becomes "l" (108) before the comparison.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kName[i]) return false;
  }
  return true;
}

long parse_status_line(std::string_view line) {
  // "HTTP/1.1 200 OK" or "HTTP/2 200"
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  // Stays 0 when no number follows the space. from_chars stops at the first non-digit, so
  // "HTTP/1.1 200 OK" gives 200.
  long code = 0;
  const char* first = line.data() + space + 1;
  const char* last = line.data() + line.size();
  std::from_chars(first, last, code);
  return code;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    exchange.status = parse_status_line(line);
    // A status line opens a new header block, so a location from an earlier block, such as an
    // interim reply, must not survive into this one.
    exchange.location.reset();
  } else if (is_location_header(line)) {
    // 9 is the length of "location:", so "Location: /a\r\n" leaves "/a".
    exchange.location = std::string(trimmed(line.substr(9)));
  } else if ((line == "\r\n" || line == "\n") && exchange.status >= 200) {
    // The blank line ends the block. Blocks with a 1xx status are interim and don't count as the
    // answer.
    exchange.status_known = true;
    if (!exchange.reads_body) {
      // libcurl reports this abort as an error; the flag lets send treat it as a normal end.
      exchange.stopped_after_status = true;
      return 0;  // aborts the transfer: nobody reads this reply
    }
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  // The body never grows past the limit, so the subtraction cannot wrap. With a limit of 10 and 8
  // bytes held, 2 more are kept, but a chunk of 3 is refused whole.
  if (exchange.body_limit && length > *exchange.body_limit - exchange.body.size()) {
    exchange.body_too_long = true;
    return 0;  // aborts the transfer: the rest is never read
  }
  exchange.body.append(data, length);
  return length;
}

const char* method_name(HttpMethod method) {
  switch (method) {
    case HttpMethod::kGet:
      return "GET";
    case HttpMethod::kPost:
      return "POST";
    case HttpMethod::kPut:
      return "PUT";
    case HttpMethod::kPatch:
      return "PATCH";
    case HttpMethod::kDelete:
      return "DELETE";
  }
  return "GET";
}

std::string sending_failure(const std::string& url) {
  return "error sending request for url (" + url + ")";
}

// Failures that mean the request could not be formed, as opposed to one that could not be
// delivered.
bool is_build_failure(CURLcode code) {
  return code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL ||
         code == CURLE_BAD_FUNCTION_ARGUMENT || code == CURLE_OUT_OF_MEMORY;
}

}  // namespace

bool is_transmittable_token(std::string_view token) {
  // Read as unsigned, bytes from 0x80 up, such as UTF-8 text, pass instead of comparing as
  // negative.
  for (unsigned char c : token) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

void HttpClient::HandleDeleter::operator()(CURL* handle) const { curl_easy_cleanup(handle); }

// curl_easy_init performs libcurl's global set-up itself, thread-safely since 7.84.
HttpClient::HttpClient() : handle_(curl_easy_init()) {}
// The moved-from client has no handle left, so a send on it returns kBuilderError.
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpReply> HttpClient::send(const HttpRequest& request) {
  if (!handle_) return make_error(std::string(kBuilderError));
  if (request.bearer_token && !is_transmittable_token(*request.bearer_token)) {
    return make_error(std::string(kBuilderError));
  }
  CURL* curl = handle_.get();
  // Keeps the connection cache, so the two requests of a sign-in can share a connection.
  curl_easy_reset(curl);

  HeaderList headers;
  // Collects append failures, so one check after the last line covers the whole list.
  bool built = true;
  if (request.bearer_token)
    built &= headers.append("Authorization: Bearer " + *request.bearer_token);
  if (request.json_body) built &= headers.append("Content-Type: application/json");
  // No "Expect: 100-continue" round trip before a body.
  built &= headers.append("Expect:");
  for (const auto& line : request.headers) {
    if (!is_transmittable_token(line)) return make_error(std::string(kBuilderError));
    built &= headers.append(line);
  }
  if (!built) return make_error(std::string(kBuilderError));

  Exchange exchange;
  exchange.reads_body = request.reads_body;
  exchange.body_limit = request.body_limit;
  CURLcode setup = CURLE_OK;
  // Keeps the first failure and skips the options after it. curl_easy_setopt is variadic and reads
  // the exact type it expects, hence 0L and the casts to long.
  auto set = [&](CURLoption option, auto value) {
    if (setup == CURLE_OK) setup = curl_easy_setopt(curl, option, value);
  };
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, &exchange);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &exchange);
  // libcurl does not copy the body, so request.json_body must stay unchanged until the transfer
  // ends. The explicit size lets it hold zero bytes.
  if (request.json_body) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body->size()));
    set(CURLOPT_POSTFIELDS, request.json_body->data());
  }
  // Replaces only the method word; whether a body goes out was settled by the options above.
  if (request.method != HttpMethod::kGet) set(CURLOPT_CUSTOMREQUEST, method_name(request.method));
  if (setup != CURLE_OK) return make_error(std::string(kBuilderError));

  const CURLcode outcome = curl_easy_perform(curl);
  if (outcome != CURLE_OK && !exchange.status_known) {
    if (is_build_failure(outcome)) return make_error(std::string(kBuilderError));
    return make_error(sending_failure(request.url));
  }
  HttpReply reply;
  reply.status = exchange.status;
  reply.body = std::move(exchange.body);
  reply.location = std::move(exchange.location);
  // Tested before the outcome, because passing the limit also makes libcurl report an error. The
  // partial body is dropped.
  if (exchange.body_too_long) {
    reply.body.clear();
    reply.body_over_limit = true;
    reply.body_failure = std::string(kDecodeError);
  } else if (outcome != CURLE_OK && !exchange.stopped_after_status) {
    // The bytes that arrived before the failure stay in reply.body.
    reply.body_failure = "error reading response body for url (" + request.url + ")";
  }
  return reply;
}

asio::awaitable<Result<HttpReply>> send_request(Runtime& runtime, HttpClient& client,
                                                const HttpRequest& request) {
  // The handle is in use on a pool thread until this resumes, so the client must not start another
  // send meanwhile.
  co_return co_await run_blocking(runtime, [&client, &request] { return client.send(request); });
}

}  // namespace tavix::net
