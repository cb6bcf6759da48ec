// A temporary folder for a test, removed with everything in it at the end, small file helpers,
// and a scoped change of an environment variable, for the in-process tests.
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

struct temp_dir {
  std::string path;  // ends with '/'

  temp_dir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path dir = base / ("quorvane-unit-" + std::to_string(random()));
      if (std::filesystem::create_directory(dir)) {
        path = dir.generic_string() + "/";
        return;
      }
    }
    throw std::runtime_error("no temporary folder could be made");
  }
  ~temp_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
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
