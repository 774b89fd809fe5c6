#include "account/api_envelope.h"

#include "account/record_fields.h"

namespace tavix::account {

bool envelope_lists_every_field(std::string_view body, const RecordShape& payload) {
  const NestedRecord data[] = {{0, "data", &payload}};
  const RecordShape envelope{1, data};
  // Also rejects what JSON forbids but the field reader lets through unread (invalid UTF-8).
  const auto value = nlohmann::json::parse(body, nullptr, false);
  return !value.is_discarded() && lists_every_field(value, envelope);
}

std::optional<std::string> read_api_error_body(std::string_view body) {
  static constexpr std::array<std::string_view, 1> kFields = {"error"};
  json::TextReader reader(body);
  std::optional<std::string> error;
  reader.read_struct("ApiErrorBody", kFields, 0,
                     [&](std::size_t) { return read_optional_text(reader, error); });
  reader.finish();
  if (reader.failed()) return std::nullopt;
  return error;
}

}  // namespace tavix::account
