/*
 * Picks the service's own error text out of a refused reply's body.
 */
#include "account/api_envelope.h"

#include "account/record_fields.h"

namespace tavix::account {

std::optional<std::string> read_api_error_body(std::string_view body) {
  static constexpr std::array<std::string_view, 1> kFields = {"error"};
  json::TextReader reader(body);
  std::optional<std::string> error;
  // The mask of 0 requires no key, so a record without `error` reads successfully and yields none.
  reader.read_struct("ApiErrorBody", kFields, 0,
                     [&](std::size_t) { return read_optional_text(reader, error); });
  reader.finish();
  if (reader.failed()) return std::nullopt;
  return error;
}

}  // namespace tavix::account
