// Calls each library of the Windows dependency prefix once and prints what it says of itself;
// fails when one lacks what the app needs of it (Schannel in curl, a demuxer or decoder).
#include <curl/curl.h>
#include <lame/lame.h>
#include <openssl/crypto.h>
#include <taglib/tstring.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uversion.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/version.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace {

// Counted instead of stopping at the first, so that one run lists everything that is missing; main
// turns the count into the exit code.
int failures = 0;

void expect(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("MISSING: %s\n", what.c_str());
    ++failures;
  }
}

// The word is "Straße Ç" in UTF-8. Its literal is split after \x9F because a hex escape takes
// every hex digit that follows and would swallow the "e".
void icu_case_and_properties() {
  UVersionInfo version;
  u_getVersion(version);
  char text[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(version, text);
  // What the app asks of ICU, which the tables compiled into libicuuc answer: the prefix has no
  // data library.
  icu::UnicodeString word = icu::UnicodeString::fromUTF8(
      "Stra\xC3\x9F"
      "e \xC3\x87");
  std::string upper;
  // The root locale keeps the result independent of the machine's language; Turkish, for one, maps
  // "i" differently.
  word.toUpper(icu::Locale::getRoot()).toUTF8String(upper);
  // The sharp s becomes two letters, which a character-by-character mapping could not produce, and
  // the already capital Ç stays as it is.
  expect(upper == "STRASSE \xC3\x87", "ICU case mapping (has: " + upper + ")");
  expect(u_hasBinaryProperty(0x00E7, UCHAR_ALPHABETIC) && u_charType(0x0301) == U_NON_SPACING_MARK,
         "ICU character properties");
  std::printf("ICU %s\n", text);
}

void curl() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  // ssl_version is null when curl was built without TLS, and a std::string must not be made from
  // null.
  const std::string tls = info->ssl_version != nullptr ? info->ssl_version : "";
  // Searches within the text instead of comparing it whole, since curl can name several TLS
  // backends there.
  expect(tls.find("Schannel") != std::string::npos, "curl with Schannel (has: " + tls + ")");
  std::printf("curl %s (%s)\n", info->version, tls.c_str());
}

void ffmpeg() {
  // FFmpeg registers some demuxers under a list of names and matches any one of them; "mov" is
  // also the demuxer for MP4 and M4A.
  for (const char* container : {"wav", "aiff", "ogg", "flac", "mov", "matroska", "aac", "mp3"}) {
    expect(av_find_input_format(container) != nullptr, std::string("FFmpeg demuxer ") + container);
  }
  for (AVCodecID codec : {AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_FLAC, AV_CODEC_ID_VORBIS,
                          AV_CODEC_ID_OPUS, AV_CODEC_ID_ALAC, AV_CODEC_ID_PCM_S16LE,
                          AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_F32LE}) {
    // avcodec_get_name takes the name from the codec's description, so the message is readable
    // even when the decoder is absent.
    expect(avcodec_find_decoder(codec) != nullptr,
           std::string("FFmpeg decoder ") + avcodec_get_name(codec));
  }
  // The numbers come from the loaded libraries, not from the headers; each packs major, minor and
  // micro into one integer, which the macros take apart.
  const unsigned format = avformat_version();
  const unsigned codec = avcodec_version();
  std::printf("FFmpeg %s (libavformat %u.%u, libavcodec %u.%u, libavutil %u.%u)\n",
              av_version_info(), AV_VERSION_MAJOR(format), AV_VERSION_MINOR(format),
              AV_VERSION_MAJOR(codec), AV_VERSION_MINOR(codec), AV_VERSION_MAJOR(avutil_version()),
              AV_VERSION_MINOR(avutil_version()));
}

void taglib() {
  // A round trip through TagLib's own UTF-8 conversion, which lives in the DLL.
  const std::string accented = "A\xC3\xA7\xC3\xA3o";
  // "Ação" is 6 bytes but 4 characters. Read as Latin-1 it would have size 6, so size 4 shows that
  // the UTF-8 was decoded; to8Bit(true) asks for UTF-8 back.
  const TagLib::String text(accented, TagLib::String::UTF8);
  expect(text.size() == 4 && text.to8Bit(true) == accented, "TagLib UTF-8 round trip");
  std::printf("TagLib %d.%d.%d\n", TAGLIB_MAJOR_VERSION, TAGLIB_MINOR_VERSION,
              TAGLIB_PATCH_VERSION);
}

void asio_and_threads() {
  asio::io_context context;
  // Port 0 lets the system choose a free port, so the check cannot collide with a running service;
  // a nonzero local port then shows that the socket was bound.
  asio::ip::tcp::acceptor acceptor(context, {asio::ip::make_address("127.0.0.1"), 0});
  // No work is queued on the context, so run() returns at once and the join cannot hang. An
  // asynchronous accept started before it would keep the thread waiting.
  std::thread worker([&context] { context.run(); });
  worker.join();
  expect(acceptor.local_endpoint().port() != 0, "asio listening socket");
  // The version is one decimal number: 102304 would print as 1.23.4, from 102304 / 100000, 1023 %
  // 1000 and 102304 % 100.
  std::printf("asio %d.%d.%d\n", ASIO_VERSION / 100000, ASIO_VERSION / 100 % 1000,
              ASIO_VERSION % 100);
}

}  // namespace

int main() {
  icu_case_and_properties();
  std::printf("%s\n", OpenSSL_version(OPENSSL_VERSION));
  curl();
  taglib();
  ffmpeg();
  std::printf("LAME %s\n", get_lame_version());
  std::printf("nlohmann-json %s\n",
              nlohmann::json::meta()["version"]["string"].get<std::string>().c_str());
  asio_and_threads();
  return failures == 0 ? 0 : 1;
}
