#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavix::slskd {

// The folder into which the daemon moves a finished download: its downloads folder joined with
// the name of the remote file's parent folder (the downloads folder itself when the remote file
// has none). None when that name is "." or "..", or holds a NUL, so the folder never lies
// outside the downloads folder.
std::optional<std::filesystem::path> delivery_folder(const std::filesystem::path& downloads_dir,
                                                     const std::string& remote_file_name);

// Whether `name` is `base_name` or the daemon's form for a name already taken:
// `<stem>_<digits><ext>`, the extension being what follows the last ".".
bool is_delivered_name(std::string_view name, std::string_view base_name);

// The delivered file in `folder` itself (no subfolder, no link): a regular file named after the
// remote file's base name or its renamed form, exactly `expected_size` bytes, modified no
// earlier than `since`. Of several, the latest modified; on equal times the first by name.
// None when there is no such file or the base name is unusable (empty, "." or "..", a NUL).
std::optional<std::filesystem::path> find_downloaded_file(
    const std::filesystem::path& folder, const std::string& remote_file_name,
    std::chrono::system_clock::time_point since, std::uint64_t expected_size);

// Deletes from the remote file's delivery folder every file that find_downloaded_file would
// take for it, then the folder itself when that leaves it empty and it is not `downloads_dir`.
// Blocking; failures are ignored.
void remove_delivered_files(const std::filesystem::path& downloads_dir,
                            const std::string& remote_file_name,
                            std::chrono::system_clock::time_point since,
                            std::uint64_t expected_size);

}  // namespace tavix::slskd
