#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace tavix::slskd {

// Unpacks `archive` into `folder` with the system's program `unpack_program` (a path, or a
// bare name found where the system keeps its own programs), run with "-xf", the archive, "-C",
// the folder, for at most `limit`. Errors: "não foi possível extrair o pacote ({the system's
// text})." when it cannot be started, "não foi possível extrair o pacote." when it fails.
Status unpack_archive(std::string_view unpack_program, const std::filesystem::path& archive,
                      const std::filesystem::path& folder, std::chrono::milliseconds limit);

}  // namespace tavix::slskd
