/*
 * Turns system error numbers into readable text and sorts them into the groups callers ask about.
 */
#include "platform/os_error.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace tavix::platform {

namespace {

// The number stays visible beside the message: 2 gives "No such file or directory (os error 2)".
std::string with_code(std::string message, int code) {
  return std::move(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r returns a pointer that may or may not be the buffer.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return with_code(message, error_number);
}

std::string os_error_text(const std::error_code& error) {
  return with_code(error.message(), error.value());
}

// An exhausted quota counts as a full disk.
bool is_out_of_space(int error_number) { return error_number == ENOSPC || error_number == EDQUOT; }

bool is_read_only_file_system(int error_number) { return error_number == EROFS; }

// EACCES is a refusal by permission bits, EPERM an operation this user may not do at all; both
// count.
bool is_access_denied(int error_number) { return error_number == EACCES || error_number == EPERM; }

}  // namespace tavix::platform
