/*
 * Turns a scanned folder tree into a flat list of crates and checks that the list can be written.
 * subcrate_names builds each file name from the folder names on the way down; the two checks then
 * look for names that collide and for names that cannot serve as a crate file. Both stop at the
 * first problem and report it by folder path, since that is what the user can rename.
 */
#include "sync/planned_crates.h"

#include <unordered_map>
#include <utility>

#include "lib/unicode_text.h"
#include "platform/file_system.h"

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

std::string folder_text(const PlannedCrate& crate) { return join(crate.source_path, "/"); }

}  // namespace

void subcrate_names(library::FolderNode& node, std::vector<std::string>& prefix,
                    std::vector<PlannedCrate>& out) {
  for (library::FolderNode& child : node.children) {
    // One `prefix` is shared by the whole recursion, so each push needs its pop: siblings would
    // otherwise inherit each other's names.
    prefix.push_back(child.name);
    subcrate_names(child, prefix, out);
    prefix.pop_back();
  }
  if (prefix.empty()) return;
  // Folder "Deep" inside "House" has the prefix {"House", "Deep"} and becomes "House%%Deep.crate".
  out.push_back(PlannedCrate{join(prefix, "%%") + ".crate", prefix, std::move(node.tracks)});
}

Status check_unique_crate_names(const std::vector<PlannedCrate>& crates) {
  // Serato shows a name the same however its accents are encoded, so names are compared in
  // one normal form.
  std::unordered_map<std::string, const PlannedCrate*> by_name;
  by_name.reserve(crates.size());
  for (const PlannedCrate& crate : crates) {
    // A taken key leaves the map unchanged, so `found` is the earlier crate with that normal form.
    // The map points into `crates` and copies none of them.
    auto [found, inserted] = by_name.emplace(nfc_text(crate.file_name), &crate);
    if (inserted) continue;
    // Different bytes under one key mean that only the encoding differs, such as "é" as one code
    // point or as "e" with a combining accent. Equal bytes mean that the "%%" join produced the
    // same name twice.
    if (found->second->file_name != crate.file_name) {
      // In byte order, so the text is the same whichever the file system lists first.
      const PlannedCrate* first = found->second;
      const PlannedCrate* second = &crate;
      if (second->file_name < first->file_name) std::swap(first, second);
      return make_error("As pastas '" + folder_text(*first) + "' e '" + folder_text(*second) +
                        "' têm o mesmo nome, com os acentos gravados de dois jeitos diferentes, "
                        "e virariam duas playlists iguais no Serato. Renomeie uma delas ou junte "
                        "as duas e sincronize de novo.");
    }
    return make_error("The folders '" + folder_text(*found->second) + "' and '" +
                      folder_text(crate) + "' would both become the crate '" + crate.file_name +
                      "'. Rename one of them and sync again.");
  }
  return {};
}

Status check_crate_file_names(const std::vector<PlannedCrate>& crates,
                              const std::filesystem::path& folder) {
  for (const PlannedCrate& crate : crates) {
    // Only the folder's own name is examined. subcrate_names gives the folders above their own
    // crates, so the error names the folder that holds "%%" and not one of its subfolders.
    if (!crate.source_path.empty() && crate.source_path.back().find("%%") != std::string::npos) {
      return make_error(folder_with_crate_separator_text(folder_text(crate)));
    }
    // The limit is asked of the target folder. A length of 260 against a limit of 255 asks for 5
    // fewer.
    const platform::NameLength length = platform::name_length_in(folder, crate.file_name);
    if (length.length > length.limit) {
      return make_error("A pasta '" + folder_text(crate) +
                        "' tem um nome longo demais para virar uma playlist do Serato: o nome do "
                        "arquivo da playlist, feito com os nomes desta pasta e das pastas acima "
                        "dela, passaria do limite do sistema de arquivos. Encurte esses nomes em "
                        "pelo menos " +
                        std::to_string(length.length - length.limit) +
                        " letras e sincronize de novo.");
    }
  }
  return {};
}

std::string folder_with_crate_separator_text(const std::string& folder) {
  return "A pasta '" + folder +
         "' tem \"%%\" no nome, que o Serato usa para separar as sub-playlists: no Serato ela "
         "apareceria partida em outras playlists. Tire o \"%%\" do nome da pasta e sincronize "
         "de novo.";
}

}  // namespace tavix::sync
