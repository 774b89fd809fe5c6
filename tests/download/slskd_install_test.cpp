#include "download/slskd/slskd_install.h"

#include <gtest/gtest.h>

#include "platform/path_text.h"
#include "slskd_standins.h"
#include "support/environment.h"

namespace tavix::slskd {
namespace {

using namespace std::chrono_literals;

// Each test gets its own temporary folder, so a work folder left behind would show.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* missing = testing::linux_children_missing()) GTEST_SKIP() << missing;
    ASSERT_TRUE(release_.started());
    // The text is copied before the variable is changed, because the pointer from getenv may no
    // longer be valid after that.
    if (const char* old = std::getenv(tavix::testing::kTempFolderVariable)) saved_tmpdir_ = old;
    // Must happen before an install, so that its work folder is created inside tmp_, where
    // tmp_is_empty() can see it.
    tavix::testing::set_env(tavix::testing::kTempFolderVariable, tmp_.path());
    source_.api_base_url = release_.origin();
    // A stalled request ends in an error after five seconds rather than holding up the test run.
    source_.lookup_timeout = 5000ms;
    source_.download_timeout = 5000ms;
  }
  void TearDown() override {
    // An empty saved text stands for a variable that was not set, so it is removed again rather
    // than left set to nothing.
    if (saved_tmpdir_.empty()) {
      tavix::testing::unset_env(tavix::testing::kTempFolderVariable);
    } else {
      tavix::testing::set_env(tavix::testing::kTempFolderVariable, saved_tmpdir_);
    }
  }
  std::pair<Status, std::vector<std::string>> install() { return install(target()); }
  std::pair<Status, std::vector<std::string>> install(const std::filesystem::path& program) {
    std::vector<std::string> phases;
    // The callback refers to the local list. That holds because block_on returns only when the
    // installation has finished, so the list outlives its use.
    const ConnectProgress progress(
        [&phases](SoulseekConnectPhase phase) { phases.emplace_back(phase_name(phase)); });
    auto outcome = runtime_.block_on(install_slskd(runtime_, program, progress, source_));
    return {std::move(outcome), phases};
  }
  // Neither the file nor its "bin" folder is created by the fixture; the installer has to make the
  // folder itself.
  std::filesystem::path target() const { return data_.path() / "bin" / "slskd"; }
  bool tmp_is_empty() const { return std::filesystem::is_empty(tmp_.path()); }

  Runtime runtime_;
  testing::ReleaseStandin release_;
  testing::TempDir tmp_;
  testing::TempDir data_;
  ReleaseSource source_;
  std::string saved_tmpdir_;
};

// Both platforms' assets, each unpacked with this system's own program so that both run here.
std::vector<SlskdPlatform> platforms_unpacked_here() {
  std::vector<SlskdPlatform> platforms = {kLinuxSlskd, kWindowsSlskd};
  for (auto& platform : platforms) platform.unpack_program = kBuiltSlskdPlatform.unpack_program;
  return platforms;
}

// Runs the whole installation once for each platform's asset and checks the file, its permissions,
// the clean-up and the requests that were made.
TEST_F(InstallTest, InstallsThePlatformsTopLevelProgramAtomically) {
  for (const SlskdPlatform& platform : platforms_unpacked_here()) {
    const std::string rid(platform.release_platform);
    // Empties the request log, so that the count of three below covers just this platform's
    // installation.
    release_.reset();
    source_.platform = platform;
    // Each platform gets its own folder, otherwise the second round would find the first program
    // in bin and the entry count would be wrong.
    const auto program = data_.path() / rid / "bin" / platform.program_name;
    auto [outcome, phases] = install(program);
    ASSERT_TRUE(outcome.ok()) << rid << ": " << outcome.error();
    EXPECT_EQ(phases, (std::vector<std::string>{"downloading", "installing"}));
    std::error_code error;
    const auto mode = static_cast<unsigned>(std::filesystem::status(program, error).permissions());
    ASSERT_FALSE(error) << rid << ": " << error.message();
    if (platform.program_mode == FileMode::kExecutable) {
      // The mask 07777 takes in the setuid, setgid and sticky bits too, so the comparison also
      // shows that none of them is set.
      EXPECT_EQ(mode & 07777, 0755u) << rid;
    } else {
      // The mask 0111 picks the execute bits of owner, group and others; the remaining bits are
      // left open.
      EXPECT_EQ(mode & 0111, 0u) << rid << ": no execute bits where none are needed";
    }
    EXPECT_EQ(testing::read_file(program), testing::read_file(TAVIX_SLSKD_STANDIN)) << rid;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program.parent_path()), {}), 1)
        << rid << ": only the executable is taken, no temporary file stays in bin";
    EXPECT_TRUE(tmp_is_empty()) << rid << ": the work folder is removed";

    const auto requests = release_.requests();
    // The three are the lookup of the release by its tag, the asset's address, and the address to
    // which that one redirects.
    ASSERT_EQ(requests.size(), 3u) << requests.dump();
    EXPECT_EQ(requests[0]["path"], "/repos/slskd/slskd/releases/tags/0.26.0");
    EXPECT_EQ(requests[0]["userAgent"], "tavix");
    EXPECT_EQ(requests[2]["path"], "/files/slskd-0.26.0-" + rid + ".zip")
        << "the redirect is followed";
  }
}

