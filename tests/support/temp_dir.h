#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/path_text.h"
#include "support/environment.h"

namespace tavix::testing {

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, again until one is free.
    std::random_device random;
    for (;;) {
      path_ = std::filesystem::temp_directory_path() / ("tavix-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(path_)) break;
    }
#else
    std::string pattern =
        platform::path_to_utf8(std::filesystem::temp_directory_path() / "tavix-test-XXXXXX");
    path_ = mkdtemp(pattern.data());
#endif
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The variable that names the user's data folder: XDG_DATA_HOME, on Windows APPDATA.
#ifdef _WIN32
inline constexpr const char* kDataHomeVariable = "APPDATA";
#else
inline constexpr const char* kDataHomeVariable = "XDG_DATA_HOME";
#endif

// Points kDataHomeVariable at a fresh folder for the life of the object.
class ScopedDataHome {
 public:
  ScopedDataHome() {
    if (const char* old = std::getenv(kDataHomeVariable)) saved_ = old;
    tavix::testing::set_env(kDataHomeVariable, dir_.path());
  }
  ~ScopedDataHome() {
    if (saved_.empty()) {
      tavix::testing::unset_env(kDataHomeVariable);
    } else {
      tavix::testing::set_env(kDataHomeVariable, saved_);
    }
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path app_dir() const { return dir_.path() / "com.quorrel.tavix"; }

 private:
  TempDir dir_;
  std::string saved_;
};

}  // namespace tavix::testing
