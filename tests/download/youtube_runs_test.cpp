// The yt-dlp runs against the real yt-dlp, through the stand-in that maps YouTube links to
// media on loopback.
#include <gtest/gtest.h>

#include <chrono>

#include "download/youtube/probe_output.h"
#include "download/youtube/youtube_download.h"
#include "download/youtube/youtube_url.h"
#include "download/youtube/yt_dlp.h"
#include "download/youtube/yt_dlp_stderr.h"
#include "download/youtube_fixture.h"
#include "lib/runtime/runtime.h"
#include "platform/path_text.h"

namespace tavix::download {
namespace {

namespace fs = std::filesystem;

// block_on needs a default-constructible result.
asio::awaitable<int> probe_into(YtDlpSidecar sidecar, std::string link,
                                std::optional<Result<YoutubeProbe>>* out) {
  out->emplace(co_await probe_youtube_link(std::move(sidecar), std::move(link)));
  co_return 0;
}

// yt-dlp reads the link with another parser than ours: a link is YouTube's only when both
// read the same host from it, so forms where they part (user information, a backslash, a "%"
// escape, characters that only ours maps to ASCII, a scheme other than http and https) are not.
TEST(YoutubeUrlTest, OnlyTheFiveHostsAreYoutube) {
  const struct {
    const char* text;
    bool youtube;
  } cases[] = {
      {"https://www.youtube.com/watch?v=abc", true},
      {"https://youtu.be/abc", true},
      {"http://m.youtube.com/watch?v=abc", true},
      {"https://music.youtube.com/watch?v=abc", true},
      {"https://youtube.com/playlist?list=PL1", true},
      {"https://WWW.YouTube.COM/watch?v=abc", true},
      {"https://www.youtube.com:8443/watch", true},
      {"HTTPS://youtu.be/abc", true},
      {"  https://youtu.be/abc\t", true},
      {"https://user:pass@www.youtube.com:8443/watch", false},
      {"http://www.youtube.com\\@127.0.0.1:18999/x", false},
      {"javascript://www.youtube.com/%0Aalert(1)", false},
      {"https:\\\\youtu.be\\abc", false},
      {"https:youtube.com/watch", false},
      {"ftp://youtube.com/x", false},
      {"https://www.you%74ube.com/watch", false},
      {"https://\xEF\xBD\x97\xEF\xBD\x97\xEF\xBD\x97.youtube.com/watch", false},
      {"www.youtube.com/watch?v=abc", false},
      {"youtube.com", false},
      {"https://gaming.youtube.com/watch", false},
      {"https://youtube.com.evil.example/watch", false},
      {"https://notyoutube.com/watch", false},
      {"https://www.youtube.com@evil.example/", false},
      {"https://evil.example/?u=https://www.youtube.com/", false},
      {"mailto:someone@youtube.com", false},
      {"-https://www.youtube.com/watch?v=abc", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_youtube_url(c.text), c.youtube) << c.text;
}

TEST(YoutubeProbeTest, JsonFieldsBecomeTheProbe) {
  const auto probe = [](const char* text) { return probe_from_json(nlohmann::json::parse(text)); };
  auto p = probe(R"({"track": "  ", "title": " Song ", "artist": null, "uploader": "Up"})");
  EXPECT_EQ(p.title, "Song");
  EXPECT_EQ(p.artist, "Up");
  p = probe(R"({"track": "Real", "title": "T", "artist": "A ", "acodec": "mp4a.40.2"})");
  EXPECT_EQ(p.title, "Real");
  EXPECT_EQ(p.artist, "A");
  EXPECT_EQ(p.source_codec, "mp4a.40.2");
  p = probe(R"([1, 2])");
  EXPECT_EQ(p.title, "Faixa sem título");
  EXPECT_EQ(p.artist, std::nullopt);
  const struct {
    const char* json;
    std::optional<std::uint32_t> kbps;
  } rates[] = {{R"({"abr": 127.5})", 128},
               {R"({"abr": 112.4})", 112},
               {R"({"abr": -3})", 0},
               {R"({"abr": 1e12})", 4294967295u},
               {R"({"abr": 0})", 0},
               {R"({"abr": "128"})", std::nullopt},
               {R"({"abr": null})", std::nullopt}};
  for (const auto& r : rates) EXPECT_EQ(probe(r.json).source_bitrate_kbps, r.kbps) << r.json;
}

TEST(YoutubeProbeTest, LengthOfTheVideo) {
  const struct {
    const char* json;
    std::optional<double> seconds;
  } lengths[] = {{R"({"duration": 200})", 200.0},
                 {R"({"duration": 12.5})", 12.5},
                 {R"({"duration": 0})", 0.0},
                 {R"({"duration": -1})", std::nullopt},
                 {R"({"duration": "200"})", std::nullopt},
                 {R"({"duration": null})", std::nullopt},
                 {R"({})", std::nullopt}};
  for (const auto& l : lengths) {
    EXPECT_EQ(probe_from_json(nlohmann::json::parse(l.json)).duration_seconds, l.seconds) << l.json;
  }
}

TEST(YoutubeProbeTest, OneVideosJsonOrAText) {
  const std::string several =
      "Esse link traz vários vídeos (uma playlist ou um canal). Só é possível baixar um vídeo "
      "por vez: use o link de um único vídeo.";
  const struct {
    const char* output;
    const char* error;  // none: parsed
  } outputs[] = {
      {"{\"title\": \"One\"}\n", nullptr},
      {"\n  {\"title\":\n \"One\"}  \n\n", nullptr},
      {"{\"title\": \"One\"}\n{\"title\": \"Two\"}\n", several.c_str()},
      {"{\"title\": \"One\"}\n\n{\"title\": \"Two\"}\n{\"title\": \"Three\"}", several.c_str()},
      {"", "Resposta inesperada do yt-dlp: nenhum vídeo foi encontrado nesse link."},
      {" \n\t\n", "Resposta inesperada do yt-dlp: nenhum vídeo foi encontrado nesse link."},
      {"<html>", "Resposta inesperada do yt-dlp: a saída não é um JSON válido."},
      {"{\"title\": \"One\"}\nnot json",
       "Resposta inesperada do yt-dlp: a saída não é um JSON válido."},
  };
  for (const auto& o : outputs) {
    const auto parsed = parse_probe_output(o.output);
    if (o.error == nullptr) {
      ASSERT_TRUE(parsed) << o.output << ": " << parsed.error();
      EXPECT_EQ(parsed->at("title"), "One");
    } else {
      ASSERT_FALSE(parsed) << o.output;
      EXPECT_EQ(parsed.error(), o.error) << o.output;
    }
  }
}

TEST(YoutubeProbeTest, PlanProgressAndFailureReason) {
  const std::pair<std::optional<std::uint32_t>, std::uint32_t> plans[] = {
      {std::nullopt, 320}, {0, 128},   {112, 128}, {113, 192},        {160, 192},
      {161, 256},          {224, 256}, {225, 320}, {4294967295u, 320}};
  for (const auto& [source, planned] : plans) EXPECT_EQ(plan_mp3_bitrate(source), planned);
  EXPECT_EQ(progress_percentage("[download]  45.5% of 3.2MiB at 1MiB/s ETA 00:01"), 46u);
  EXPECT_EQ(progress_percentage("[download] 100% of 3.2MiB in 00:00:01"), 100u);
  EXPECT_EQ(progress_percentage("[download] Destination: /tmp/x/audio.m4a"), std::nullopt);
  EXPECT_EQ(stderr_failure_reason("\r\n  \nWARNING: first\r\nERROR: second\n"), "ERROR: second");
  EXPECT_EQ(stderr_failure_reason(" \n\t\n"), "motivo desconhecido");
}

class YoutubeRunsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { media_ = std::make_unique<testing::YoutubeMedia>(); }
  static void TearDownTestSuite() { media_.reset(); }

  YtDlpSidecar sidecar() const { return YtDlpSidecar{testing::yt_dlp_stand_in()}; }
  Result<YoutubeProbe> probe(const std::string& link, YtDlpSidecar with) {
    std::optional<Result<YoutubeProbe>> out;
    runtime_.block_on(probe_into(std::move(with), link, &out));
    return std::move(*out);
  }
  Status download(const std::string& link, const fs::path& out, YtDlpSidecar with,
                  std::vector<std::uint32_t>* progress = nullptr) {
    ProgressReceiver receiver;
    if (progress) receiver = [progress](std::uint32_t p) { progress->push_back(p); };
    return runtime_.block_on(download_youtube_audio(std::move(with), link, out, receiver));
  }

  static std::unique_ptr<testing::YoutubeMedia> media_;
  testing::TempDir dir_;
  Runtime runtime_;
};
std::unique_ptr<testing::YoutubeMedia> YoutubeRunsTest::media_;

TEST_F(YoutubeRunsTest, ADashManifestProbesAndDownloadsWithProgress) {
  auto probed = probe("https://www.youtube.com/watch?v=dash", sidecar());
  ASSERT_TRUE(probed) << probed.error();
  EXPECT_EQ(probed->source_bitrate_kbps, 130u);
  EXPECT_EQ(probed->source_codec, "mp4a.40.2");
  EXPECT_EQ(plan_mp3_bitrate(probed->source_bitrate_kbps), 192u);
  EXPECT_EQ(probed->title, "dash");

  // A "%" in the path must reach yt-dlp as a literal, not as a template field.
  const auto out = dir_.path() / "100%(id)s" / "audio.m4a";
  fs::create_directories(out.parent_path());
  std::vector<std::uint32_t> progress;
  auto downloaded = download("https://youtu.be/dash", out, sidecar(), &progress);
  ASSERT_TRUE(downloaded) << downloaded.error();
  EXPECT_TRUE(fs::is_regular_file(out));
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress[progress.size() - 1], 100u);
  EXPECT_EQ(progress[progress.size() - 2], 100u);  // yt-dlp prints 100 % twice

