// The background upload's one line on standard error.
#include "library/library_upload_task.h"

#include <gtest/gtest.h>

#include <sstream>

#include "account/keyring_session.h"
#include "account/session.h"

namespace tavix::library {
namespace {

using testing::KeyringSessionTest;

class LibraryUploadTaskTest : public KeyringSessionTest {};

TEST_F(LibraryUploadTaskTest, SignedOutTheLineCarriesTheSessionText) {
  std::ostringstream diagnostics;
  // The upload closure below copies this shared pointer into itself, while the service is captured
  // by reference and so has to outlive the run.
  auto account = account_;
  const auto& service = web();
  // Stands in for the sync's upload, which asks for a token first.
  LibraryUpload upload = [account, &service]() -> asio::awaitable<Status> {
    auto token = co_await account::ensure_access_token(service, *account);
    // The token failure is moved out and becomes the upload's own status, so the text after the
    // colon in the expected line is the session error unchanged.
    if (!token) co_return std::move(token).take_error();
    co_return Status{};
  };
  run(library_upload_task(upload, diagnostics));
  EXPECT_EQ(diagnostics.str(),
            "Falha ao enviar a biblioteca para o backend (melhor esforço, sync não afetado): "
            "Sessão não encontrada. Faça login novamente.\n");
}

TEST_F(LibraryUploadTaskTest, ASuccessfulUploadWritesNothing) {
  std::ostringstream diagnostics;
  // An ok status must leave the stream untouched, not even adding a newline.
  run(library_upload_task([]() -> asio::awaitable<Status> { co_return Status{}; }, diagnostics));
  EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(LibraryUploadTaskTest, TheLineGoesToStandardErrorByDefault) {
  ::testing::internal::CaptureStderr();
  // No stream is passed here, which selects the default one. Capturing has to start before this
  // call, or the line would escape to the real standard error.
  run(library_upload_task(
      []() -> asio::awaitable<Status> { co_return make_error("O servidor recusou."); }));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Falha ao enviar a biblioteca para o backend (melhor esforço, sync não afetado): O "
            "servidor recusou.\n");
}

}  // namespace
}  // namespace tavix::library
