#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "media/media_fixtures.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/media_server.h"
#include "support/temp_dir.h"

namespace tavix::testing {

// Media on a loopback server for the yt-dlp stand-in: "dash" (a DASH manifest of bandwidth
// 129500 over a fragmented M4A), "plain.m4a" (an M4A file), "low.m4a" (an M4A file at
// 22,050 Hz), "long" (a page whose video, "plain.m4a", says it lasts 200 s), "wordy" (a page of
// "plain.m4a" with a description of 400,000 characters: yt-dlp's JSON is a line of ~400 KB),
// "PLmix" (a feed of two videos, as a playlist), "no-audio" (a page whose only video has no
// audio format that we ask for), "missing" (404), "hang-plain.m4a" (stalls); the searches
// "Band Song", "Band Low" and "Band Long" find videos titled "Band - Song" (as "plain.m4a"),
// "Band - Low" (as "low.m4a") and "Band - Long" ("long"); "Ana Song" and "Band Song (Live)"
// find "Band - Song" too; any other search nothing.
class YoutubeMedia {
 public:
  YoutubeMedia() {
    const auto& root = folder_.path();
    make_tone(root / "audio-frag.m4a",
              {"-c:a", "aac", "-b:a", "128k", "-movflags", "frag_keyframe+empty_moov", "-f", "mp4"},
              2, 44100, 1.5);
    make_tone(root / "plain.m4a", {"-c:a", "aac", "-f", "mp4"}, 2, 44100, 1.0);
    make_tone(root / "low.m4a", {"-c:a", "aac", "-f", "mp4"}, 2, 22050, 1.0);
    // A direct link's title is its file name.
    std::filesystem::copy_file(root / "plain.m4a", root / "Band - Song.m4a");
    std::filesystem::copy_file(root / "low.m4a", root / "Band - Low.m4a");
    write_file(root / "dash.mpd", R"(<?xml version="1.0" encoding="utf-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" profiles="urn:mpeg:dash:profile:isoff-on-demand:2011" type="static" mediaPresentationDuration="PT1.5S" minBufferTime="PT1.5S">
  <Period>
    <AdaptationSet mimeType="audio/mp4" contentType="audio">
      <Representation id="140" codecs="mp4a.40.2" bandwidth="129500" audioSamplingRate="44100">
        <BaseURL>audio-frag.m4a</BaseURL>
      </Representation>
    </AdaptationSet>
  </Period>
</MPD>
)");
    write_file(root / "search.json",
               R"js({"Band Song": "Band%20-%20Song.m4a", "Band Low": "Band%20-%20Low.m4a",)js"
               R"js( "Band Long": "long", "Ana Song": "Band%20-%20Song.m4a",)js"
               R"js( "Band Song (Live)": "Band%20-%20Song.m4a"})js");
    server_ = std::make_unique<MediaServer>(TAVIX_TOOLS_DIR "/media-server/media_server.py", root);
    tavix::testing::set_env("TAVIX_TEST_MEDIA_URL", server_->url());
    // yt-dlp takes a page's length and a feed's entries only with absolute links.
    const std::string origin = server_->url();
    write_file(root / "long", R"(<!DOCTYPE html><html><head><title>Band - Long</title>
<script type="application/ld+json">{"@context": "https://schema.org", "@type": "VideoObject",
"name": "Band - Long", "duration": "PT3M20S", "uploadDate": "2020-01-01",
"contentUrl": ")" + origin + R"(/plain.m4a"}</script></head><body></body></html>
)");
    write_file(root / "wordy", R"(<!DOCTYPE html><html><head><title>Band - Wordy</title>
<script type="application/ld+json">{"@context": "https://schema.org", "@type": "VideoObject",
"name": "Band - Wordy", "description": ")" +
                                   std::string(400'000, 'w') + R"(",
"contentUrl": ")" + origin + R"(/plain.m4a"}</script></head><body></body></html>
)");
    write_file(root / "no-audio", "<html><body><video src=\"clip.webm\"></video></body></html>\n");
    const auto item = [&](const std::string& name) {
      return "<item><title>" + name + "</title><link>" + origin + "/" + name + "</link><guid>" +
             name + "</guid></item>\n";
    };
    write_file(root / "PLmix",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
               "<title>Mix</title><link>" +
                   origin + "/</link><description>Mix</description>\n" + item("plain.m4a") +
                   item("low.m4a") + "</channel></rss>\n");
  }
  ~YoutubeMedia() { tavix::testing::unset_env("TAVIX_TEST_MEDIA_URL"); }

 private:
  TempDir folder_;
  std::unique_ptr<MediaServer> server_;
};

inline std::filesystem::path yt_dlp_stand_in() { return TAVIX_TOOLS_DIR "/yt-dlp-stand-in/yt-dlp"; }

}  // namespace tavix::testing
