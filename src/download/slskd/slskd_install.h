#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "download/slskd/connect_progress.h"
#include "download/slskd/slskd_platform.h"

namespace tavix {
class Runtime;
}

namespace tavix::slskd {

inline constexpr std::string_view kSlskdVersion = "0.26.0";

// Where the daemon's release is looked up and what its archive must hash to.
struct ReleaseSource {
  std::string api_base_url;                  // https origin (http only on loopback)
  std::optional<std::string> pinned_digest;  // "sha256:{hex}" that must match as well
  std::chrono::milliseconds lookup_timeout{30'000};
  std::chrono::milliseconds download_timeout{600'000};
  std::chrono::milliseconds unpack_timeout{120'000};
  // The release's archive is about 40 MB; anything far beyond it is not the release.
  std::size_t archive_size_limit = 256 * 1024 * 1024;
  // Which of the release's assets, and how it is unpacked and installed.
  SlskdPlatform platform = kBuiltSlskdPlatform;
};

// The GitHub API origin and the digest built into the program.
ReleaseSource built_in_release_source();

// "slskd-0.26.0-win-x64.zip", "slskd-0.26.0-linux-x64.zip"
std::string slskd_asset_name(const SlskdPlatform& platform = kBuiltSlskdPlatform);

// "sha256:" and the lower-case hex SHA-256 of `bytes`.
std::string sha256_digest_text(std::string_view bytes);

// Downloads the release archive, checks its digest, unpacks it with the platform's unpack program
// in a private work folder and installs the top-level program as `target` (atomically, with the
// platform's mode). Reports the
// phases downloading and installing. Errors begin "Falha ao baixar o slskd: " or "Falha ao
// instalar o slskd: ".
asio::awaitable<Status> install_slskd(Runtime& runtime, const std::filesystem::path& target,
                                      const ConnectProgress& progress, const ReleaseSource& source);

}  // namespace tavix::slskd
