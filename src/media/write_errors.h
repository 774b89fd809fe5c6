#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tavix::media {

// How a write that failed for want of room starts, before the system's own text.
inline constexpr std::string_view kDestinationFullPrefix = "Sem espaço livre no disco de destino: ";
inline constexpr std::string_view kTemporaryFolderFullPrefix =
    "Sem espaço livre na pasta temporária: ";

// The text of a failed write into the destination folder: the system's, after
// kDestinationFullPrefix when there is no room.
std::string destination_error_text(int error_number);
std::string destination_error_text(const platform::FileError& error);

// The same for a write into the system's temporary folder, with kTemporaryFolderFullPrefix.
std::string temporary_folder_error_text(int error_number);
std::string temporary_folder_error_text(const platform::FileError& error);

}  // namespace tavix::media
