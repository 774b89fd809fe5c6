/*
 * Reorders the entries of an order file so that sub-crates follow their parent crate. Each entry
 * is split at "%%" and added to a tree, and a depth-first walk then collects the names with
 * siblings sorted. An entry listed twice ends at the same node, so it comes out once.
 */
#include "serato/crate_order.h"

#include <algorithm>
#include <utility>

#include "lib/unicode_text.h"
#include "serato/text_order.h"

namespace tavix::serato {

namespace {

constexpr std::string_view kSegmentSeparator = "%%";

// The result holds at least one segment: "A%%B" gives "A" and "B", and an empty entry gives one
// empty segment. The views point into the entry's text, which must outlive them.
std::vector<std::string_view> split_segments(std::string_view entry) {
  std::vector<std::string_view> segments;
  while (true) {
    const std::size_t separator = entry.find(kSegmentSeparator);
    if (separator == std::string_view::npos) {
      segments.push_back(entry);
      return segments;
    }
    segments.push_back(entry.substr(0, separator));
    entry.remove_prefix(separator + kSegmentSeparator.size());
  }
}

void add_entry(CrateOrderTree& tree, const std::string& entry) {
  std::size_t node = 0;
  for (const std::string_view segment : split_segments(entry)) {
    auto& children = tree.nodes[node].children;
    auto found = children.find(std::string(segment));
    if (found == children.end()) {
      const std::size_t child = tree.nodes.size();
      // Index first: emplace_back may move the node that `children` belongs to.
      tree.nodes[node].children.emplace(std::string(segment), child);
      tree.nodes.emplace_back();
      node = child;
    } else {
      node = found->second;
    }
  }
  // Only the last node gets a name. If "A%%B" is listed without "A", the node for "A" stays
  // nameless and the walk passes through it without output.
  tree.nodes[node].name = entry;
}

// The node's children, in the order the walk visits them.
std::vector<std::size_t> sorted_children(const CrateOrderNode& node) {
  struct Keyed {
    std::string lowered;
    // Points at the key inside the node's map, which does not change while the children are
    // sorted.
    const std::string* segment;
    std::size_t child;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(node.children.size());
  for (const auto& [segment, child] : node.children) {
    keyed.push_back({lower_case(segment), &segment, child});
  }
  // Gives the order of compare_crate_names, but lowers each segment once instead of at every
  // comparison: "b", "a", "A" become "A", "a", "b".
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.lowered != b.lowered) return byte_order_less(a.lowered, b.lowered);
    return byte_order_less(*a.segment, *b.segment);
  });
  std::vector<std::size_t> children;
  children.reserve(keyed.size());
  for (const Keyed& item : keyed) children.push_back(item.child);
  return children;
}

}  // namespace

bool compare_crate_names(std::string_view a, std::string_view b) {
  const std::string lower_a = lower_case(a);
  const std::string lower_b = lower_case(b);
  if (lower_a != lower_b) return byte_order_less(lower_a, lower_b);
  return byte_order_less(a, b);
}

void walk_crate_tree(const CrateOrderTree& tree, std::size_t node, std::vector<std::string>& out) {
  // Pre-order, depth first, with an explicit stack of nodes still to visit.
  std::vector<std::size_t> pending{node};
  while (!pending.empty()) {
    const CrateOrderNode& current = tree.nodes[pending.back()];
    pending.pop_back();
    if (current.name) out.push_back(*current.name);
    const std::vector<std::size_t> children = sorted_children(current);
    // Pushed in reverse so that the first child is on top of the stack; its whole subtree is then
    // visited before the second child.
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

NeworderPref build_crate_order(const NeworderPref& pref) {
  CrateOrderTree tree;
  for (const std::string& entry : pref.entries) add_entry(tree, entry);
  NeworderPref ordered{pref.header, {}, pref.footer};
  ordered.entries.reserve(pref.entries.size());
  walk_crate_tree(tree, 0, ordered.entries);
  return ordered;
}

}  // namespace tavix::serato
