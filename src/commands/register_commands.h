#pragma once

namespace tavix {
class Dispatcher;
}

namespace tavix::commands {

// Registers the body of every command that is built.
void register_commands(Dispatcher& dispatcher);

}  // namespace tavix::commands
