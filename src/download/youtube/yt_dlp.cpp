/*
 * Runs yt-dlp as a child process, either to read a video's details or to fetch its audio. Both
 * ways build an argument list, start a YtDlpRun and take its events one by one, noting the exit
 * code and the stderr text for a failure message. The probe collects stdout and turns it into a
 * YoutubeProbe through parse_probe_output and probe_from_json; the download reads stdout only for
 * progress and then looks for the file on disk. The overloads without a sidecar first look up the
 * program beside ours.
 */
#include "download/youtube/yt_dlp.h"

#include <cmath>
#include <memory>
#include <system_error>
#include <vector>

#include "download/youtube/probe_output.h"
#include "download/youtube/yt_dlp_stderr.h"
#include "lib/runtime/async_channel.h"
#include "lib/utf8.h"
#include "media/track_file_name.h"
#include "media/write_errors.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "platform/program_folder.h"

namespace tavix::download {

namespace {

using platform::ProcessEvent;

// An m4a audio stream first, else an audio stream whose codec begins with "mp4a"; there is no
// further fallback. The probe and the download share it, so the bitrate and codec reported belong
// to the same choice of stream.
constexpr const char* kFormat = "bestaudio[ext=m4a]/bestaudio[acodec^=mp4a]";

// The probe's JSON is one line: some hundred KiB for a video, a few MiB with many formats.
constexpr std::size_t kLongestProbeLine = 16 * 1024 * 1024;

// One yt-dlp child and the events it reports, consumed by the awaiting task.
class YtDlpRun {
 public:
  Status start(const std::filesystem::path& program, const platform::ProcessLimits& limits,
               const std::vector<std::string>& arguments,
               platform::PipedProcess::ProgressCheck progress = {}) {
    // A local copy, so that the callback owns a share of the channel and does not depend on this
    // object: an event that comes late still has a place to go.
    auto channel = channel_;
    auto process = platform::PipedProcess::start(
        program, arguments, limits,
        [channel](ProcessEvent event) { channel->push(std::move(event)); }, std::move(progress));
    if (!process) return std::move(process).take_error();
    process_ = std::move(*process);
    return {};
  }
  // The next event; kEnd comes last.
  asio::awaitable<ProcessEvent> next() {
    auto event = co_await channel_->next();
    // A channel with nothing more to give also reads as kEnd, so a loop that waits for kEnd always
    // has its way out.
    co_return event ? std::move(*event) : ProcessEvent{ProcessEvent::Kind::kEnd, {}, {}};
  }

 private:
  // Declared before process_, and so destroyed after it.
  std::shared_ptr<AsyncChannel<ProcessEvent>> channel_ =
      std::make_shared<AsyncChannel<ProcessEvent>>();
  // Dropping the run kills whatever yt-dlp still runs.
  std::unique_ptr<platform::PipedProcess> process_;
};

// Names the limit that was hit: the silence limit for kSilent, the whole run's limit for any other
// kind. A run limit of 600 s reads "10 min"; one of 90 s is no whole number of minutes and reads
// "90 s".
std::string limit_text(ProcessEvent::Kind kind, const YtDlpSidecar& sidecar) {
  if (kind == ProcessEvent::Kind::kSilent) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(sidecar.limits.silence).count();
    return "o yt-dlp ficou " + std::to_string(seconds) + " s sem responder e foi encerrado";
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sidecar.limits.run).count();
  const std::string limit =
      seconds % 60 == 0 ? std::to_string(seconds / 60) + " min" : std::to_string(seconds) + " s";
  return "o yt-dlp passou de " + limit + " e foi encerrado";
}

// A missing key, a value that is no string and a blank text all give none, so callers can fall
// back to another key with one test.
std::optional<std::string> usable_text(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return std::nullopt;
  std::string text = media::trim_white_space(found->get<std::string>());
  if (text.empty()) return std::nullopt;
  return text;
}

// yt-dlp's message when writing the audio failed for want of room (Python's words for ENOSPC
// and EDQUOT: "ERROR: unable to write data: [Errno 28] No space left on device").
bool is_out_of_space_line(std::string_view line) {
  return line.find("[Errno 28]") != std::string_view::npos ||
         line.find("[Errno 122]") != std::string_view::npos;
}

// yt-dlp's -o is a template: a literal "%" is written "%%".
std::string output_template(const std::filesystem::path& output) {
  std::string text;
  for (char c : to_valid_utf8(platform::path_to_utf8(output))) {
    text.push_back(c);
    // A folder named "50% off" is passed as "50%% off". Working byte by byte is fine, as "%" is
    // never part of a longer UTF-8 sequence.
    if (c == '%') text.push_back('%');
  }
  return text;
}

}  // namespace