  auto plain = probe("https://www.youtube.com/watch?v=plain.m4a", sidecar());
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->source_bitrate_kbps, std::nullopt);
  EXPECT_EQ(plan_mp3_bitrate(plain->source_bitrate_kbps), 320u);
}

// The probe's JSON is one line, longer than the limit of a download run's lines.
TEST_F(YoutubeRunsTest, AProbeWhoseJsonIsAFewHundredKilobytesLong) {
  auto probed = probe("https://www.youtube.com/watch?v=wordy", sidecar());
  ASSERT_TRUE(probed) << probed.error().substr(0, 200);
  EXPECT_EQ(probed->title, "Band - Wordy");
}

TEST_F(YoutubeRunsTest, FailuresGiveTheirTexts) {
  const auto out = dir_.path() / "audio.m4a";
  auto probed = probe("https://www.youtube.com/watch?v=missing", sidecar());
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error().rfind("yt-dlp não conseguiu ler informações desse link: ERROR: ", 0), 0u)
      << probed.error();
  auto downloaded = download("https://www.youtube.com/watch?v=missing", out, sidecar());
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error().rfind("Não foi possível baixar o áudio desse vídeo: ERROR: ", 0), 0u)
      << downloaded.error();
  EXPECT_NE(downloaded.error().find("404"), std::string::npos) << downloaded.error();
  for (const auto& text : {probed.error(), downloaded.error()}) {
    EXPECT_EQ(text.find("please report"), std::string::npos) << text;
    EXPECT_EQ(text.find("yt-dlp -U"), std::string::npos) << text;
  }

  // yt-dlp warns that it falls back on its generic extractor before it names the reason.
  probed = probe("https://www.youtube.com/watch?v=no-audio", sidecar());
  ASSERT_FALSE(probed);
  downloaded = download("https://www.youtube.com/watch?v=no-audio", out, sidecar());
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(probed.error(),
            "yt-dlp não conseguiu ler informações desse link: ERROR: [html5] no-audio-1: Requested "
            "format is not available.");
  EXPECT_EQ(downloaded.error(),
            "Não foi possível baixar o áudio desse vídeo: ERROR: [html5] no-audio-1: Requested "
            "format is not available.");

  // An empty search: exit 0 and nothing written.
  downloaded = download("ytsearch1:nothing at all", out, sidecar());
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error(), "Não foi possível baixar o áudio desse vídeo: motivo desconhecido");
  probed = probe("ytsearch1:nothing at all", sidecar());
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error().rfind("Resposta inesperada do yt-dlp: ", 0), 0u) << probed.error();

  YtDlpSidecar missing{dir_.path() / "no-such-yt-dlp"};
  probed = probe("https://youtu.be/dash", missing);
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error(), "Falha ao executar o yt-dlp: No such file or directory (os error 2)");
  downloaded = download("https://youtu.be/dash", out, missing);
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error(),
            "Falha ao iniciar o yt-dlp: No such file or directory (os error 2)");
}

