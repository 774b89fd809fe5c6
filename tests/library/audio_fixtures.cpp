/*
 * Builds minimal audio files in memory, writes them to disk and lets TagLib add the tags. Each
 * public function follows the same order: write the silent bytes, open the file with the TagLib
 * class for its format, fill the tag, save. The size fields, checksums and headers have to be
 * consistent, because TagLib parses the file again when it opens it. A failed save throws, so a
 * test cannot go on with a fixture that lacks its tags.
 */
#include "library/audio_fixtures.h"

#include <taglib/aifffile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "platform/path_text.h"

namespace tavix::testing {

namespace {

namespace fs = std::filesystem;

// Appends the lowest `bytes` bytes of the value, least significant first: 0x0102 in two bytes
// becomes 02 01. Higher bits are dropped. RIFF and Ogg use this order; AIFF and MP4 use `put_be`.
void put_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void put_be(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The stream is a temporary, so it is flushed and closed when the statement ends, before TagLib
// opens the same path.
void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Works on the base `Tag` interface, so the same code serves each format. An absent item makes no
// call at all, which is not the same as setting an empty text.
void fill(TagLib::Tag& tag, const FixtureTags& tags) {
  auto text = [](const std::string& value) { return TagLib::String(value, TagLib::String::UTF8); };
  if (tags.artist) tag.setArtist(text(*tags.artist));
  if (tags.title) tag.setTitle(text(*tags.title));
  if (tags.album) tag.setAlbum(text(*tags.album));
}

void must(bool saved, const fs::path& path) {
  if (!saved) throw std::runtime_error("could not tag fixture " + platform::path_to_utf8(path));
}

// 120 silent MPEG-1 Layer III frames, 128 kbit/s at 44.1 kHz: about 3.1 seconds.
std::string silent_mp3() {
  std::string frame(417, '\0');
  frame[0] = '\xFF';
  frame[1] = '\xFB';
  frame[2] = '\x90';
  std::string bytes;
  for (int i = 0; i < 120; ++i) bytes += frame;
  return bytes;
}

// 3 seconds of 8 kHz, 8-bit mono PCM.
std::string silent_wav() {
  const std::uint32_t data_size = 24000;
  std::string bytes = "RIFF";
  // The 36 bytes are "WAVE" (4), the whole fmt chunk (24) and the data chunk's header (8).
  put_le(bytes, 36 + data_size, 4);
  bytes += "WAVEfmt ";
  put_le(bytes, 16, 4);
  put_le(bytes, 1, 2);
  put_le(bytes, 1, 2);
  put_le(bytes, 8000, 4);
  put_le(bytes, 8000, 4);
  put_le(bytes, 1, 2);
  put_le(bytes, 8, 2);
  bytes += "data";
  put_le(bytes, data_size, 4);
  bytes.append(data_size, '\x80');
  return bytes;
}

// 3 seconds of 8 kHz, 8-bit mono PCM; the sample rate is an 80-bit extended float.
std::string silent_aiff() {
  const std::uint32_t frames = 24000;
  std::string comm = "COMM";
  // The COMM body is 18 bytes: 2 for channels, 4 for the frame count, 2 for the sample size and 10
  // for the rate.
  put_be(comm, 18, 4);
  put_be(comm, 1, 2);
  put_be(comm, frames, 4);
  put_be(comm, 8, 2);
  // The exponent 0x400B less the bias 0x3FFF is 12, and the mantissa 0xFA00... stands for
  // 1.953125, so the value is 1.953125 * 4096 = 8000. The explicit length keeps the zero bytes.
  comm += std::string("\x40\x0B\xFA\x00\x00\x00\x00\x00\x00\x00", 10);  // 8000.0
  std::string ssnd = "SSND";
  // The extra 8 bytes are the offset and block size fields, both zero, written by the next line.
  // AIFF samples are signed, so silence is 0 here.
  put_be(ssnd, 8 + frames, 4);
  put_be(ssnd, 0, 8);
  ssnd.append(frames, '\0');
  std::string bytes = "FORM";
  // Counts "AIFF" and both chunks but not the FORM header itself: 4 + 26 + 24016 = 24046.
  put_be(bytes, 4 + comm.size() + ssnd.size(), 4);
  bytes += "AIFF" + comm + ssnd;
  return bytes;
}

// Ogg's CRC-32 takes the highest bit first, starts at zero and has no final inversion, so the
// common zlib CRC-32 gives a different result. The checksum field must hold zeros while this runs.
std::uint32_t ogg_crc(const std::string& page) {
  std::uint32_t crc = 0;
  for (unsigned char byte : page) {
    crc ^= static_cast<std::uint32_t>(byte) << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
  }
  return crc;
}

// One Ogg page holding whole packets, each under 255 bytes.
std::string ogg_page(std::uint8_t flags, std::uint64_t granule, std::uint32_t sequence,
                     const std::initializer_list<std::string>& packets) {
  std::string page = "OggS";
  page += '\0';
  page += static_cast<char>(flags);
  put_le(page, granule, 8);
  put_le(page, 0x54415658, 4);  // stream serial
  put_le(page, sequence, 4);
  const std::size_t crc_offset = page.size();
  put_le(page, 0, 4);
  // The segment table has one length byte per packet. That works only below 255, because a length
  // of 255 means that the packet continues in the next segment.
  page += static_cast<char>(packets.size());
  for (const std::string& packet : packets) page += static_cast<char>(packet.size());
  for (const std::string& packet : packets) page += packet;
  std::string crc;
  put_le(crc, ogg_crc(page), 4);
  // The checksum covers the whole page, so it is computed last and then put over the four zero
  // bytes reserved for it.
  page.replace(crc_offset, 4, crc);
  return page;
}

std::string silent_ogg() {
  std::string identification = "\x01vorbis";
  put_le(identification, 0, 4);      // version
  identification += '\x01';          // channels
  put_le(identification, 8000, 4);   // sample rate
  put_le(identification, 0, 4);      // bitrate maximum
  put_le(identification, 16000, 4);  // bitrate nominal
  put_le(identification, 0, 4);      // bitrate minimum
  // Each half of the byte is a power of two: the low 8 gives 2^8 = 256 and the high B gives 2^11 =
  // 2048.
  identification += '\xB8';          // block sizes 256 and 2048
  identification += '\x01';          // framing
  std::string comment = "\x03vorbis";
  // The vendor text is preceded by its length, 5, and followed by a comment count of zero; the
  // closing byte is the framing bit.
  put_le(comment, 5, 4);
  comment += "Tavix";
  put_le(comment, 0, 4);
  comment += '\x01';
  const std::string setup = std::string("\x05vorbis") + std::string(16, '\0');
  // Vorbis needs the identification header alone on the first page, which is flagged as the start
  // of the stream. The last page is flagged as the end, and its granule position of 24000 samples
  // at 8000 Hz gives the 3 seconds.
  return ogg_page(0x02, 0, 0, {identification}) + ogg_page(0x00, 0, 1, {comment, setup}) +
         ogg_page(0x04, 24000, 2, {std::string(32, '\0')});
}

// The size includes the 8-byte header, so a body has to be complete before it is wrapped, and
// nested atoms are built from the inside out. `type` must be four characters.
std::string atom(const char* type, const std::string& body) {
  std::string out;
  put_be(out, 8 + body.size(), 4);
  out += type;
  out += body;
  return out;
}

// An MP4 holding one ALAC track of 3 seconds at 44.1 kHz.
std::string silent_alac() {
  // In a version 0 header the timescale follows 12 bytes of flags and times, and the duration
  // comes next. Replacing four bytes with four keeps the size. The duration is 3 * 44100 = 132300.
  std::string mvhd(100, '\0');
  mvhd.replace(12, 4, std::string("\x00\x00\xAC\x44", 4));  // timescale 44100
  mvhd.replace(16, 4, std::string("\x00\x02\x04\xCC", 4));  // duration 132300
  std::string mdhd(24, '\0');
  mdhd.replace(12, 4, std::string("\x00\x00\xAC\x44", 4));
  mdhd.replace(16, 4, std::string("\x00\x02\x04\xCC", 4));
  std::string hdlr(8, '\0');
  hdlr += "soun";
  // Twelve reserved bytes and the terminator of an empty handler name.
  hdlr.append(13, '\0');
  std::string alac_config(4, '\0');  // version and flags
  put_be(alac_config, 4096, 4);      // frame length
  alac_config += '\0';               // compatible version
  alac_config += '\x10';             // bit depth 16
  alac_config += std::string("\x28\x0A\x0E", 3);
  alac_config += '\x02';          // channels
  put_be(alac_config, 0, 2);      // max run
  put_be(alac_config, 0, 4);      // max frame bytes
  put_be(alac_config, 0, 4);      // average bit rate
  put_be(alac_config, 44100, 4);  // sample rate
  std::string entry(6, '\0');
  put_be(entry, 1, 2);  // data reference index
  entry.append(8, '\0');
  put_be(entry, 2, 2);   // channels
  put_be(entry, 16, 2);  // sample size
  entry.append(4, '\0');
  // The rate is a 16.16 fixed-point number. The operand is unsigned because 44100 * 65536 does not
  // fit a signed 32-bit int.
  put_be(entry, 44100u << 16, 4);
  // Both atoms are called "alac": the inner one holds the codec's settings, the outer one is the
  // sample entry that contains it.
  entry += atom("alac", alac_config);
  std::string stsd(4, '\0');
  put_be(stsd, 1, 4);
  stsd += atom("alac", entry);
  const std::string stbl = atom("stbl", atom("stsd", stsd));
  const std::string mdia =
      atom("mdia", atom("mdhd", mdhd) + atom("hdlr", hdlr) + atom("minf", stbl));
  const std::string moov = atom("moov", atom("mvhd", mvhd) + atom("trak", mdia));
  return atom("ftyp", std::string("M4A ") + std::string(4, '\0') + "M4A mp42isom") + moov +
         atom("mdat", std::string(64, '\0'));
}

}  // namespace

void write_tagged_mp3(const fs::path& path, const FixtureTags& tags) {
  write_bytes(path, silent_mp3());
  TagLib::MPEG::File file(path.c_str());
  fill(*file.ID3v2Tag(true), tags);
  // StripOthers leaves ID3v2 as the only kind of tag in the file.
  must(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4), path);
}

void write_tagged_wav_info(const fs::path& path, const FixtureTags& tags) {
  write_bytes(path, silent_wav());
  TagLib::RIFF::WAV::File file(path.c_str());
  fill(*file.InfoTag(), tags);
  must(file.save(TagLib::RIFF::WAV::File::Info, TagLib::File::StripOthers), path);
}

void write_tagged_aiff(const fs::path& path, const FixtureTags& tags) {
  write_bytes(path, silent_aiff());
  TagLib::RIFF::AIFF::File file(path.c_str());
  fill(*file.tag(), tags);
  must(file.save(), path);
}

void write_tagged_ogg(const fs::path& path, const FixtureTags& tags) {
  write_bytes(path, silent_ogg());
  TagLib::Ogg::Vorbis::File file(path.c_str());
  fill(*file.tag(), tags);
  must(file.save(), path);
}

void write_tagged_alac(const fs::path& path, const FixtureTags& tags) {
  write_bytes(path, silent_alac());
  TagLib::MP4::File file(path.c_str());
  fill(*file.tag(), tags);
  must(file.save(), path);
}

void write_untagged_mp3(const fs::path& path) { write_bytes(path, silent_mp3()); }

}  // namespace tavix::testing
