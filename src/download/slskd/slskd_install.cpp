/*
 * Finds one release on GitHub, downloads its archive, proves the SHA-256 and puts the executable
 * from it at the target path. install_slskd drives the steps in a fixed order: release JSON, asset
 * by name, download, digests, and only then anything written to disk. The network steps are
 * coroutines sharing one HttpClient, while unpacking is blocking work handed to run_blocking.
 * Errors get their user-facing prefix where they arise, so install_slskd passes them on unchanged.
 */
#include "download/slskd/slskd_install.h"

#include <openssl/evp.h>

#include <array>
#include <nlohmann/json.hpp>

#include "download/slskd/archive_unpack.h"
#include "lib/file_io.h"
#include "lib/runtime/runtime.h"
#include "lib/utf8.h"
#include "media/work_folder.h"
#include "net/client_texts.h"
#include "net/http_client.h"
#include "net/http_status.h"
#include "net/url_rules.h"
#include "platform/path_text.h"

namespace tavix::slskd {

namespace {

constexpr std::string_view kDownloadFailure = "Falha ao baixar o slskd: ";
constexpr std::string_view kInstallFailure = "Falha ao instalar o slskd: ";
// Counts redirects followed, not requests: download_archive runs hops 0 to 5, so up to six
// requests go out and a sixth redirect is an error.
constexpr int kMostRedirects = 5;
constexpr std::size_t kReleaseJsonLimit = 16 * 1024 * 1024;

constexpr std::string_view kBuiltInApiBaseUrl = TAVIX_GITHUB_API_BASE_URL;
constexpr std::string_view kBuiltInDigest = TAVIX_SLSKD_SHA256;
// Checked while compiling, so a bad built-in address stops the build. An address handed in at run
// time through ReleaseSource is checked by install_slskd instead.
static_assert(net::is_secure_or_loopback_url(kBuiltInApiBaseUrl),
              "TAVIX_GITHUB_API_BASE_URL must be https (http only on loopback)");

Error download_error(std::string_view detail) {
  return make_error(std::string(kDownloadFailure) + std::string(detail));
}
Error install_error(std::string_view detail) {
  return make_error(std::string(kInstallFailure) + std::string(detail));
}

bool is_plain_http(std::string_view url) {
  return net::detail::starts_with_ignoring_case(url, "http://");
}

// An address the install may fetch: https always; plain http only to this machine, and only
// when the release lookup itself is a loopback test origin.
bool is_allowed_url(std::string_view url, bool allows_loopback_http) {
  if (!net::is_secure_or_loopback_url(url)) return false;
  // With an https API origin, a loopback http address passes the line above and is still turned
  // down here, so a release cannot send the download to a plain http service on this machine.
  return !is_plain_http(url) || allows_loopback_http;
}

// `location` made absolute against `url` (GitHub sends absolute ones; a path is accepted).
std::string resolve_location(const std::string& url, const std::string& location) {
  // Only a path from the root is joined. A value starting with "//" names another host, so it is
  // returned as it is, like an absolute one, and left to the address check of the next hop.
  if (!location.starts_with("/") || location.starts_with("//")) return location;
  const std::size_t scheme_end = url.find("://") + 3;
  const std::size_t path_start = url.find_first_of("/?#", scheme_end);
  return url.substr(0, path_start) + location;
}

// The release's archive address and published digest.
struct ReleaseAsset {
  std::string download_url;
  std::optional<std::string> digest;
};

// Checks the kind of each JSON value before reading it, since the reply comes from the network and
// nlohmann throws on a wrong type. A release without an "assets" array ends in the same error as
// one without a match.
Result<ReleaseAsset> find_asset(const nlohmann::json& release, const std::string& asset_name) {
  const nlohmann::json* assets = nullptr;
  if (release.is_object()) {
    auto found = release.find("assets");
    if (found != release.end() && found->is_array()) assets = &*found;
  }
  if (assets != nullptr) {
    for (const auto& asset : *assets) {
      if (!asset.is_object()) continue;
      auto name = asset.find("name");
      if (name == asset.end() || !name->is_string() || *name != asset_name) continue;
      auto url = asset.find("browser_download_url");
      // The first asset with the right name decides: if its address is missing, the search ends
      // here and later entries are not tried.
      if (url == asset.end() || !url->is_string()) {
        return download_error("release sem URL de download.");
      }
      ReleaseAsset result{url->get<std::string>(), std::nullopt};
      // A digest that is absent or not a string is no error yet; it stays empty and check_digest
      // refuses it after the download.
      auto digest = asset.find("digest");
      if (digest != asset.end() && digest->is_string()) result.digest = digest->get<std::string>();
      return result;
    }
  }
  return download_error("asset '" + asset_name + "' não encontrado na release " +
                        std::string(kSlskdVersion) + ".");
}

asio::awaitable<Result<nlohmann::json>> look_up_release(Runtime& runtime, net::HttpClient& client,
                                                        const ReleaseSource& source) {
  net::HttpRequest request;
  request.url =
      source.api_base_url + "/repos/slskd/slskd/releases/tags/" + std::string(kSlskdVersion);
  // GitHub's API turns away requests that carry no User-Agent.
  request.headers.push_back("User-Agent: tavix");
  request.timeout = source.lookup_timeout;
  request.body_limit = kReleaseJsonLimit;
  auto reply = co_await net::send_request(runtime, client, request);
  if (!reply) co_return download_error(reply.error());
  if (reply->body_failure) {
    co_return download_error("resposta inesperada do GitHub (" + *reply->body_failure + ").");
  }
  // The false turns off exceptions, so malformed JSON comes back as a discarded value and becomes
  // an ordinary error.
  auto release = nlohmann::json::parse(reply->body, nullptr, false);
  if (release.is_discarded()) {
    co_return download_error("resposta inesperada do GitHub (" + std::string(net::kDecodeError) +
                             ").");
  }
  co_return release;
}

// The archive's bytes, following GitHub's redirect to the file.
asio::awaitable<Result<std::string>> download_archive(Runtime& runtime, net::HttpClient& client,
                                                      const std::string& first_url,
                                                      bool allows_loopback_http,
                                                      const ReleaseSource& source) {
  std::string url = first_url;
  for (int hop = 0; hop <= kMostRedirects; ++hop) {
    // Tested on every hop, not just the first, because a redirect can name any address.
    if (!is_allowed_url(url, allows_loopback_http)) {
      co_return download_error("endereço de download recusado (" + to_valid_utf8(url) + ").");
    }
    net::HttpRequest request;
    request.url = url;
    request.timeout = source.download_timeout;
    request.body_limit = source.archive_size_limit;
    auto reply = co_await net::send_request(runtime, client, request);
    if (!reply) co_return download_error(reply.error());
    // A 3xx reply without a location does not continue the loop; it falls through to the status
    // check and is reported as a failed download.
    if (reply->status >= 300 && reply->status <= 399 && reply->location) {
      url = resolve_location(url, *reply->location);
      continue;
    }
    if (!net::is_success_status(reply->status)) {
      co_return download_error("o download respondeu com erro (" + net::status_text(reply->status) +
                               ").");
    }
    // Asked before body_failure, so an archive past the limit is reported with that limit even
    // when both are set.
    if (reply->body_over_limit) {
      co_return download_error("pacote maior que " + std::to_string(source.archive_size_limit) +
                               " bytes.");
    }
    if (reply->body_failure) {
      co_return download_error("conexão interrompida (" + *reply->body_failure + ").");
    }
    co_return std::move(reply->body);
  }
  // Reached only when all six replies were redirects.
  co_return download_error("redirecionamentos demais no download.");
}

// Both the release's digest and the built-in one (when set) must match, exactly.
Status check_digest(const std::string& archive, const std::optional<std::string>& published,
                    const std::optional<std::string>& pinned) {
  const std::string actual = sha256_digest_text(archive);
  // A release without a digest is refused even when a pinned one is there to compare: the pin adds
  // a condition and never replaces the published digest.
  if (!published) {
    return download_error("checksum não confere (esperado um digest publicado na release, obtido " +
                          actual + ").");
  }
  // Compared as text, prefix included, so upper-case hex would not match. The published value
  // comes from the network, hence to_valid_utf8 before it goes into a message.
  if (*published != actual) {
    return download_error("checksum não confere (esperado " + to_valid_utf8(*published) +
                          ", obtido " + actual + ").");
  }
  if (pinned && *pinned != actual) {
    return download_error("checksum não confere (esperado " + *pinned + ", obtido " + actual +
                          ").");
  }
  return {};
}

Status write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  auto file = platform::open_file(path, platform::OpenMode::kCreateNewPrivate);
  if (!file) return std::move(file).take_error();
  if (auto written = platform::write_all(*file, std::as_bytes(std::span(bytes))); !written) {
    return written.take_error();
  }
  // The outcome of close counts too, since a delayed write error may surface only there.
  return platform::plain_status(file->close());
}

// Unpacks the archive and installs its top-level executable; the work folder goes in any case.
Status install_archive(const std::string& archive, const std::filesystem::path& target,
                       const ReleaseSource& source) {
  auto work =
      media::WorkFolder::create(media::WorkFolder::prefix_for(media::kDaemonInstallWorkFolder));
  if (!work) return install_error(work.error());
  const SlskdPlatform& platform = source.platform;
  const auto archive_path = work->path() / platform::path_from_utf8(slskd_asset_name(platform));
  // A folder of its own keeps the unpacked entries apart from the archive file beside it.
  const auto unpacked = work->path() / "extracted";
  if (auto written = write_new_file(archive_path, archive); !written) {
    return install_error(written.error());
  }
  if (auto made = make_directories(unpacked); !made) return install_error(made.error());
  if (auto unpacked_ok =
          unpack_archive(platform.unpack_program, archive_path, unpacked, source.unpack_timeout);
      !unpacked_ok) {
    return install_error(unpacked_ok.error());
  }
  // Only a regular file counts: a link in the archive could point anywhere.
  const auto executable = unpacked / platform.program_name;
  // The error code is not read: on failure symlink_status gives a type other than regular, so a
  // missing executable and an unreadable one end in the same message.
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(executable, error))) {
    return install_error("executável não encontrado no pacote baixado.");
  }
  // Going through memory also works when the work folder and the target lie on different volumes,
  // where a plain rename would fail.
  auto content = read_binary_file(executable);
  if (!content) return install_error(content.error());
  if (auto made = make_directories(target.parent_path()); !made) {
    return install_error(made.error());
  }
  // The mode comes from the platform's entry, not from what the archive recorded.
  if (auto replaced = replace_file_atomically(target, *content, platform.program_mode); !replaced) {
    return install_error(replaced.error());
  }
  return {};
}

}  // namespace

