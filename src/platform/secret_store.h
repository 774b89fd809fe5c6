#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavix::platform {

// Why the system's secret store failed.
struct SecretStoreError {
  // True when no store could be reached at all (no session bus, no Secret Service).
  bool is_unreachable = false;
  std::string message;
};

// One service's entries in the Secret Service (libsecret), each addressed by its entry name.
// Calls block until the store answers. An entry in a locked keyring is an error for every call,
// never a missing entry; nothing asks the user to unlock it.
class SecretStore {
 public:
  explicit SecretStore(std::string service);

  // The stored bytes, or none when no entry exists.
  std::optional<SecretStoreError> read(std::string_view entry, std::optional<std::string>& value);
  // Creates the entry or replaces its value.
  std::optional<SecretStoreError> write(std::string_view entry, std::string_view value);
  // Removes the entry; a missing entry is no failure.
  std::optional<SecretStoreError> remove(std::string_view entry);
  // Whether the entry exists, without loading its value.
  std::optional<SecretStoreError> exists(std::string_view entry, bool& found);

  const std::string& service() const { return service_; }

 private:
  std::string service_;
};

// Overwrites a secret's bytes where the compiler cannot leave the writes out.
void wipe_secret(std::string& text);

}  // namespace tavix::platform
