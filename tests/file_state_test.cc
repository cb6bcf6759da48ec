// General.con while a run reads it: the game may write it anew, replace it or delete it, and the
// run must see that before it puts its copy in place.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "files.h"
#include "resolved_path.h"
#include "temp_dir.h"

namespace {

// Opens `path` for update as a cleaning does, with the state it had then.
std::FILE* open_with_state(const std::string& path, file_state* state) {
  std::FILE* file = open_file_to_replace(resolved(path));
  if (file != nullptr && !read_file_state(file, state)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

TEST(FileState, FileLeftAloneIsUnchangedAlsoAfterItWasRead) {
  temp_dir dir;
  const std::string path = dir.write("General.con", "a\r\nb\r\n");
  file_state state;
  std::FILE* file = open_with_state(path, &state);
  ASSERT_NE(file, nullptr) << "errno " << errno;
  char bytes[16];
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 6u);
  EXPECT_EQ(check_file_unchanged(resolved(path), state), file_check::unchanged);
  std::fclose(file);
}

// What another program (the game saving) may do to General.con while a run holds it open, on every
// system; a replacement is the platform tests' business, since Windows lets no rename replace an
// open file.
TEST(FileState, WriteByAnotherProgramIsSeen) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"written anew, longer",
       [](const std::string& path) {
         std::FILE* other = std::fopen(path.c_str(), "ab");
         ASSERT_NE(other, nullptr);
         std::fputs("c\r\n", other);
         std::fclose(other);
       }},
      {"cut shorter",
       [](const std::string& path) {
         std::FILE* other = std::fopen(path.c_str(), "wb");
         ASSERT_NE(other, nullptr);
         std::fclose(other);
       }},
      // A save of the same length: only its time tells it, whatever the clock's granularity.
      {"written anew, the same size, at another time",
       [](const std::string& path) {
         const auto written = std::filesystem::last_write_time(path);
         std::FILE* other = std::fopen(path.c_str(), "r+b");
         ASSERT_NE(other, nullptr);
         std::fputs("A\r\nB\r\n", other);
         std::fclose(other);
         std::filesystem::last_write_time(path, written + std::chrono::hours(1));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    const std::string path = dir.write("General.con", "a\r\nb\r\n");
    file_state state;
    std::FILE* file = open_with_state(path, &state);
    ASSERT_NE(file, nullptr) << "errno " << errno;
    c.change(path);
    EXPECT_EQ(check_file_unchanged(resolved(path), state), file_check::changed);
    std::fclose(file);
  }
}

}  // namespace
