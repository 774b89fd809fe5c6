/*
 * Unpacks an archive by running an external program as a child process and folding its outcome
 * into a Status. The program is looked up, spawned and waited for in that order. The first two
 * steps report the underlying error text, while a failed wait or a bad exit gives one fixed
 * message.
 */
#include "download/slskd/archive_unpack.h"

#include <string>

#include "lib/utf8.h"
#include "platform/child_process.h"
#include "platform/path_text.h"
#include "platform/system_program.h"

namespace tavix::slskd {

namespace {

Error cannot_start(const std::string& why) {
  return make_error("não foi possível extrair o pacote (" + why + ").");
}

}  // namespace

Status unpack_archive(std::string_view unpack_program, const std::filesystem::path& archive,
                      const std::filesystem::path& folder, std::chrono::milliseconds limit) {
  auto program = platform::find_system_program(unpack_program);
  if (!program) return cannot_start(program.error());
  auto tar = platform::ChildProcess::spawn(*program,
                                           {"-xf", to_valid_utf8(platform::path_to_utf8(archive)),
                                            "-C", to_valid_utf8(platform::path_to_utf8(folder))},
                                           {});
  if (!tar) return cannot_start(tar.error());
  auto status = tar->wait_for(limit);
  // The order of the tests matters: each dereference relies on the one before it. Only an exit
  // code of 0 counts as success.
  if (!status || !*status || platform::exit_code_of(**status) != 0) {
    return make_error("não foi possível extrair o pacote.");
  }
  return {};
}

}  // namespace tavix::slskd
