#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavix::platform {

// This user's one running copy of the program for one data folder. While it lives, a later
// claim for the same folder gets none and calls this one's `on_knock`; it ends with the process
// however the process ends. One without an owner guards nothing: the system could not give the
// claim (or another user holds its name), and the program runs all the same.
class InstanceClaim {
 public:
  struct Owner;
  InstanceClaim();
  explicit InstanceClaim(std::unique_ptr<Owner> owner);
  InstanceClaim(InstanceClaim&&) noexcept;
  InstanceClaim& operator=(InstanceClaim&&) noexcept;
  ~InstanceClaim();

 private:
  std::unique_ptr<Owner> owner_;
};

// Claims the one instance for `data_folder` (its UTF-8 path), or hands over to the copy that
// holds it: then it knocks on that copy's door and gives none. `on_knock` runs on a thread of
// the claim's own, once for each later start.
std::optional<InstanceClaim> claim_single_instance(std::string_view data_folder,
                                                   std::function<void()> on_knock);

// The name both backends give the claim: the same folder always gives the same name.
std::string instance_name(std::string_view data_folder);

}  // namespace tavix::platform
