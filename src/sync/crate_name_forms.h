#pragma once

#include <filesystem>
#include <vector>

#include "serato/crate_references.h"
#include "sync/planned_crates.h"

namespace tavix::sync {

// Serato shows a name alike however its accents are encoded (a Mac writes "ó" as "o" and a
// combining accent, Windows as one character), so crate names are compared in one normal form.
// A planned crate whose file name is neither in "Subcrates" nor among the managed crates as it
// is, but is there in another encoding, takes the name found there: crate files keep their
// names as they are on disk, and one folder never makes a second crate that looks the same.
// References recorded under another encoding of a planned crate's name move to that name.
void adopt_recorded_name_forms(std::vector<PlannedCrate>& planned,
                               const std::filesystem::path& subcrates,
                               const serato::ManagedCrateMap& managed_crates,
                               serato::CrateReferenceMap& references);

}  // namespace tavix::sync
