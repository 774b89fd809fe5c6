#include "media/write_errors.h"

#include "platform/os_error.h"

namespace tavix::media {

namespace {

std::string with_prefix_when_full(std::string_view prefix, int error_number) {
  std::string text = platform::os_error_text(error_number);
  if (!platform::is_out_of_space(error_number)) return text;
  return std::string(prefix) + text;
}

std::string with_prefix_when_full(std::string_view prefix, const platform::FileError& error) {
  std::string text = error.text();
  if (!error.out_of_space()) return text;
  return std::string(prefix) + text;
}

}  // namespace

std::string destination_error_text(const platform::FileError& error) {
  return with_prefix_when_full(kDestinationFullPrefix, error);
}

std::string temporary_folder_error_text(const platform::FileError& error) {
  return with_prefix_when_full(kTemporaryFolderFullPrefix, error);
}

std::string destination_error_text(int error_number) {
  return with_prefix_when_full(kDestinationFullPrefix, error_number);
}

std::string temporary_folder_error_text(int error_number) {
  return with_prefix_when_full(kTemporaryFolderFullPrefix, error_number);
}

}  // namespace tavix::media
