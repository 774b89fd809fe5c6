/*
 * Puts the likely cause of a failed write in front of the system's own message. The public
 * functions come in pairs, one for a raw error number and one for a FileError. They pick a Place
 * and call a with_cause overload, which turns the error into three flags and a text. The overload
 * taking those flags alone chooses the prefix, so both kinds of error read the same.
 */
#include "media/write_errors.h"

#include "platform/os_error.h"

namespace tavix::media {

namespace {

// Where a write went, as the causes that the DJ can act on name it.
struct Place {
  std::string_view full;
  std::string_view read_only;
  std::string_view denied;
};

constexpr Place kDestination{kDestinationFullPrefix, kDestinationReadOnlyPrefix,
                             kDestinationDeniedPrefix};
constexpr Place kTemporaryFolder{kTemporaryFolderFullPrefix, kTemporaryFolderReadOnlyPrefix,
                                 kTemporaryFolderDeniedPrefix};

std::string with_cause(const Place& place, bool full, bool read_only, bool denied,
                       std::string text) {
  // The first flag set wins, so at most one prefix is added. With none set, the system's text goes
  // out unchanged.
  if (full) return std::string(place.full) + text;
  if (read_only) return std::string(place.read_only) + text;
  if (denied) return std::string(place.denied) + text;
  return text;
}

std::string with_cause(const Place& place, int error_number) {
  return with_cause(place, platform::is_out_of_space(error_number),
                    platform::is_read_only_file_system(error_number),
                    platform::is_access_denied(error_number),
                    platform::os_error_text(error_number));
}

std::string with_cause(const Place& place, const platform::FileError& error) {
  return with_cause(place, error.out_of_space(), error.read_only(), error.access_denied(),
                    error.text());
}

}  // namespace

std::string destination_error_text(const platform::FileError& error) {
  return with_cause(kDestination, error);
}

std::string temporary_folder_error_text(const platform::FileError& error) {
  return with_cause(kTemporaryFolder, error);
}

std::string destination_error_text(int error_number) {
  return with_cause(kDestination, error_number);
}

std::string temporary_folder_error_text(int error_number) {
  return with_cause(kTemporaryFolder, error_number);
}

}  // namespace tavix::media
