// Which of yt-dlp's standard-error lines a failed run shows, and what of it.
#include "download/youtube/yt_dlp_stderr.h"

#include <gtest/gtest.h>

namespace tavix::download {
namespace {

// yt-dlp's bug-report advice, as 2023.03.04 (and later ones) append it to a message.
const std::string kReportAdvice =
    "please report this issue on  https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the "
    "appropriate issue template. Confirm you are on the latest version using  yt-dlp -U";

// Standard error of real runs: Debian's yt-dlp on loopback pages and files, and messages that
// its YouTube extractor (and later versions) print.
TEST(YtDlpStderrTest, TheFirstErrorLineWithoutAdviceIsTheReason) {
  // The two expected reasons are the same in every row but the one with two warnings and no error,
  // where the choice between first and last line shows. An error line wins over warnings before
  // it, and the first of two errors wins over the second. "Sign in if you've been granted access
  // to this video" stays in the reason, so not every hint to the user is treated as advice.
  const struct {
    // Lines may end in "\n" or "\r\n", and neither the line ending nor surrounding blanks may
    // reach the reason. Lines that are blank, or empty once their advice is cut, are passed over;
    // when no line is left, the reason is the fixed text "motivo desconhecido".
    std::string stderr_text;
    std::string first;  // the probe's reason
    std::string last;   // the download run's reason
  } cases[] = {
      {"ERROR: [generic] None: Unable to download webpage: HTTP Error 404: File not found (caused "
       "by <HTTPError 404: 'File not found'>); " +
           kReportAdvice + "\n",
       "ERROR: [generic] None: Unable to download webpage: HTTP Error 404: File not found (caused "
       "by <HTTPError 404: 'File not found'>)",
       "ERROR: [generic] None: Unable to download webpage: HTTP Error 404: File not found (caused "
       "by <HTTPError 404: 'File not found'>)"},
      {"WARNING: [generic] Falling back on generic information extractor\n"
       "ERROR: [html5] na-1: Requested format is not available. Use --list-formats for a list of "
       "available formats\n",
       "ERROR: [html5] na-1: Requested format is not available.",
       "ERROR: [html5] na-1: Requested format is not available."},
      {"WARNING: [generic] Falling back on generic information extractor\n"
       "ERROR: Unsupported URL: http://127.0.0.1:18777/page.html\n",
       "ERROR: Unsupported URL: http://127.0.0.1:18777/page.html",
       "ERROR: Unsupported URL: http://127.0.0.1:18777/page.html"},
      {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] Connection "
       "refused> (caused by URLError(ConnectionRefusedError(111, 'Connection refused')))\n",
       "ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] Connection "
       "refused> (caused by URLError(ConnectionRefusedError(111, 'Connection refused')))",
       "ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] Connection "
       "refused> (caused by URLError(ConnectionRefusedError(111, 'Connection refused')))"},
      {"ERROR: [youtube] dQw4w9WgXcQ: Unable to extract uploader id; " + kReportAdvice + "\n",
       "ERROR: [youtube] dQw4w9WgXcQ: Unable to extract uploader id",
       "ERROR: [youtube] dQw4w9WgXcQ: Unable to extract uploader id"},
      // A warning that runs over two lines, then the error.
      {"WARNING: [youtube] dQw4w9WgXcQ: nsig extraction failed: You may experience throttling for "
       "some formats\r\n"
       "         n = 7sT4Qg8sVw9kPc ; player = "
       "https://www.youtube.com/s/player/b7910ca8/player_ias.vflset/en_US/base.js\r\n"
       "ERROR: [youtube] dQw4w9WgXcQ: Video unavailable\r\n",
       "ERROR: [youtube] dQw4w9WgXcQ: Video unavailable",
       "ERROR: [youtube] dQw4w9WgXcQ: Video unavailable"},
      {"ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you’re not a bot. Use "
       "--cookies-from-browser or --cookies for the authentication. See  "
       "https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how to "
       "manually pass cookies. Also see  "
       "https://github.com/yt-dlp/yt-dlp/wiki/Extractors#exporting-youtube-cookies  for tips on "
       "effectively exporting YouTube cookies\n",
       "ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you’re not a bot.",
       "ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you’re not a bot."},
      {"ERROR: unable to write data: [Errno 28] No space left on device\n",
       "ERROR: unable to write data: [Errno 28] No space left on device",
       "ERROR: unable to write data: [Errno 28] No space left on device"},
      // Two errors: the first is the cause.
      {"ERROR: [youtube] a1: Private video. Sign in if you've been granted access to this video\n"
       "ERROR: [youtube] b2: Video unavailable\n",
       "ERROR: [youtube] a1: Private video. Sign in if you've been granted access to this video",
       "ERROR: [youtube] a1: Private video. Sign in if you've been granted access to this video"},
      // No error line: the probe shows the first line, the download run the last.
      {"\r\n  \nWARNING: first\r\nWARNING: second; " + kReportAdvice + "\n", "WARNING: first",
       "WARNING: second"},
      // Advice alone on a line leaves nothing of it.
      {"WARNING: [generic] Falling back on generic information extractor\n"
       "Confirm you are on the latest version using  yt-dlp -U\n",
       "WARNING: [generic] Falling back on generic information extractor",
       "WARNING: [generic] Falling back on generic information extractor"},
      {" \n\t\n", "motivo desconhecido", "motivo desconhecido"},
      {"", "motivo desconhecido", "motivo desconhecido"},
  };
  for (const auto& c : cases) {
    // Without a second argument, text that has no error line gives its first usable line. For
    // "\r\n  \nWARNING: first\r\nWARNING: second; ..." the two blank lines are skipped and
    // "WARNING: first" is the answer.
    EXPECT_EQ(stderr_failure_reason(c.stderr_text), c.first) << c.stderr_text;
    // kLastLine matters only when there is no error line: the row with errors for a1 and b2 still
    // gives a1. Where the last line is nothing but advice, the answer moves back to the line
    // before it, here the generic extractor warning.
    EXPECT_EQ(stderr_failure_reason(c.stderr_text, ReasonWithoutError::kLastLine), c.last)
        << c.stderr_text;
  }
}

// Only a sentence that opens with the advice goes: the same words inside a message stay.
TEST(YtDlpStderrTest, AdviceIsCutOnlyWhereASentenceBegins) {
  // Advice can begin after a full stop or after a semicolon. The full stop belongs to the message
  // and is kept, while the semicolon goes with the advice. Everything behind that point is dropped
  // too, including links and further sentences. In the third row "use --cookies" stands in the
  // middle of a sentence and stays; the cut comes only at the "; please report" that follows it.
  const struct {
    std::string line;
    // What is left also has no blanks at either end, as the last row shows, where there is no
    // advice to cut at all.
    std::string kept;
  } cases[] = {
      {"ERROR: [html5] x: Requested format is not available. Use --list-formats for a list",
       "ERROR: [html5] x: Requested format is not available."},
      {"ERROR: Unable to extract info. Please report this issue on  "
       "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template.",
       "ERROR: Unable to extract info."},
      {"ERROR: [generic] Unable to use --cookies on this page; " + kReportAdvice,
       "ERROR: [generic] Unable to use --cookies on this page"},
      {"ERROR: 'Song' is not a valid URL. Set --default-search \"ytsearch\" (or run  yt-dlp "
       "\"ytsearch:Song\" ) to search YouTube",
       "ERROR: 'Song' is not a valid URL."},
      {"  ERROR: [youtube] id: Video unavailable  ", "ERROR: [youtube] id: Video unavailable"},
  };
  // Calls the cutting step directly on single lines, so a failure here points to the advice rules
  // and not to how stderr_failure_reason picks a line.
  for (const auto& c : cases) EXPECT_EQ(without_yt_dlp_advice(c.line), c.kept) << c.line;
}

}  // namespace
}  // namespace tavix::download
