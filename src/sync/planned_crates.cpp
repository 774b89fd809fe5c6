#include "sync/planned_crates.h"

#include <unordered_map>

namespace tavix::sync {

namespace {

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += parts[i];
  }
  return joined;
}

}  // namespace

void subcrate_names(library::FolderNode& node, std::vector<std::string>& prefix,
                    std::vector<PlannedCrate>& out) {
  for (library::FolderNode& child : node.children) {
    prefix.push_back(child.name);
    subcrate_names(child, prefix, out);
    prefix.pop_back();
  }
  if (prefix.empty()) return;
  out.push_back(PlannedCrate{join(prefix, "%%") + ".crate", prefix, std::move(node.tracks)});
}

Status check_unique_crate_names(const std::vector<PlannedCrate>& crates) {
  std::unordered_map<std::string_view, const PlannedCrate*> by_name;
  by_name.reserve(crates.size());
  for (const PlannedCrate& crate : crates) {
    auto [found, inserted] = by_name.emplace(crate.file_name, &crate);
    if (inserted) continue;
    return make_error("The folders '" + join(found->second->source_path, "/") + "' and '" +
                      join(crate.source_path, "/") + "' would both become the crate '" +
                      crate.file_name + "'. Rename one of them and sync again.");
  }
  return {};
}

}  // namespace tavix::sync
