/*
 * Keeps text secrets as generic credentials in the Windows credential store, each under a target
 * name built from the entry and the service. Writing stores the value as UTF-16 bytes and reading
 * turns those bytes back into UTF-8, so both sides have to agree on the encoding. A missing entry
 * is no error when reading, removing or asking whether it exists; other failures become an error
 * through store_error. The UTF-16 copies made on the way are zeroed after use, while the value
 * that read hands out is the caller's to wipe.
 */
#include "platform/secret_store.h"

// wincred.h needs the types of windows.h before it.
// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include <cstring>
#include <memory>

#include "platform/windows/wide_text.h"

namespace tavix::platform {

namespace {

// Names the layer that wrote a credential, for whoever looks at it in Credential Manager.
constexpr const wchar_t* kComment = L"tavix secret store 1";

struct CredentialFree {
  void operator()(CREDENTIALW* credential) const { ::CredFree(credential); }
};

// Entry "token" of service "app" becomes "token.app". All operations find their credential by this
// name, so a change here would leave stored ones behind.
std::wstring target_name(std::string_view entry, const std::string& service) {
  return windows::wide_from_utf8(std::string(entry) + "." + service);
}

std::string code_text(DWORD code) {
  switch (code) {
    case ERROR_INVALID_PARAMETER:
      return "Windows ERROR_INVALID_PARAMETER";
    case ERROR_INVALID_FLAGS:
      return "Windows ERROR_INVALID_FLAGS";
    case ERROR_NO_SUCH_LOGON_SESSION:
      return "Windows ERROR_NO_SUCH_LOGON_SESSION";
    case ERROR_BAD_USERNAME:
      return "Windows ERROR_BAD_USERNAME";
    default:
      return "Windows error code " + std::to_string(code);
  }
}

// The flag is true only when there is no logon session. read and remove deal with ERROR_NOT_FOUND
// themselves before they come here.
SecretStoreError store_error(DWORD code) {
  if (code == ERROR_NOT_FOUND) return {false, "No matching entry found in secure storage"};
  return {code == ERROR_NO_SUCH_LOGON_SESSION, code_text(code)};
}

// SecureZeroMemory is used because a compiler may drop a plain memset on a buffer that is not read
// again.
void wipe(std::wstring& text) { ::SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t)); }
void wipe(std::string& text) { ::SecureZeroMemory(text.data(), text.size()); }

// The value of a blob in UTF-16 little-endian; none when it is not that.
std::optional<std::string> decoded_blob(const BYTE* blob, DWORD size) {
  // UTF-16 units take two bytes, so an odd size cannot be such text.
  if (size % 2 != 0) return std::nullopt;
  std::wstring wide(size / 2, L'\0');
  if (size != 0) std::memcpy(wide.data(), blob, size);
  // This call only measures. WC_ERR_INVALID_CHARS makes an unpaired surrogate fail with 0 instead
  // of turning into a replacement character.
  const int count =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  // An empty blob gives 0 as well, and that is a valid empty value.
  if (count == 0 && !wide.empty()) {
    wipe(wide);
    return std::nullopt;
  }
  std::string value(static_cast<std::size_t>(count), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), value.data(), count,
                        nullptr, nullptr);
  wipe(wide);
  return value;
}

}  // namespace

SecretStore::SecretStore(std::string service) : service_(std::move(service)) {}

std::optional<SecretStoreError> SecretStore::read(std::string_view entry,
                                                  std::optional<std::string>& value) {
  // Cleared first, so a missing entry shows as no error together with no value.
  value.reset();
  const std::wstring target = target_name(entry, service_);
  CREDENTIALW* raw = nullptr;
  if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_NOT_FOUND) return std::nullopt;
    return store_error(code);
  }
  // CredReadW allocates the credential, and CredFree has to release it on each way out.
  std::unique_ptr<CREDENTIALW, CredentialFree> credential(raw);
  if (auto decoded = decoded_blob(credential->CredentialBlob, credential->CredentialBlobSize)) {
    value = std::move(decoded);
  } else {
    // Bytes that are not UTF-8, which the caller refuses with its own text.
    value.emplace("\xFF");
  }
  ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
  return std::nullopt;
}

std::optional<SecretStoreError> SecretStore::write(std::string_view entry, std::string_view value) {
  // CREDENTIALW takes pointers to writable text, so these strings have to live until CredWriteW
  // returns.
  std::wstring target = target_name(entry, service_);
  std::wstring user = windows::wide_from_utf8(entry);
  std::wstring blob = windows::wide_from_utf8(value);
  std::wstring comment = kComment;
  std::wstring alias;
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.Flags = 0;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  credential.TargetAlias = alias.data();
  credential.Comment = comment.data();
  credential.CredentialBlob = reinterpret_cast<BYTE*>(blob.data());
  // Counted in bytes without a terminator: "abc" is stored as 6 bytes.
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size() * sizeof(wchar_t));
  credential.Persist = CRED_PERSIST_ENTERPRISE;
  const bool written = ::CredWriteW(&credential, 0);
  // Fetched before anything else runs, since a later call could replace the last error.
  const DWORD code = written ? ERROR_SUCCESS : ::GetLastError();
  wipe(blob);
  if (!written) return store_error(code);
  return std::nullopt;
}

std::optional<SecretStoreError> SecretStore::remove(std::string_view entry) {
  const std::wstring target = target_name(entry, service_);
  if (::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) return std::nullopt;
  const DWORD code = ::GetLastError();
  if (code == ERROR_NOT_FOUND) return std::nullopt;
  return store_error(code);
}

// Reads the whole secret to learn whether it is there, then wipes it. On an error found is false,
// and an entry whose bytes cannot be decoded still counts as found.
std::optional<SecretStoreError> SecretStore::exists(std::string_view entry, bool& found) {
  std::optional<std::string> value;
  auto error = read(entry, value);
  found = value.has_value();
  if (value) wipe(*value);
  return error;
}

void wipe_secret(std::string& text) { ::SecureZeroMemory(text.data(), text.size()); }

}  // namespace tavix::platform
