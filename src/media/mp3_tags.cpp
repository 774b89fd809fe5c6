#include "media/mp3_tags.h"

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <memory>

#include "media/track_file_name.h"

namespace tavix::media {

namespace {

// Replaces the frame `id` with one UTF-8 text frame; TagLib's own setters drop empty texts.
void set_text_frame(TagLib::ID3v2::Tag& tag, const char* id, const std::string& text) {
  tag.removeFrames(id);
  auto frame = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(TagLib::ByteVector(id),
                                                                        TagLib::String::UTF8);
  frame->setText(TagLib::String(text, TagLib::String::UTF8));
  tag.addFrame(frame.release());  // the tag owns its frames
}

}  // namespace

Status write_mp3_tags(const std::filesystem::path& path, const std::optional<std::string>& artist,
                      const std::string& title) {
  TagLib::MPEG::File file(path.c_str());
  if (!file.isOpen()) {
    return make_error("Falha ao abrir MP3 para gravar tags: não foi possível abrir o arquivo");
  }
  // TagLib takes almost any file for MPEG audio; one without a sample rate is not.
  if (!file.isValid() || file.audioProperties() == nullptr ||
      file.audioProperties()->sampleRate() <= 0) {
    return make_error("Falha ao ler MP3 para gravar tags: o arquivo não é um MPEG válido");
  }
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
  set_text_frame(*tag, "TIT2", title);
  if (artist && !trim_white_space(*artist).empty()) set_text_frame(*tag, "TPE1", *artist);
  if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4,
                 TagLib::File::DoNotDuplicate)) {
    return make_error("Falha ao gravar tags no MP3: não foi possível salvar o arquivo");
  }
  return {};
}

}  // namespace tavix::media