TEST_F(YoutubeRunsTest, AQueryFindsItsMedia) {
  const auto out = dir_.path() / "found.m4a";
  auto downloaded = download("ytsearch1:Band Song", out, sidecar());
  ASSERT_TRUE(downloaded) << downloaded.error();
  EXPECT_TRUE(fs::exists(out));
}

TEST_F(YoutubeRunsTest, ALinkStartingWithADashIsNeverAnOption) {
  const auto marker = dir_.path() / "ran";
  auto probed = probe("--exec=touch " + platform::path_to_utf8(marker), sidecar());
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error().rfind("yt-dlp não conseguiu ler informações desse link: ", 0), 0u);
  auto downloaded = download("-o" + platform::path_to_utf8(dir_.path() / "elsewhere.m4a"),
                             dir_.path() / "audio.m4a", sidecar());
  ASSERT_FALSE(downloaded);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(dir_.path() / "elsewhere.m4a"));
}

// A yt-dlp that exits 0 and leaves at the output path something other than a file it wrote:
// the run fails at once, and nothing there is opened (a FIFO would hold the conversion for
// good, a link would convert a file outside the work folder).
TEST_F(YoutubeRunsTest, OnlyARegularFileAtTheOutputCounts) {
  testing::write_file(dir_.path() / "outside.m4a", "a file of the DJ's");
  const struct {
    const char* name;
    std::string make;  // shell commands, with the output path in "$out"
  } cases[] = {
      {"fifo", "mkfifo \"$out\""},
      {"link", "ln -s '" + platform::path_to_utf8(dir_.path() / "outside.m4a") + "' \"$out\""},
      {"folder", "mkdir \"$out\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path program = dir_.path() / (std::string("yt-dlp-") + c.name);
    testing::write_file(program,
                        "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; "
                        "shift; done\n" +
                            c.make + "\nexit 0\n");
    fs::permissions(program, fs::perms::owner_all);
    const fs::path work = dir_.path() / c.name;
    fs::create_directory(work);
    auto downloaded = download("https://youtu.be/dash", work / "audio.m4a", YtDlpSidecar{program});
    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error(), kNoRegularOutputText);
  }
  EXPECT_EQ(testing::read_file(dir_.path() / "outside.m4a"), "a file of the DJ's");
}

