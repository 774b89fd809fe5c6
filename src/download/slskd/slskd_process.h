#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "download/slskd/slskd_settings.h"
#include "platform/child_process.h"

namespace tavix::slskd {

// The shared folder the daemon gets: the trimmed `share_path` when sharing is on and it is not
// blank, else none.
std::optional<std::string> shared_folder(const SlskdSettings& settings);

// Refuses a shared folder that the daemon would refuse (and then not start): it must be an
// absolute path to an existing folder, without "." or ".." segments.
Status check_shared_folder(const SlskdSettings& settings);

// The address the daemon listens on: an IP literal, since the daemon takes no host name.
std::string daemon_listen_address(std::string_view host);

// The daemon's command line after the program name. Secrets are not on it: other local users
// can read a command line, and the daemon's own parser mangles values that start with "-" or
// hold a double quote.
std::vector<std::string> slskd_arguments(const SlskdSettings& settings);

// Our environment without any inherited "SLSKD_" variable, plus the API key, the Soulseek
// login and a fresh random login for the daemon's own web interface.
Result<std::vector<std::string>> slskd_environment(const SlskdSettings& settings);

// Starts the daemon from `executable` in the executable's folder; it is reaped as soon as it
// ends, killed with its handle and with our process (so start it from a thread of the
// runtime, which lives as long), and the last line it printed is kept. Error: "Falha ao
// iniciar o slskd: {}".
Result<platform::ChildProcess> start_slskd_process(const std::filesystem::path& executable,
                                                   const SlskdSettings& settings);

}  // namespace tavix::slskd
