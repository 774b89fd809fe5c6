#include "platform/absolute_path.h"

namespace tavix::platform {

bool is_absolute_path(const std::filesystem::path& path) { return path.is_absolute(); }

}  // namespace tavix::platform
