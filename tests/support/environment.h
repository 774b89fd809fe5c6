#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tavix::testing {

// The variable that names the system's temporary folder: TMPDIR, on Windows TMP (which
// GetTempPathW reads first).
#ifdef _WIN32
inline constexpr const char* kTempFolderVariable = "TMP";
#else
inline constexpr const char* kTempFolderVariable = "TMPDIR";
#endif

// Sets one of our own environment variables, replacing its value (POSIX's setenv; Windows'
// C runtime has _putenv_s).
inline void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

// A path's value is its UTF-8 text on both platforms.
inline void set_env(const char* name, const std::filesystem::path& value) {
  const std::u8string text = value.u8string();
  set_env(name, std::string(text.begin(), text.end()));
}

inline void set_env(const char* name, const char* value) { set_env(name, std::string(value)); }

// Removes one of our own environment variables (an empty value removes it on Windows).
inline void unset_env(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

// Sets (or, with nullopt, removes) one of our variables for the object's life, and puts back
// what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      set_env(name_, *value);
    } else {
      unset_env(name_);
    }
  }
  ~ScopedVariable() {
    if (saved_) {
      set_env(name_, *saved_);
    } else {
      unset_env(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

}  // namespace tavix::testing
