#include "library/track_tags.h"

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/oggfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include "library/descriptor_stream.h"
#include "platform/path_text.h"

namespace tavix::library {

namespace {

TagLib::Tag* mpeg_primary_tag(TagLib::MPEG::File& file) {
  if (file.hasID3v2Tag()) return file.ID3v2Tag();
  if (file.hasAPETag()) return file.APETag();
  if (file.hasID3v1Tag()) return file.ID3v1Tag();
  return nullptr;
}

TagLib::Tag* wav_primary_tag(TagLib::RIFF::WAV::File& file) {
  if (file.hasID3v2Tag()) return file.ID3v2Tag();
  if (file.hasInfoTag()) return file.InfoTag();
  return nullptr;
}

// The tag the reader treats as primary for the file's format, else its first tag.
TagLib::Tag* primary_tag(TagLib::File& file) {
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file)) return mpeg_primary_tag(*mpeg);
  if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(&file)) return wav_primary_tag(*wav);
  if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(&file)) {
    return aiff->hasID3v2Tag() ? aiff->tag() : nullptr;
  }
  if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(&file)) {
    return mp4->hasMP4Tag() ? mp4->tag() : nullptr;
  }
  // Ogg files carry their Xiph comment as their one tag.
  return file.tag();
}

// Tag::properties() is not virtual in TagLib 1.x: ask the concrete tag, which keeps items
// that are present but empty.
TagLib::PropertyMap tag_properties(const TagLib::Tag& tag) {
  if (auto* id3v2 = dynamic_cast<const TagLib::ID3v2::Tag*>(&tag)) return id3v2->properties();
  if (auto* ape = dynamic_cast<const TagLib::APE::Tag*>(&tag)) return ape->properties();
  if (auto* xiph = dynamic_cast<const TagLib::Ogg::XiphComment*>(&tag)) return xiph->properties();
  if (auto* mp4 = dynamic_cast<const TagLib::MP4::Tag*>(&tag)) return mp4->properties();
  return tag.properties();
}

// The first text of the item; an item without any text counts as empty, not missing.
std::optional<std::string> first_text(const TagLib::PropertyMap& properties, const char* key) {
  auto found = properties.find(key);
  if (found == properties.end()) return std::nullopt;
  if (found->second.isEmpty()) return std::string();
  return found->second.front().to8Bit(true);
}

TrackTags read_tags(TagLib::File& file) {
  TrackTags tags;
  if (!file.isValid()) return tags;
  if (TagLib::Tag* tag = primary_tag(file)) {
    const TagLib::PropertyMap properties = tag_properties(*tag);
    tags.title = first_text(properties, "TITLE");
    tags.artist = first_text(properties, "ARTIST");
    tags.album = first_text(properties, "ALBUM");
  }
  // TagLib accepts some files of the right name without any audio in them; a stream without
  // a sample rate was not read.
  const TagLib::AudioProperties* audio = file.audioProperties();
  if (audio != nullptr && audio->sampleRate() > 0) {
    tags.duration_secs = static_cast<std::uint64_t>(audio->lengthInMilliseconds()) / 1000;
  }
  return tags;
}

}  // namespace

std::optional<TrackFile> read_track_file(const std::string& path) {
  // Non-blocking so that opening a FIFO never waits for a writer; it is refused below.
  auto file =
      platform::open_file_checked(platform::path_from_utf8(path), platform::OpenMode::kReadNoWait);
  if (!file) return std::nullopt;
  auto info = platform::info_of(*file);
  if (!info || info->kind != platform::EntryKind::kFile) return std::nullopt;

  TrackFile track;
  track.size = info->size;
  track.identity = info->identity;
  DescriptorStream stream(std::move(*file), path, static_cast<long>(info->size));
  TagLib::FileRef reader(&stream, true, TagLib::AudioProperties::Average);
  if (TagLib::File* parsed = reader.file()) track.tags = read_tags(*parsed);
  return track;
}

}  // namespace tavix::library