TEST_F(InstallTest, EveryFailureHasItsTextAndLeavesNothingBehind) {
  const std::string checksum = "Falha ao baixar o slskd: checksum não confere (esperado ";
  struct Case {
    nlohmann::json config;
    // Only the start is compared, because some texts go on with a computed digest or the detail of
    // a network error.
    std::string text_start;
    std::vector<std::string> phases;
  };
  const std::vector<std::string> download_only = {"downloading"};
  const std::vector<std::string> both = {"downloading", "installing"};
  // A missing and a null digest are refused alike, so an archive without a published digest is not
  // installed. The digest is compared as text with its prefix: upper-case digits or "sha512:" do
  // not match. The rate-limit answer can be decoded but lists no asset, hence "asset not found",
  // while the HTML answer fails at decoding.
  const std::vector<Case> cases = {
      {{{"digest", "missing"}},
       "Falha ao baixar o slskd: checksum não confere (esperado um digest publicado na release, "
       "obtido sha256:",
       download_only},
      {{{"digest", "null"}},
       "Falha ao baixar o slskd: checksum não confere (esperado um digest publicado na release, "
       "obtido sha256:",
       download_only},
      {{{"digest", "upper"}}, checksum + "sha256:", download_only},
      {{{"digest", "wrong"}}, checksum + "sha256:0000000000", download_only},
      {{{"digest", "sha512"}}, checksum + "sha512:", download_only},
      {{{"lookup", "rate_limit"}},
       "Falha ao baixar o slskd: asset '" + slskd_asset_name() +
           "' não encontrado na release "
           "0.26.0.",
       download_only},
      {{{"lookup", "html"}},
       "Falha ao baixar o slskd: resposta inesperada do GitHub (error decoding response body).",
       download_only},
      {{{"download", "not_found"}},
       "Falha ao baixar o slskd: o download respondeu com erro (404 Not Found).",
       download_only},
      {{{"download", "cut_short"}},
       "Falha ao baixar o slskd: conexão interrompida (",
       download_only},
      {{{"redirectTo", "http://example.com/slskd.zip"}},
       "Falha ao baixar o slskd: endereço de download recusado (http://example.com/slskd.zip).",
       download_only},
      {{{"archive", "corrupt"}},
       "Falha ao instalar o slskd: não foi possível extrair o pacote.",
       both},
      {{{"archive", "no_executable"}},
       "Falha ao instalar o slskd: executável não encontrado no pacote baixado.",
       both},
      {{{"archive", "in_subfolder"}},
       "Falha ao instalar o slskd: executável não encontrado no pacote baixado.",
       both},
  };
  for (const auto& c : cases) {
    release_.configure({{"lookup", "normal"},
                        {"digest", "correct"},
                        {"archive", "normal"},
                        {"download", "normal"},
                        {"redirectTo", nullptr}});
    release_.configure(c.config);
    auto [outcome, phases] = install();
    ASSERT_FALSE(outcome.ok()) << c.config.dump();
    EXPECT_TRUE(outcome.error().starts_with(c.text_start))
        << c.config.dump() << "\n  got: " << outcome.error();
    EXPECT_EQ(phases, c.phases) << c.config.dump();
    // The rows share one target folder, so a program left by one of them would also spoil this
    // check for the next.
    EXPECT_FALSE(std::filesystem::exists(target())) << c.config.dump();
    EXPECT_TRUE(tmp_is_empty()) << c.config.dump();
  }
}

