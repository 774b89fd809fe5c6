#include "download/slskd/transfer_record.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "download/slskd/slskd_install.h"
#include "download/slskd/soulseek_transfer.h"
#include "lib/durable_files.h"
#include "lib/file_io.h"
#include "lib/json/json_writer.h"
#include "platform/path_text.h"

namespace tavix::slskd {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRecordExtension = ".json";

bool is_usable_part(std::string_view part) {
  return !part.empty() && part != "." && part != ".." && part.find('\0') == std::string_view::npos;
}

std::vector<std::string_view> remote_parts(std::string_view remote_file_name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto end = remote_file_name.find_first_of("\\/", start);
    parts.push_back(remote_file_name.substr(
        start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The record's name: the same for the same user and file, and a safe file name whatever they
// hold.
std::string record_name(const PeerFile& file) {
  const std::string digest = sha256_digest_text(file.username + '\n' + file.filename);
  return digest.substr(digest.find(':') + 1) + std::string(kRecordExtension);
}

// Far above a record's user name and remote path.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

// The partial file of one record, or none when the record cannot be read.
std::optional<fs::path> partial_file_of(const fs::path& record, const fs::path& incomplete_dir) {
  // Read as the daemon's own record is: bounded, and never from a FIFO left in its place.
  auto text = read_bounded_text_file(record, kMaxRecordBytes);
  if (!text) return std::nullopt;
  const auto value = nlohmann::json::parse(*text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  const auto username = value.find("username");
  const auto filename = value.find("filename");
  if (username == value.end() || !username->is_string() || filename == value.end() ||
      !filename->is_string()) {
    return std::nullopt;
  }
  return incomplete_file(incomplete_dir, username->get<std::string>(),
                         filename->get<std::string>());
}

// Whether every folder from `incomplete_dir` down to the file is a real folder: a link among
// them could lead out of it.
bool lies_inside(const fs::path& partial, const fs::path& incomplete_dir) {
  std::error_code error;
  fs::path folder = incomplete_dir;
  for (const auto& part : partial.lexically_relative(incomplete_dir).parent_path()) {
    folder /= part;
    if (!fs::is_directory(fs::symlink_status(folder, error))) return false;
  }
  return true;
}

void remove_partial_file(const fs::path& partial, const fs::path& incomplete_dir) {
  std::error_code error;
  if (!lies_inside(partial, incomplete_dir)) return;
  if (!fs::is_regular_file(fs::symlink_status(partial, error))) return;
  fs::remove(partial, error);
  // The daemon's folders for it, while they are empty; fs::remove leaves a folder that is not.
  for (fs::path folder = partial.parent_path(); folder != incomplete_dir && !folder.empty();
       folder = folder.parent_path()) {
    if (!fs::remove(folder, error)) break;
  }
}

}  // namespace

Result<fs::path> record_transfer(const fs::path& records_dir, const PeerFile& file) {
  if (auto made = make_directories(records_dir); !made) return std::move(made).take_error();
  json::JsonWriter body;
  body.begin_object().key("filename").string(file.filename).key("username").string(file.username);
  const fs::path record = records_dir / record_name(file);
  if (auto written = replace_file_atomically(record, body.end_object().take().take()); !written) {
    return std::move(written).take_error();
  }
  return record;
}

void forget_transfer(const fs::path& record) {
  std::error_code ignored;
  fs::remove(record, ignored);
}

std::optional<fs::path> incomplete_file(const fs::path& incomplete_dir, std::string_view username,
                                        std::string_view remote_file_name) {
  if (!is_usable_part(username)) return std::nullopt;
  fs::path path = incomplete_dir / platform::path_from_utf8(std::string(username));
  for (const auto part : remote_parts(remote_file_name)) {
    if (!is_usable_part(part)) return std::nullopt;
    path /= platform::path_from_utf8(std::string(part));
  }
  return path;
}

void remove_left_partial_files(const fs::path& records_dir, const fs::path& incomplete_dir) {
  std::error_code error;
  std::vector<fs::path> records;
  for (fs::directory_iterator entry(records_dir, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().extension() == kRecordExtension) records.push_back(entry->path());
  }
  for (const auto& record : records) {
    if (auto partial = partial_file_of(record, incomplete_dir)) {
      remove_partial_file(*partial, incomplete_dir);
    }
    forget_transfer(record);
  }
}

}  // namespace tavix::slskd
