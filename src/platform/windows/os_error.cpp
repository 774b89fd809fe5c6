/*
 * Turns error numbers into readable text that ends with the code, as in "... (os error 5)".
 * Overloads serve C runtime errno values, Win32 codes and std::error_code; the last passes
 * system-category errors to the Win32 one.
 */
#include "platform/os_error.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/windows/wide_text.h"

namespace tavix::platform {

namespace {

std::string with_code(std::string message, long long code) {
  return std::move(message) + " (os error " + std::to_string(code) + ")";
}

struct LocalFree {
  void operator()(wchar_t* text) const { ::LocalFree(text); }
};

}  // namespace

std::string os_error_text(int error_number) {
  char buffer[256] = {};
  strerror_s(buffer, sizeof buffer, error_number);
  return with_code(buffer, error_number);
}

std::string os_error_text(unsigned long code) {
  wchar_t* raw = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a pointer to its own buffer in `raw`,
  // hence the cast; LocalFree must release it. Ignoring inserts leaves placeholders such as %1 as
  // they are, since no arguments are given.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  std::unique_ptr<wchar_t, LocalFree> text(raw);
  std::wstring_view message(raw != nullptr ? raw : L"", length);
  // The system's messages end with a line break, some with a full stop before it.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n')) {
    message.remove_suffix(1);
  }
  // Also covers a failed lookup, where the length is 0.
  if (message.empty()) return with_code("unknown error", code);
  return with_code(windows::utf8_from_wide(message), code);
}

std::string os_error_text(const std::error_code& error) {
  // std::filesystem on Windows reports the Win32 code in the system category.
  if (error.category() == std::system_category()) {
    return os_error_text(static_cast<unsigned long>(error.value()));
  }
  return with_code(error.message(), error.value());
}

// This and the two below take errno values; Win32 codes are numbered differently.
bool is_out_of_space(int error_number) { return error_number == ENOSPC; }

bool is_read_only_file_system(int error_number) { return error_number == EROFS; }

bool is_access_denied(int error_number) { return error_number == EACCES || error_number == EPERM; }

}  // namespace tavix::platform
