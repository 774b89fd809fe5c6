#pragma once

#include <string>
#include <vector>

#include "library/duplicate_records.h"

namespace tavix::library {

// Moves each path to the trash, one at a time and in order, with one result per path. Only
// a path with an audio file's name that leads to a regular file is moved; anything else fails
// in its own result. A link is moved itself, never the file it names. On a drive without a
// trash nothing moves, and the result says so in Portuguese.
std::vector<DeleteTrackResult> delete_tracks_to_trash(const std::vector<std::string>& paths);

}  // namespace tavix::library