// Only builds the path; whether the program is there is not checked here.
Result<YtDlpSidecar> resolve_yt_dlp() {
  auto folder = platform::program_folder();
  if (!folder) return std::move(folder).take_error();
  return YtDlpSidecar{*folder /
                      platform::path_from_utf8(platform::program_file_name(kYtDlpProgramName))};
}

// Never refuses a value: each field that is missing or of the wrong type is left empty or gets its
// fallback, even when the JSON is no object at all.
YoutubeProbe probe_from_json(const nlohmann::json& value) {
  YoutubeProbe probe;
  auto title = usable_text(value, "track");
  // "track" is the song's own name when yt-dlp knows it; "title" is the video's heading and often
  // holds more than that.
  if (!title) title = usable_text(value, "title");
  probe.title = title ? *title : "Faixa sem título";
  probe.artist = usable_text(value, "artist");
  if (!probe.artist) probe.artist = usable_text(value, "uploader");
  if (value.is_object()) {
    const auto abr = value.find("abr");
    if (abr != value.end() && abr->is_number()) {
      const double rounded = std::round(abr->get<double>());
      // Bounded before the cast, because converting a double outside the target's range is
      // undefined. 129.5 gives 130, and -3 gives 0.
      probe.source_bitrate_kbps = rounded <= 0              ? 0u
                                  : rounded >= 4294967295.0 ? 4294967295u
                                                            : static_cast<std::uint32_t>(rounded);
    }
  }
  probe.source_codec = usable_text(value, "acodec");
  if (value.is_object()) {
    const auto duration = value.find("duration");
    // A negative length is left out, as if it were unknown.
    if (duration != value.end() && duration->is_number() && duration->get<double>() >= 0) {
      probe.duration_seconds = duration->get<double>();
    }
  }
  return probe;
}

asio::awaitable<Result<YoutubeProbe>> probe_youtube_link(YtDlpSidecar sidecar, std::string link) {
  YtDlpRun run;
  // Without the user's configuration, the options here alone shape the output. "--no-playlist"
  // picks the video when a link names both a video and a playlist, and "--" keeps a link that
  // begins with a dash from being read as an option.
  const std::vector<std::string> arguments{"--ignore-config",
                                           "--no-playlist",
                                           "--skip-download",
                                           "-f",
                                           kFormat,
                                           "--dump-json",
                                           "--",
                                           link};
  platform::ProcessLimits limits = sidecar.limits;
  // Set on a copy, so a download with the same sidecar keeps its own line limit.
  limits.longest_line = kLongestProbeLine;
  if (auto started = run.start(sidecar.program, limits, arguments); !started) {
    co_return make_error("Falha ao executar o yt-dlp: " + started.error());
  }
  std::string output;
  std::string errors;
  std::optional<int> exit_code;
  std::optional<std::string> limit;
  for (;;) {
    ProcessEvent event = co_await run.next();
    if (event.kind == ProcessEvent::Kind::kEnd) break;
    switch (event.kind) {
      case ProcessEvent::Kind::kStdoutLine:
        // The line break keeps entries apart, which parse_probe_output needs to recognise a
        // playlist.
        output += event.text + "\n";
        break;
      case ProcessEvent::Kind::kStderrLine:
        errors += event.text + "\n";
        break;
      case ProcessEvent::Kind::kTerminated:
        exit_code = event.exit_code;
        break;
      case ProcessEvent::Kind::kSilent:
      case ProcessEvent::Kind::kOverran:
        // Only noted here; the loop reads on until kEnd and the limit is reported after it.
        limit = limit_text(event.kind, sidecar);
        break;
      default:
        break;
    }
  }
  // Comes before the exit code, since for a run that was ended from outside the limit is the real
  // reason.
  if (limit)
    co_return make_error("yt-dlp não conseguiu ler informações desse link: " + *limit + ".");
  // An empty optional also differs from 0, so a run that ended without an exit code counts as
  // failed.
  if (exit_code != 0) {
    co_return make_error("yt-dlp não conseguiu ler informações desse link: " +
                         stderr_failure_reason(to_valid_utf8(errors)));
  }
  auto value = parse_probe_output(to_valid_utf8(output));
  if (!value) co_return std::move(value).take_error();
  co_return probe_from_json(*value);
}

