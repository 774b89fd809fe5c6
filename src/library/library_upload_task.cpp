#include "library/library_upload_task.h"

#include <iostream>
#include <string>

namespace tavix::library {

asio::awaitable<void> library_upload_task(LibraryUpload upload, std::ostream& diagnostics) {
  Status uploaded = co_await upload();
  if (uploaded) co_return;
  // Built whole and written at once, so lines of two uploads never mix.
  const std::string line =
      "Falha ao enviar a biblioteca para o backend (melhor esforço, sync não afetado): " +
      uploaded.error() + "\n";
  diagnostics << line << std::flush;
}

asio::awaitable<void> library_upload_task(LibraryUpload upload) {
  co_await library_upload_task(std::move(upload), std::cerr);
}

}  // namespace tavix::library
