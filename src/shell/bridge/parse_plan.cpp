#include "shell/bridge/parse_plan.h"

#include <cstring>
#include <vector>

#include "lib/json/json_writer.h"

namespace tavix::shell {

namespace {

enum StepKind { kOpenObject = 0, kOpenArray = 1, kClose = 2, kRun = 3 };

struct Step {
  StepKind kind;
  std::size_t start = 0;
  std::size_t end = 0;
};

constexpr std::size_t kNone = std::string_view::npos;
// Our replies are shallow; anything deeper is parsed whole.
constexpr std::size_t kMostDepth = 256;

// One open object or array.
struct Frame {
  bool is_object = false;
  std::size_t start = 0;
  // Where its current member begins: just after its bracket or its last comma.
  std::size_t member_start = 0;
  // The first member that no step holds yet; kNone just after a member planned on its own.
  std::size_t run_start = 0;
  bool expects_key = false;
  // The key of its current member (objects only): the quoted text.
  std::size_t key_start = kNone;
  std::size_t key_end = kNone;
  // Its own key in its parent object.
  std::size_t own_key_start = kNone;
  std::size_t own_key_end = kNone;
  // Only a container larger than a piece gathers any.
  std::vector<Step> steps;
};

// The closing quote of the string that opens at `quote`, or kNone.
std::size_t string_end(std::string_view text, std::size_t quote) {
  std::size_t from = quote + 1;
  while (from < text.size()) {
    const void* found = std::memchr(text.data() + from, '"', text.size() - from);
    if (found == nullptr) return kNone;
    const std::size_t at = static_cast<const char*>(found) - text.data();
    std::size_t backslashes = 0;
    while (at - backslashes > quote + 1 && text[at - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return at;
    from = at + 1;
  }
  return kNone;
}

bool is_blank(std::string_view text, std::size_t start, std::size_t end) {
  return text.substr(start, end - start).find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The steps of a closed container larger than a piece.
std::vector<Step> container_steps(Frame& frame, std::string_view text, std::size_t close) {
  std::vector<Step> steps;
  steps.reserve(frame.steps.size() + 3);
  steps.push_back(
      {frame.is_object ? kOpenObject : kOpenArray, frame.own_key_start, frame.own_key_end});
  for (const Step& step : frame.steps) steps.push_back(step);
  if (frame.run_start != kNone && !is_blank(text, frame.run_start, close)) {
    steps.push_back({kRun, frame.run_start, close});
  }
  steps.push_back({kClose});
  return steps;
}

std::string plan_text(const std::vector<Step>& steps, std::size_t offset) {
  json::JsonWriter out;
  out.begin_array();
  for (const Step& step : steps) {
    out.begin_array().number(static_cast<int>(step.kind));
    const bool has_range = step.kind != kClose && step.start != kNone;
    if (has_range)
      out.number(std::uint64_t{step.start + offset}).number(std::uint64_t{step.end + offset});
    out.end_array();
  }
  return std::move(out.end_array().take()).take();
}

}  // namespace

std::string parse_plan(std::string_view value, std::size_t offset, std::size_t piece_bytes) {
  std::vector<Frame> open;
  std::vector<Step> planned;
  bool root_closed = false;
  for (std::size_t at = 0; at < value.size(); ++at) {
    const char c = value[at];
    if (root_closed || (open.empty() && c != '{' && c != '[')) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      return {};
    }
    switch (c) {
      case '"': {
        const std::size_t end = string_end(value, at);
        if (end == kNone) return {};
        Frame& frame = open.back();
        if (frame.is_object && frame.expects_key) {
          frame.key_start = at;
          frame.key_end = end + 1;
          frame.expects_key = false;
        }
        at = end;
        break;
      }
      case '{':
      case '[': {
        if (open.size() == kMostDepth) return {};
        Frame frame;
        frame.is_object = c == '{';
        frame.start = at;
        frame.member_start = frame.run_start = at + 1;
        frame.expects_key = frame.is_object;
        if (!open.empty() && open.back().is_object) {
          if (open.back().key_start == kNone) return {};
          frame.own_key_start = open.back().key_start;
          frame.own_key_end = open.back().key_end;
        }
        open.push_back(std::move(frame));
        break;
      }
      case ',': {
        Frame& frame = open.back();
        if (frame.run_start == kNone) {
          frame.run_start = at + 1;
        } else if (at - frame.run_start >= piece_bytes) {
          frame.steps.push_back({kRun, frame.run_start, at});
          frame.run_start = at + 1;
        }
        frame.member_start = at + 1;
        frame.expects_key = frame.is_object;
        frame.key_start = frame.key_end = kNone;
        break;
      }
      case '}':
      case ']': {
        if ((c == '}') != open.back().is_object) return {};
        Frame frame = std::move(open.back());
        open.pop_back();
        // A small container is parsed whole, inside a range of its parent.
        if (at + 1 - frame.start <= piece_bytes) {
          if (open.empty()) return {};
          break;
        }
        std::vector<Step> steps = container_steps(frame, value, at);
        if (open.empty()) {
          planned = std::move(steps);
          root_closed = true;
          break;
        }
        Frame& parent = open.back();
        if (parent.run_start != kNone && parent.member_start > parent.run_start) {
          // The members before this one, up to the comma ahead of it.
          parent.steps.push_back({kRun, parent.run_start, parent.member_start - 1});
        }
        parent.run_start = kNone;
        parent.steps.insert(parent.steps.end(), steps.begin(), steps.end());
        break;
      }
      default:
        break;
    }
  }
  if (!root_closed) return {};
  return plan_text(planned, offset);
}

}  // namespace tavix::shell
