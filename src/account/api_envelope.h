#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "lib/json/text_reader.h"
#include "net/client_texts.h"

namespace tavix::account {

// Reads one payload record from the reader; false leaves the error in the reader.
template <class T>
using PayloadReader = std::function<bool(json::TextReader&, T&)>;

// Decodes a successful reply's body as the envelope {"data": payload}, in one pass over the
// text: keys beside `data` are skipped, a missing, repeated or null `data` fails, and only
// whitespace may follow. The whole body must be JSON as any parser takes it, skipped values
// included (TextChecks::kWholeText). Every failure is the client's decode text alone; the
// reader's detail is not shown.
template <class T>
Result<T> decode_envelope(std::string_view body, const PayloadReader<T>& read_payload) {
  static constexpr std::array<std::string_view, 1> kFields = {"data"};
  json::TextReader reader(body, json::TextChecks::kWholeText);
  T payload{};
  reader.read_struct("ApiEnvelope", kFields, 1,
                     [&](std::size_t) { return read_payload(reader, payload); });
  reader.finish();
  if (reader.failed()) return make_error(std::string(net::kDecodeError));
  return payload;
}

// The text of `error` in a refused reply's body {"error": text}; none when the body is not
// such a record or `error` is absent or null.
std::optional<std::string> read_api_error_body(std::string_view body);

}  // namespace tavix::account
