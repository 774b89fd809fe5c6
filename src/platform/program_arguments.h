#pragma once

#include <string>
#include <vector>

namespace tavix::platform {

// The program's command-line arguments as UTF-8, the program's own name first. Linux: `argv`
// as it is. Windows: the wide command line, as `argv` there holds the ANSI code page's version
// of it, which has no place for most of Unicode and is not UTF-8.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace tavix::platform
