/*
 * Writes the two replies and the progress event as JSON objects. Each overload opens an object,
 * adds its keys in a fixed order and hands the text over with take(), so no key is left out when
 * its optional is empty.
 */
#include "download/youtube/youtube_records.h"

namespace tavix::download {

json::JsonText to_json(const YoutubeQualityInfo& info) {
  json::JsonWriter out;
  out.begin_object();
  out.key("title").string(info.title);
  out.key("artist").string_or_null(info.artist);
  out.key("source_codec").string_or_null(info.source_codec);
  // Null means an unknown rate; 0 is a value of its own, given by the probe when the reported rate
  // rounds to zero or less.
  out.key("source_bitrate_kbps").number_or_null(info.source_bitrate_kbps);
  out.key("planned_mp3_bitrate_kbps").number(info.planned_mp3_bitrate_kbps);
  return out.end_object().take();
}

json::JsonText to_json(const YoutubeDownloadResult& result) {
  json::JsonWriter out;
  out.begin_object();
  out.key("file_path").string(result.file_path);
  out.key("title").string(result.title);
  out.key("artist").string_or_null(result.artist);
  out.key("mp3_bitrate_kbps").number(result.mp3_bitrate_kbps);
  return out.end_object().take();
}

json::JsonText to_json(const YoutubeDownloadProgress& progress) {
  json::JsonWriter out;
  out.begin_object();
  out.key("phase").string(progress.phase);
  out.key("current").number(progress.current);
  out.key("total").number(progress.total);
  return out.end_object().take();
}

}  // namespace tavix::download
