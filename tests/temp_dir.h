// The one temporary folder of the tests, removed with everything in it at the end, small file
// helpers, and a scoped change of an environment variable.
#ifndef QUORVANE_TESTS_TEMP_DIR_H_
#define QUORVANE_TESTS_TEMP_DIR_H_

#include <stdlib.h>  // setenv, unsetenv; _putenv_s on Windows

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

/// A new folder in the system's temporary folder, named `kind` and a random number, that only its
/// owner may enter (as mkdtemp makes one); at the end it is removed with everything below it, also
/// folders that a test closed to its owner.
struct temp_dir {
  std::string path;  // ends with '/'

  explicit temp_dir(const char* kind = "quorvane-unit-") {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path dir = base / (kind + std::to_string(random()));
      if (fs::create_directory(dir)) {
        fs::permissions(dir, fs::perms::owner_all);
        path = dir.generic_string() + "/";
        return;
      }
    }
    throw std::runtime_error("no temporary folder could be made");
  }
  ~temp_dir() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(path, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(path, ignored);
  }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  std::string write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(path + name).parent_path());
    std::ofstream out(path + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path + name;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
};

// Sets or unsets an environment variable for one test and puts it back afterwards.
class scoped_env {
 public:
  scoped_env(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;
  ~scoped_env() { set(old_ ? old_->c_str() : nullptr); }

 private:
  void set(const char* value) const {
#ifdef _WIN32
    _putenv_s(name_, value != nullptr ? value : "");  // an empty value removes the variable
#else
    if (value != nullptr) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
#endif
  }

  const char* name_;
  std::optional<std::string> old_;
};

#endif  // QUORVANE_TESTS_TEMP_DIR_H_
