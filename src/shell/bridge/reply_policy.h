#pragma once

#include <cstddef>

// How a command's reply travels to the page, for both transports (the window's message handler
// and the loopback server), and every size that decides it. The page bridge script gets its
// figures from here when it is put together (page_bridge_script.cpp).
namespace tavix::shell::reply_policy {

// Below this many bytes a reply is handed over whole and parsed in one go: in the window as the
// message's reply, over loopback as the body read at once.
inline constexpr std::size_t kWholeReplyBytes = 256 * 1024;
// From this many bytes on the page parses a reply along a plan (see parse_plan.h). Below it a
// reply is parsed in one go: that takes the browsers some 30 ms for 3 MB, while every turn a
// planned parse gives the page can cost it a frame.
inline constexpr std::size_t kPlannedReplyBytes = 4 * 1024 * 1024;
// About how much text one of the page's planned parses takes at most.
inline constexpr std::size_t kParsePieceBytes = 64 * 1024;
// A reply text this size or larger, once freed, leaves the allocator holding its pages: they go
// back to the system (reply_buffer.h).
inline constexpr std::size_t kReturnedMemoryBytes = std::size_t{1} << 20;
// The window's fetched reply is deflated into steps of this size.
inline constexpr std::size_t kDeflateStepBytes = 256 * 1024;
// The page feeds a deflated reply to its inflater in pieces of this size: a piece's output
// comes in one read, and the whole body's could hold the page for long.
inline constexpr std::size_t kInflatePieceBytes = 16 * 1024;
// The page's longest run of work on one reply before it gives itself a turn.
inline constexpr int kPageSliceMs = 20;
// The most events the page takes in one task (one script call, one stream message).
inline constexpr std::size_t kEventsPerPageTask = 500;

// The ways a reply goes to the page.
enum class ReplyWay {
  // Handed over and parsed in one go.
  kWhole,
  // In the window fetched by the page, deflated; over loopback taken in as a blob, then decoded
  // and parsed in turns of their own.
  kLarge,
  // As kLarge, then parsed in pieces along a plan, when the value has one.
  kPlanned,
};

constexpr ReplyWay reply_way(std::size_t reply_bytes) {
  if (reply_bytes < kWholeReplyBytes) return ReplyWay::kWhole;
  return reply_bytes < kPlannedReplyBytes ? ReplyWay::kLarge : ReplyWay::kPlanned;
}

}  // namespace tavix::shell::reply_policy
