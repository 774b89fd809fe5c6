#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace tavix::testing {

// A fresh folder at the root of the drive at a letter ("M:"), removed with its content at the
// end. The Wine test run maps M: and S: through its prefix's dosdevices (wine-run.sh); where no
// drive has the letter, and on Linux, whose paths have no letters, `skip_reason` says why.
class LetteredDriveFolder {
 public:
  explicit LetteredDriveFolder(const std::string& letter) {
#ifdef _WIN32
    const std::filesystem::path root(letter + "\\");
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) {
      skip_reason_ = "no drive at the letter " + letter;
      return;
    }
    std::random_device random;
    for (;;) {
      path_ = root / ("tavix-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(path_, error)) break;
      if (error) {
        skip_reason_ = "the drive " + letter + " takes no folder: " + error.message();
        path_.clear();
        return;
      }
    }
#else
    skip_reason_ = "Linux paths have no drive letters (" + letter + ")";
#endif
  }
  ~LetteredDriveFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  LetteredDriveFolder(const LetteredDriveFolder&) = delete;
  LetteredDriveFolder& operator=(const LetteredDriveFolder&) = delete;

  bool ready() const { return !path_.empty(); }
  const std::string& skip_reason() const { return skip_reason_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string skip_reason_;
};

}  // namespace tavix::testing
