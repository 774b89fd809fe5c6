#pragma once

#include <optional>
#include <string_view>

namespace tavix {

// Where a command's body runs.
enum class CommandRuns {
  kInline,  // one at a time, in call order, on the command thread
  kTask,    // as a task of the async runtime, concurrently with everything else
};

// Where the named command runs, or none for a name that is not one of the page's 25 commands.
// Names match exactly, byte for byte.
std::optional<CommandRuns> command_runs(std::string_view name);

}  // namespace tavix
