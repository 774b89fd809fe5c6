#pragma once

#include <asio/awaitable.hpp>
#include <functional>
#include <iosfwd>

#include "base/result.h"

namespace tavix::library {

// One library upload to the web service, bound to its plan and the account state it uses.
using LibraryUpload = std::function<asio::awaitable<Status>()>;

// The background job after a successful sync: runs the upload once and, when it fails, writes
// the one line "Falha ao enviar a biblioteca para o backend (melhor esforço, sync não afetado): "
// with its error text to `diagnostics`. Nobody awaits it; the sync's result is never touched.
asio::awaitable<void> library_upload_task(LibraryUpload upload, std::ostream& diagnostics);

// The same, writing to the process's standard error (discarded when it has none).
asio::awaitable<void> library_upload_task(LibraryUpload upload);

}  // namespace tavix::library
