#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serato/order_pref.h"

namespace tavix::serato {

// One node of the crate-name tree: the full entry when the order file lists this crate, and
// one child per distinct next "%%" segment (by index into the tree's nodes).
struct CrateOrderNode {
  std::optional<std::string> name;
  std::map<std::string, std::size_t> children;
};

// The crate-name tree of one order file; node 0 is the root. Nodes live side by side so that
// a very deep name never needs deep recursion.
struct CrateOrderTree {
  std::vector<CrateOrderNode> nodes{1};
};

// Whether `a` sorts before `b`: by their full Unicode lower-case forms in UTF-8 byte order,
// then by the names themselves.
bool compare_crate_names(std::string_view a, std::string_view b);

// Appends the names of the node's subtree in order: the node's own name first, then each
// child's subtree with the children sorted by compare_crate_names.
void walk_crate_tree(const CrateOrderTree& tree, std::size_t node, std::vector<std::string>& out);

// The same header and footer with every crate directly followed by its sub-crates and
// siblings in case-insensitive order.
NeworderPref build_crate_order(const NeworderPref& pref);

}  // namespace tavix::serato
