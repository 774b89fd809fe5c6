#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "account/record_shape.h"
#include "base/result.h"
#include "lib/json/text_reader.h"
#include "net/client_texts.h"

namespace tavix::account {

// Reads one payload record from the reader; false leaves the error in the reader.
template <class T>
using PayloadReader = std::function<bool(json::TextReader&, T&)>;

// Whether `body` is well-formed JSON whose records in array form list all their fields; the
// envelope itself is the outer record, `payload` the shape under its `data`.
bool envelope_lists_every_field(std::string_view body, const RecordShape& payload);

// Decodes a successful reply's body as the envelope {"data": payload}: keys beside `data` are
// skipped, a missing, repeated or null `data` fails, and only whitespace may follow. Every
// failure is the client's decode text alone; the reader's detail is not shown.
template <class T>
Result<T> decode_envelope(std::string_view body, const PayloadReader<T>& read_payload,
                          const RecordShape& payload_shape) {
  static constexpr std::array<std::string_view, 1> kFields = {"data"};
  json::TextReader reader(body);
  T payload{};
  reader.read_struct("ApiEnvelope", kFields, 1,
                     [&](std::size_t) { return read_payload(reader, payload); });
  reader.finish();
  if (reader.failed() || !envelope_lists_every_field(body, payload_shape)) {
    return make_error(std::string(net::kDecodeError));
  }
  return payload;
}

// The text of `error` in a refused reply's body {"error": text}; none when the body is not
// such a record or `error` is absent or null.
std::optional<std::string> read_api_error_body(std::string_view body);

}  // namespace tavix::account
