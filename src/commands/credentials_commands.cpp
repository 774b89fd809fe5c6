/*
 * Replies with the state of the stored credentials, or passes on the error text of a failed read.
 */
#include "commands/credentials_commands.h"

#include "lib/secrets.h"

namespace tavix::commands {

CommandReply get_credentials_status(App&, NoArgs) {
  auto status = read_credentials_status();
  if (!status) return std::move(status).take_error();
  return credentials_status_to_json(*status);
}

}  // namespace tavix::commands
