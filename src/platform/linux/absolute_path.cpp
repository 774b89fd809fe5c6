/*
 * Answers path questions for Linux, where a path has no drive letter to report.
 */
#include "platform/absolute_path.h"

namespace tavix::platform {

bool is_absolute_path(const std::filesystem::path& path) { return path.is_absolute(); }

std::optional<std::string> drive_letter_of(const std::filesystem::path&) { return std::nullopt; }

}  // namespace tavix::platform
