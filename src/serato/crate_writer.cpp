#include "serato/crate_writer.h"

#include <system_error>

#include "platform/os_error.h"
#include "serato/crate_encoder.h"
#include "serato/crate_reader.h"
#include "serato/file_io.h"
#include "serato/paths.h"

namespace tavix::serato {

std::filesystem::path crate_temporary_path(const std::filesystem::path& crate_path) {
  const std::string name = utf8_file_name(crate_path).value_or("crate");
  return crate_path.parent_path() / ("." + name + ".tavix-tmp");
}

Status write_crate_file(const std::filesystem::path& crate_path,
                        const std::vector<std::string>& tracks) {
  SeratoCrate crate;
  crate.tracks = tracks;

  const auto parent = parent_folder(crate_path);
  if (!parent) return make_error("Crate path has no parent directory");
  if (auto status = create_folder_chain(*parent); !status) return status;

  const std::filesystem::path temporary = crate_temporary_path(crate_path);
  if (auto status = write_crate(crate, temporary); !status) return status;

  auto read_back = read_crate(temporary);
  if (read_back && read_back->tracks == tracks) {
    std::error_code error;
    std::filesystem::rename(temporary, crate_path, error);
    if (error) return make_error(platform::os_error_text(error));
    return {};
  }
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return make_error("Validation failed writing '" + path_display_text(crate_path) +
                    "': generated file did not read back correctly");
}

}  // namespace tavix::serato