ReleaseSource built_in_release_source() {
  ReleaseSource source;
  source.api_base_url = std::string(kBuiltInApiBaseUrl);
  // The built-in digest is bare hex; the prefix gives it the form of sha256_digest_text, with
  // which check_digest compares it as text. When it is empty, only the published digest is
  // compared.
  if (!kBuiltInDigest.empty()) source.pinned_digest = "sha256:" + std::string(kBuiltInDigest);
  return source;
}

std::string slskd_asset_name(const SlskdPlatform& platform) {
  return "slskd-" + std::string(kSlskdVersion) + "-" + std::string(platform.release_platform) +
         ".zip";
}

// The buffer has room for OpenSSL's longest digest, and length tells how much is used. SHA-256
// fills 32 bytes, so the text has 7 + 64 = 71 characters.
std::string sha256_digest_text(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "sha256:";
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, and both halves are written even when zero: byte 0x0A becomes "0a".
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0xF]);
  }
  return text;
}

asio::awaitable<Status> install_slskd(Runtime& runtime, const std::filesystem::path& target,
                                      const ConnectProgress& progress,
                                      const ReleaseSource& source) {
  progress.report(SoulseekConnectPhase::kDownloading);
  // Decided once from the API origin and applied to the download and its redirects as well.
  const bool allows_loopback_http = is_plain_http(source.api_base_url);
  if (!is_allowed_url(source.api_base_url, allows_loopback_http)) {
    co_return download_error("endereço da release recusado (" + source.api_base_url + ").");
  }
  net::HttpClient client;
  auto release = co_await look_up_release(runtime, client, source);
  if (!release) co_return std::move(release).take_error();
  auto asset = find_asset(*release, slskd_asset_name(source.platform));
  if (!asset) co_return std::move(asset).take_error();
  auto archive =
      co_await download_archive(runtime, client, asset->download_url, allows_loopback_http, source);
  if (!archive) co_return std::move(archive).take_error();
  // Must stay ahead of the installation: up to here the archive is only in memory, and no unpack
  // program has seen it.
  if (auto checked = check_digest(*archive, asset->digest, source.pinned_digest); !checked) {
    co_return checked;
  }
  progress.report(SoulseekConnectPhase::kInstalling);
  // Captures by reference, which holds because the coroutine waits for the work to end. The
  // archive lives in its frame; target and source belong to the caller and must outlive the await.
  auto install = [&archive, &target, &source] { return install_archive(*archive, target, source); };
  co_return co_await run_blocking(runtime, std::move(install));
}

}  // namespace tavix::slskd