asio::awaitable<Result<YoutubeProbe>> probe_youtube_link(std::string link) {
  auto sidecar = resolve_yt_dlp();
  if (!sidecar) co_return make_error("Não foi possível preparar o yt-dlp: " + sidecar.error());
  auto probing = probe_youtube_link(std::move(*sidecar), std::move(link));
  co_return co_await std::move(probing);
}

asio::awaitable<Status> download_youtube_audio(YtDlpSidecar sidecar, std::string link,
                                               std::filesystem::path output,
                                               ProgressReceiver progress) {
  YtDlpRun run;
  // "--newline" makes yt-dlp print each progress update as a line of its own instead of rewriting
  // one line, which the progress reading and the watch below both need.
  const std::vector<std::string> arguments{"--ignore-config",
                                           "--no-playlist",
                                           "--newline",
                                           "-f",
                                           kFormat,
                                           "-o",
                                           output_template(output),
                                           "--",
                                           link};
  // A yt-dlp that keeps printing the same progress line is as stuck as a silent one.
  auto moved_on = [watch = ProgressWatch{}](const ProcessEvent& line) mutable {
    // The watch remembers earlier lines between calls, hence the mutable lambda. A stderr line
    // gives false, so warnings do not count as progress.
    return line.kind == ProcessEvent::Kind::kStdoutLine && watch.moved(line.text);
  };
  if (auto started = run.start(sidecar.program, sidecar.limits, arguments, std::move(moved_on));
      !started) {
    co_return make_error("Falha ao iniciar o yt-dlp: " + started.error());
  }
  std::string errors;
  std::optional<int> exit_code;
  for (;;) {
    ProcessEvent event = co_await run.next();
    if (event.kind == ProcessEvent::Kind::kEnd) break;
    switch (event.kind) {
      case ProcessEvent::Kind::kStderrLine:
        errors += to_valid_utf8(event.text) + "\n";
        break;
      case ProcessEvent::Kind::kStdoutLine:
        // The receiver may be empty, and a line without a percentage is passed over.
        if (progress) {
          if (auto percentage = progress_percentage(to_valid_utf8(event.text))) {
            progress(*percentage);
          }
        }
        break;
      case ProcessEvent::Kind::kError:
        // Leaves at once, unlike the probe; destroying the run on return ends the child.
        co_return make_error("Erro ao executar o yt-dlp: " + event.text);
      case ProcessEvent::Kind::kTerminated:
        exit_code = event.exit_code;
        break;
      case ProcessEvent::Kind::kSilent:
      case ProcessEvent::Kind::kOverran:
        co_return make_error("Não foi possível baixar o áudio desse vídeo: " +
                             limit_text(event.kind, sidecar) + ".");
      default:
        break;
    }
  }
  // Only a regular file of that name is taken: a link (perhaps to a file outside the work
  // folder) or a FIFO is not audio that yt-dlp wrote.
  const auto written = platform::info_at(output, false);
  // An exit code of 0 is not enough: with nothing at the output path, control falls through to the
  // failure texts below.
  if (exit_code == 0 && written) {
    if (written->kind == platform::EntryKind::kFile) co_return Status{};
    co_return make_error(std::string(kNoRegularOutputText));
  }
  const std::string reason = stderr_failure_reason(errors, ReasonWithoutError::kLastLine);
  // A full disk gets its own prefix, which points to the temporary folder instead of blaming the
  // video.
  if (is_out_of_space_line(reason)) {
    co_return make_error(std::string(media::kTemporaryFolderFullPrefix) + reason);
  }
  co_return make_error("Não foi possível baixar o áudio desse vídeo: " + reason);
}

asio::awaitable<Status> download_youtube_audio(std::string link, std::filesystem::path output,
                                               ProgressReceiver progress) {
  // Looked up again on each call; no path is kept between downloads.
  auto sidecar = resolve_yt_dlp();
  if (!sidecar) co_return make_error("Não foi possível preparar o yt-dlp: " + sidecar.error());
  auto downloading = download_youtube_audio(std::move(*sidecar), std::move(link), std::move(output),
                                            std::move(progress));
  co_return co_await std::move(downloading);
}

}  // namespace tavix::download
