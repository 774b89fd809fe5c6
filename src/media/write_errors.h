#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tavix::media {

// How a write that failed for want of room starts, before the system's own text.
inline constexpr std::string_view kDestinationFullPrefix = "Sem espaço livre no disco de destino: ";
inline constexpr std::string_view kTemporaryFolderFullPrefix =
    "Sem espaço livre na pasta temporária: ";
// The same for a folder on a read-only disk, and for one the user may not write to.
inline constexpr std::string_view kDestinationReadOnlyPrefix =
    "A pasta de destino está num disco somente leitura: ";
inline constexpr std::string_view kDestinationDeniedPrefix =
    "Sem permissão para gravar na pasta de destino: ";
inline constexpr std::string_view kTemporaryFolderReadOnlyPrefix =
    "A pasta temporária está num disco somente leitura: ";
inline constexpr std::string_view kTemporaryFolderDeniedPrefix =
    "Sem permissão para gravar na pasta temporária: ";

// The text of a failed write into the destination folder: the system's, after
// kDestinationFullPrefix when there is no room, kDestinationReadOnlyPrefix on a read-only disk,
// kDestinationDeniedPrefix when the user may not write there.
std::string destination_error_text(int error_number);
std::string destination_error_text(const platform::FileError& error);

// The same for a write into the system's temporary folder, with its own prefixes.
std::string temporary_folder_error_text(int error_number);
std::string temporary_folder_error_text(const platform::FileError& error);

}  // namespace tavix::media
