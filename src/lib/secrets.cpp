/*
 * Reads, writes, deletes and probes named secrets in the platform's credential store, and turns
 * each failure into one text. Reads, saves and deletes pass check_entry before the store is
 * touched, and saves also bound the value's size. An error text is built in two layers: a prefix
 * for the operation, then the store's or the limit's message.
 */
#include "lib/secrets.h"

#include <string.h>

#include "lib/app_identity.h"
#include "lib/utf8.h"
#include "platform/secret_store.h"

namespace tavix {

namespace {

constexpr std::string_view kAccessPrefix = "Falha ao acessar o armazenamento seguro: ";
constexpr std::string_view kReadPrefix = "Falha ao ler segredo do armazenamento seguro: ";
constexpr std::string_view kSavePrefix = "Falha ao salvar segredo no armazenamento seguro: ";
constexpr std::string_view kDeletePrefix = "Falha ao remover segredo do armazenamento seguro: ";

// Same bound on every platform, so a password that works here works everywhere.
constexpr std::size_t kMaxValueBytesUtf16 = 2560;
constexpr std::size_t kMaxEntryNameBytes = 513;
constexpr std::size_t kMaxTargetBytes = 32767;

Error with_prefix(std::string_view prefix, std::string_view message) {
  return make_error(std::string(prefix) + std::string(message));
}

// Yields only the inner part of the text; callers put the prefix of their own operation in front.
std::string store_message(const platform::SecretStoreError& error) {
  if (error.is_unreachable) return "Couldn't access platform secure storage: " + error.message;
  return "Platform secure storage failure: " + error.message;
}

std::string too_long(std::string_view attribute, std::size_t limit) {
  return "Attribute '" + std::string(attribute) + "' is longer than platform limit of " +
         std::to_string(limit) + " chars";
}

// Checks the entry against the store's limits; the error is the access failure's text.
Status check_entry(std::string_view entry) {
  if (entry.size() > kMaxEntryNameBytes) {
    return with_prefix(kAccessPrefix, too_long("user", kMaxEntryNameBytes));
  }
  const std::size_t target_bytes = entry.size() + 1 + kAppIdentifier.size();
  if (target_bytes > kMaxTargetBytes) {
    return with_prefix(kAccessPrefix, too_long("target", kMaxTargetBytes));
  }
  return {};
}

// Counts the size from the lead bytes, without converting. One to three UTF-8 bytes make one unit,
// four make a surrogate pair: "aé" gives 2 units, so 4 bytes, and one emoji of four bytes also
// gives 4. At the limit of 2560, 1280 units still pass.
std::size_t utf16_bytes(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += (c >= 0xF0) ? 2 : 1;
  }
  return units * 2;
}

platform::SecretStore store() { return platform::SecretStore(std::string(kAppIdentifier)); }

}  // namespace

// A missing entry comes back as success with an empty optional, so callers must test both the
// result and the value.
Result<std::optional<std::string>> read_secret(std::string_view entry) {
  if (Status checked = check_entry(entry); !checked) return std::move(checked).take_error();
  std::optional<std::string> value;
  if (auto error = store().read(entry, value))
    return with_prefix(kReadPrefix, store_message(*error));
  if (value && !is_valid_utf8(*value)) {
    // Destroying a string doesn't clear its bytes, so the rejected secret is wiped before the
    // error returns.
    platform::wipe_secret(*value);
    return with_prefix(kReadPrefix, "Data is not UTF-8 encoded");
  }
  return value;
}

// The entry is checked before the value, so when both are too long the access failure is the one
// reported.
Status check_secret(std::string_view entry, std::string_view value) {
  if (Status checked = check_entry(entry); !checked) return checked;
  if (utf16_bytes(value) > kMaxValueBytesUtf16) {
    return with_prefix(kSavePrefix, too_long("password encoded as UTF-16", kMaxValueBytesUtf16));
  }
  return {};
}

Status save_secret(std::string_view entry, std::string_view value) {
  if (Status checked = check_secret(entry, value); !checked) return checked;
  if (auto error = store().write(entry, value))
    return with_prefix(kSavePrefix, store_message(*error));
  return {};
}

// An entry name over the limit fails here too, although no such entry could have been saved.
Status delete_secret(std::string_view entry) {
  if (Status checked = check_entry(entry); !checked) return checked;
  if (auto error = store().remove(entry)) return with_prefix(kDeletePrefix, store_message(*error));
  return {};
}

// Both probes must succeed: if the second fails, the first answer is dropped and only the error
// returns, so a failed probe is not mistaken for an absent secret.
Result<CredentialsStatus> read_credentials_status() {
  auto store_for_status = store();
  CredentialsStatus status;
  if (auto error = store_for_status.exists(kRefreshTokenEntry, status.tavix_logged_in)) {
    return with_prefix(kReadPrefix, store_message(*error));
  }
  if (auto error = store_for_status.exists(kSoulseekPasswordEntry, status.soulseek_password_set)) {
    return with_prefix(kReadPrefix, store_message(*error));
  }
  return status;
}

json::JsonText credentials_status_to_json(const CredentialsStatus& status) {
  json::JsonWriter out;
  out.begin_object();
  out.key("tavix_logged_in").boolean(status.tavix_logged_in);
  out.key("soulseek_password_set").boolean(status.soulseek_password_set);
  return out.end_object().take();
}

}  // namespace tavix