TEST_F(YoutubeRunsTest, ASilentRunIsKilledWithinItsLimit) {
  YtDlpSidecar impatient = sidecar();
  impatient.limits.silence = std::chrono::milliseconds(1500);
  const auto started = std::chrono::steady_clock::now();
  auto downloaded = download("https://www.youtube.com/watch?v=hang-plain.m4a",
                             dir_.path() / "audio.m4a", impatient);
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error(),
            "Não foi possível baixar o áudio desse vídeo: o yt-dlp ficou 1 s sem responder e foi "
            "encerrado.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

  // The probe reads no more than the headers, so only a server that never answers holds it up.
  YtDlpSidecar hurried = sidecar();
  hurried.limits.run = std::chrono::milliseconds(1000);
  auto probed = probe("https://www.youtube.com/watch?v=mute-plain.m4a", hurried);
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error(),
            "yt-dlp não conseguiu ler informações desse link: o yt-dlp passou de 1 s e foi "
            "encerrado.");
}

// A yt-dlp that repeats one progress line forever is stopped at the silence limit, not at the
// run limit; one that moves on slowly, a step at a time, runs to its end.
TEST_F(YoutubeRunsTest, OnlyProgressThatMovesHoldsOffTheSilenceLimit) {
  YtDlpSidecar impatient = sidecar();
  impatient.limits.silence = std::chrono::milliseconds(2000);
  impatient.limits.run = std::chrono::seconds(20);
  const auto started = std::chrono::steady_clock::now();
  auto downloaded = download("https://www.youtube.com/watch?v=stuck-progress",
                             dir_.path() / "stuck.m4a", impatient);
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error(),
            "Não foi possível baixar o áudio desse vídeo: o yt-dlp ficou 2 s sem responder e foi "
            "encerrado.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));

  std::vector<std::uint32_t> progress;
  downloaded = download("https://youtu.be/creeping-progress", dir_.path() / "creeping.m4a",
                        impatient, &progress);
  ASSERT_TRUE(downloaded) << downloaded.error();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100u);
}

}  // namespace
}  // namespace tavix::download
