/*
 * Turns the JSON argument of a connect into a typed request. The struct reader walks the value and
 * calls back with a field's index, read_field stores that field, and a failure stays in the
 * reader, which is asked once at the end.
 */
#include "download/slskd/connect_request.h"

#include <array>
#include <string_view>

#include "lib/json/field_readers.h"
#include "lib/json/value_reader.h"

namespace tavix::slskd {

namespace {

// The position of a name is also its case in read_field and its bit in kRequiredKeys, counted from
// the lowest: 0b110101 has bits 0, 2, 4 and 5. Reordering means changing all three.
constexpr std::array<std::string_view, 6> kFields = {
    "soulseek_username", "soulseek_password", "share_enabled", "share_path", "host", "port",
};
// soulseek_username, share_enabled, host and port
constexpr std::uint64_t kRequiredKeys = 0b110101;

bool read_field(json::ValueReader& reader, ConnectSoulseekRequest& request, std::size_t index) {
  switch (index) {
    case 0:
      return json::read_text(reader, request.soulseek_username);
    case 1:
      return json::read_optional_text(reader, request.soulseek_password);
    case 2:
      return json::read_flag(reader, request.share_enabled);
    case 3:
      return json::read_optional_text(reader, request.share_path);
    case 4:
      return json::read_text(reader, request.host);
    case 5: {
      // The bound makes the narrowing cast lossless: 65535 is the largest value that gets through.
      auto port = reader.read_unsigned(UINT16_MAX, "u16");
      if (port) request.port = static_cast<std::uint16_t>(*port);
      return port.has_value();
    }
  }
  return reader.skip_value();
}

}  // namespace

Result<ConnectSoulseekRequest> connect_soulseek_request_from_value(const nlohmann::json& value) {
  json::ValueReader reader(value);
  ConnectSoulseekRequest request;
  reader.read_struct(
      "ConnectSoulseekRequest", kFields, kRequiredKeys,
      [&](std::size_t index) { return read_field(reader, request, index); },
      json::ArrayForm::kEveryField);
  if (reader.failed()) return make_error(reader.error().text());
  return request;
}

}  // namespace tavix::slskd
