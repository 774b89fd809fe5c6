/*
 * Replaces a crate by way of a temporary file that is written, read back and compared before its
 * rename is staged. The target is replaced only when the batch commits, so one batch can carry
 * many crates; write_crate_file uses a batch of its own for a single crate.
 */
#include "serato/crate_writer.h"

#include <system_error>

#include "serato/crate_encoder.h"
#include "serato/crate_reader.h"
#include "serato/paths.h"
#include "serato/write_batch.h"

namespace tavix::serato {

Status stage_crate_file(const std::filesystem::path& crate_path,
                        const std::vector<std::string>& tracks, WriteBatch& batch) {
  auto temporary = write_crate_temporary(crate_path, tracks, batch);
  if (!temporary) return std::move(temporary).take_error();
  batch.stage_rename(*temporary, crate_path);
  return {};
}

Result<std::filesystem::path> write_crate_temporary(const std::filesystem::path& crate_path,
                                                    const std::vector<std::string>& tracks,
                                                    WriteBatch& batch) {
  const auto parent = parent_folder(crate_path);
  if (!parent) return make_error("Crate path has no parent directory");
  // Must come before the temporary file is made, since that file lies in the same folder as the
  // target.
  if (auto status = create_folder_chain(*parent); !status) return std::move(status).take_error();

  auto temporary = batch.new_temporary(crate_path);
  if (!temporary) return std::move(temporary).take_error();
  if (auto status = write_default_crate(tracks, *temporary); !status) {
    return std::move(status).take_error();
  }

  auto read_back = read_crate(*temporary);
  // Only the tracks are compared, in order and exactly as stored. A path not in stored form would
  // be written normalized, differ here and fail the whole write.
  if (read_back && read_back->tracks == tracks) return temporary;
  std::error_code ignored;
  std::filesystem::remove(*temporary, ignored);
  return make_error("Validation failed writing '" + path_display_text(crate_path) +
                    "': generated file did not read back correctly");
}

Status write_crate_file(const std::filesystem::path& crate_path,
                        const std::vector<std::string>& tracks) {
  const auto parent = parent_folder(crate_path);
  // The "." only lets the batch be built: without a parent folder, staging fails before anything
  // is written.
  WriteBatch batch(parent ? *parent : std::filesystem::path("."));
  if (auto staged = stage_crate_file(crate_path, tracks, batch); !staged) return staged;
  return batch.commit();
}

}  // namespace tavix::serato
