/*
 * Reads and writes whole files through the platform layer and passes failures on as error text.
 * The most involved routine, replace_file_atomically, clears old leftovers, then writes, flushes
 * and closes a temporary file before renaming it over the target. Until that rename the old file
 * stays untouched, so a failed write costs only the temporary one.
 */
#include "lib/file_io.h"

#include <array>

#include "lib/durable_files.h"
#include "platform/os_error.h"
#include "platform/path_text.h"

namespace tavix {

namespace {

// ".<name>.<suffix>.tmp": the temporary files of replace_file_atomically for `name`.
bool is_temporary_of(std::string_view entry, const std::string& name) {
  const std::string prefix = "." + name + ".";
  // The size test demands at least one character between the prefix and ".tmp", which could
  // otherwise overlap. For "a.json" the prefix has 8 characters, so ".a.json.tmp" (11) is refused
  // and ".a.json.x.tmp" (13) passes.
  return entry.size() > prefix.size() + 4 && entry.starts_with(prefix) && entry.ends_with(".tmp");
}

}  // namespace

Result<platform::FileHandle> open_for_reading(const std::filesystem::path& path) {
  return platform::open_file(path, platform::OpenMode::kRead);
}

Status write_all(const platform::FileHandle& file, std::span<const std::byte> bytes,
                 std::string (*error_text)(const platform::FileError& error)) {
  auto written = platform::write_all(file, bytes);
  if (!written) return make_error(error_text(written.error()));
  return {};
}

Result<std::string> read_binary_file(const std::filesystem::path& path) {
  auto file = open_for_reading(path);
  if (!file) return std::move(file).take_error();
  std::string content;
  std::array<char, 65536> buffer;
  while (true) {
    auto count = platform::read_some(*file, std::as_writable_bytes(std::span(buffer)));
    if (!count) return count.take_error();
    if (*count == 0) break;
    content.append(buffer.data(), *count);
  }
  return content;
}

Status make_directories(const std::filesystem::path& dir) {
  std::error_code error;
  // The error_code overload reports a failure without throwing, and a folder that already exists
  // is no error.
  std::filesystem::create_directories(dir, error);
  if (error) return make_error(platform::os_error_text(error));
  return {};
}

Status replace_file_atomically(const std::filesystem::path& path, std::string_view content,
                               FileMode mode) {
  // A bare file name has no parent, so the current folder is used. The temporary file shares the
  // target's folder because a rename cannot cross file systems.
  const std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
  const std::string name = platform::path_to_utf8(path.filename());
  remove_stale_files(dir, [&name](std::string_view entry) { return is_temporary_of(entry, name); });
  const std::filesystem::path temp =
      dir / platform::path_from_utf8("." + name + "." + random_name_suffix() + ".tmp");
  auto file = platform::open_file_checked(temp, platform::OpenMode::kCreateNew);
  if (!file) return file.take_error();
  auto fail = [&](const platform::FileError& error) {
    (void)platform::remove_file(temp);
    return make_error(error.text());
  };
  if (mode == FileMode::kExecutable) {
    if (auto made = platform::make_executable(*file); !made) return fail(made.error());
  }
  if (auto written = platform::write_all(*file, std::as_bytes(std::span(content))); !written) {
    return fail(written.error());
  }
  // Flushed before the rename, or a power cut could leave the target's name on data that never
  // reached the disk.
  if (auto flushed = platform::flush(*file); !flushed) return fail(flushed.error());
  if (auto closed = file->close(); !closed) return fail(closed.error());
  if (auto replaced = platform::replace_file(temp, path); !replaced) {
    return fail(replaced.error());
  }
  // Make the rename itself durable.
  (void)platform::flush_folder(dir);
  return {};
}

}  // namespace tavix
