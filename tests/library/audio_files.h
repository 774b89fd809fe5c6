/*
 * Writes small silent MP3 and WAVE files byte by byte, then adds tags to them with TagLib. The
 * tagging functions open an existing file, so a write function has to run first on the same path.
 * Each kind of tag can get a title of its own, which lets a test tell from the title which tag a
 * reader preferred.
 */
#pragma once

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace tavix::testing {

// About 3.1 seconds of silent MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz), without tags.
inline void write_silent_mp3(const std::filesystem::path& path) {
  // A frame at this bit rate is 144 * 128000 / 44100 = 417.9 bytes, cut to 417 because the header
  // sets no padding. Each frame holds 1152 samples, so 120 of them last 120 * 1152 / 44100 = 3.13
  // seconds.
  std::string frame(417, '\0');
  frame[0] = '\xFF';
  frame[1] = '\xFB';
  frame[2] = '\x90';
  // An ofstream does not create missing folders; without this the open would fail without an
  // exception and no file would appear.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < 120; ++i) out << frame;
}

// 3 seconds of 8 kHz, 8-bit mono PCM in a WAVE file, without tags.
inline void write_silent_wav(const std::filesystem::path& path) {
  const std::uint32_t data_size = 24000;
  auto u32 = [](std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto u16 = [](std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  std::string bytes = "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the fmt chunk and 8
  // for the data header make 36, plus the samples.
  u32(bytes, 36 + data_size);
  bytes += "WAVEfmt ";
  u32(bytes, 16);
  u16(bytes, 1);
  u16(bytes, 1);
  u32(bytes, 8000);
  u32(bytes, 8000);
  u16(bytes, 1);
  u16(bytes, 8);
  bytes += "data";
  u32(bytes, data_size);
  // 8-bit WAVE samples are unsigned, so silence is the midpoint 0x80 and not zero.
  bytes.append(data_size, '\x80');
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Which tags an MP3 gets, each with its own title; an empty ID3v2 title writes the frame
// with no text at all.
struct Mp3Tags {
  // A null title means that tag is not created, while an empty string still creates it. The artist
  // and album alone create no tag.
  const char* id3v2_title = nullptr;
  const char* ape_title = nullptr;
  const char* id3v1_title = nullptr;
  const char* artist = nullptr;  // in every tag written
  const char* album = nullptr;
};

inline void tag_mp3(const std::filesystem::path& path, const Mp3Tags& tags) {
  TagLib::MPEG::File file(path.c_str());
  auto fill = [&](TagLib::Tag* tag, const char* title) {
    tag->setTitle(TagLib::String(title, TagLib::String::UTF8));
    if (tags.artist) tag->setArtist(TagLib::String(tags.artist, TagLib::String::UTF8));
    if (tags.album) tag->setAlbum(TagLib::String(tags.album, TagLib::String::UTF8));
  };
  if (tags.id3v2_title) {
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    fill(tag, tags.id3v2_title);
    // TagLib removes the title frame when it is set to an empty text, so a frame that is present
    // but empty has to be added by hand.
    if (std::string(tags.id3v2_title).empty()) {
      auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::UTF8);
      frame->setText(TagLib::String(""));
      tag->addFrame(frame);  // the tag owns its frames
    }
  }
  if (tags.ape_title) fill(file.APETag(true), tags.ape_title);
  if (tags.id3v1_title) fill(file.ID3v1Tag(true), tags.id3v1_title);
  // DoNotDuplicate stops TagLib from copying values between the ID3v1 and ID3v2 tags, which would
  // blur which tag holds what.
  file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v4,
            TagLib::File::DoNotDuplicate);
}

inline void tag_wav(const std::filesystem::path& path, const char* id3v2_title,
                    const char* info_title) {
  TagLib::RIFF::WAV::File file(path.c_str());
  if (id3v2_title) file.ID3v2Tag()->setTitle(id3v2_title);
  if (info_title) file.InfoTag()->setTitle(info_title);
  int which = 0;
  if (id3v2_title) which |= TagLib::RIFF::WAV::File::ID3v2;
  if (info_title) which |= TagLib::RIFF::WAV::File::Info;
  // TagLib keeps both tag objects for a WAVE file whether or not they are used, so the mask
  // decides which are written, and StripOthers removes the rest.
  file.save(static_cast<TagLib::RIFF::WAV::File::TagTypes>(which), TagLib::File::StripOthers);
}

}  // namespace tavix::testing