// The limit belongs to the source settings and is reached during the transfer, so "installing" is
// never reported. The partly loaded archive must be gone from the temporary folder as well.
TEST_F(InstallTest, AnArchiveOverTheLimitIsNotKept) {
  source_.archive_size_limit = 100;
  auto [outcome, phases] = install();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "Falha ao baixar o slskd: pacote maior que 100 bytes.");
  EXPECT_EQ(phases, (std::vector<std::string>{"downloading"}));
  EXPECT_FALSE(std::filesystem::exists(target()));
  EXPECT_TRUE(tmp_is_empty());
}

TEST_F(InstallTest, BuiltInDigestMustMatchToo) {
  // Has the right form, a prefix and 64 hex digits, but is not the archive's digest. The error
  // quotes this value as the expected one, which shows that it was the pinned digest that refused
  // the archive.
  source_.pinned_digest = "sha256:" + std::string(64, 'a');
  auto [outcome, phases] = install();
  ASSERT_FALSE(outcome.ok());
  EXPECT_TRUE(
      outcome.error().starts_with("Falha ao baixar o slskd: checksum não confere "
                                  "(esperado sha256:aaaa"))
      << outcome.error();
}

// The address lies in a range reserved for documentation, where no server answers. Getting the
// refusal text rather than a connection error or a timeout shows that the address was judged
// first.
TEST_F(InstallTest, PlainHttpToAnotherHostIsRefusedBeforeAnyRequest) {
  source_.api_base_url = "http://192.0.2.1";
  auto [outcome, phases] = install();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(),
            "Falha ao baixar o slskd: endereço da release recusado (http://192.0.2.1).");
}

TEST(InstallTlsTest, SelfSignedOriginIsRefused) {
  if (const char* missing = testing::linux_children_missing()) GTEST_SKIP() << missing;
  testing::TempDir dir;
  const auto cert = dir.path() / "cert.pem";
  const auto key = dir.path() / "key.pem";
  // The certificate names the loopback address as its subject alternative name, so the host name
  // check would pass and the missing trusted issuer is what remains to fail.
  auto openssl = platform::ChildProcess::spawn(
      "/usr/bin/openssl",
      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", platform::path_to_utf8(key),
       "-out", platform::path_to_utf8(cert), "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
       "subjectAltName=IP:127.0.0.1"},
      {});
  ASSERT_TRUE(openssl.ok());
  // The server started next reads both files, so openssl must have finished writing them.
  ASSERT_EQ(*openssl->wait(), 0);
  testing::ReleaseStandin release(
      {"--tls-cert", platform::path_to_utf8(cert), "--tls-key", platform::path_to_utf8(key)});
  ASSERT_TRUE(release.started());
  ASSERT_TRUE(release.origin().starts_with("https://"));
  Runtime runtime;
  ReleaseSource source;
  source.api_base_url = release.origin();
  source.lookup_timeout = 5000ms;
  // Built without a callback, so the phases go nowhere.
  const ConnectProgress silent;
  auto outcome =
      runtime.block_on(install_slskd(runtime, dir.path() / "bin" / "slskd", silent, source));
  ASSERT_FALSE(outcome.ok());
  // The address in the text is that of the release lookup, so the refusal came at the first
  // request, before an archive was asked for.
  EXPECT_EQ(outcome.error(), "Falha ao baixar o slskd: error sending request for url (" +
                                 release.origin() + "/repos/slskd/slskd/releases/tags/0.26.0)");
}

// The input is a standard example for SHA-256, so the expected value does not depend on this
// program's own code.
TEST(Sha256DigestTest, LowerCaseHexWithItsPrefix) {
  EXPECT_EQ(sha256_digest_text("abc"),
            "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tavix::slskd
