/*
 * Reads the kernel's list of mounts and answers which mount point holds a path. read passes the
 * whole table to parse, which keeps the order of its lines; mount_point_of depends on that order,
 * as it searches from the end. The search compares text alone, so mount_point_holding resolves
 * links before it calls it.
 */
#include "platform/mount_table.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/os_error.h"
#include "platform/path_text.h"

namespace tavix::platform {

namespace {

// The table writes a blank, a tab, a line break and a backslash in a path as \040, \011, \012
// and \134.
std::string decoded_field(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // All three digits must lie inside the field: "\040" alone has size 4, and 0 + 3 < 4 holds. A
    // backslash with less after it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
        text +=
            static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    text += field[i];
  }
  return text;
}

std::vector<std::string_view> blank_separated(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// A line: id, parent id, device, root, mount point, options, optional fields, "-", type, ...
std::optional<std::string> parse_line(std::string_view line) {
  const std::vector<std::string_view> fields = blank_separated(line);
  if (fields.size() < 7 || !fields[4].starts_with('/')) return std::nullopt;
  // The optional fields vary in number and may be absent, so the dash is searched for from index
  // 6, the first place it can stand.
  const auto separator = std::find(fields.begin() + 6, fields.end(), "-");
  if (separator == fields.end() || separator + 1 == fields.end()) return std::nullopt;
  return decoded_field(fields[4]);
}

bool is_at_or_below(std::string_view path, std::string_view folder) {
  // The root already ends in the slash that the last check expects after the folder's name.
  if (folder == "/") return path.starts_with('/');
  if (!path.starts_with(folder)) return false;
  // With the folder /mnt, the path /mnt/data passes but /mnt2 does not, though both start with it.
  return path.size() == folder.size() || path[folder.size()] == '/';
}

}  // namespace

Result<MountTable> MountTable::read() {
  std::ifstream file("/proc/self/mountinfo");
  if (!file) return make_error(os_error_text(errno));
  std::ostringstream text;
  text << file.rdbuf();
  return parse(text.str());
}

MountTable MountTable::parse(std::string_view mountinfo) {
  std::vector<std::string> mount_points;
  std::size_t start = 0;
  while (start < mountinfo.size()) {
    // A last line without a line break gives npos, which min turns into the end of the text.
    const std::size_t end = std::min(mountinfo.find('\n', start), mountinfo.size());
    if (auto mount_point = parse_line(mountinfo.substr(start, end - start))) {
      mount_points.push_back(std::move(*mount_point));
    }
    start = end + 1;
  }
  return MountTable(std::move(mount_points));
}

std::string_view MountTable::mount_point_of(std::string_view real_path) const {
  for (auto mount_point = mount_points_.rbegin(); mount_point != mount_points_.rend();
       ++mount_point) {
    if (is_at_or_below(real_path, *mount_point)) return *mount_point;
  }
  return "/";
}

std::optional<std::string> MountTable::mount_point_holding(
    const std::filesystem::path& path) const {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return std::string(mount_point_of(path_to_utf8(real)));
}

}  // namespace tavix::platform
