// The folders of a folder, on every platform, whatever the disk fails: each system call of a
// listing, failed at each of its occurrences, fails the listing (errno EIO), but for the look at
// one entry, which leaves out only the name it could not look at. A listing cut short is never
// taken for the whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "failing_calls.h"
#include "files.h"
#include "resolved_path.h"
#include "temp_dir.h"

namespace {

TEST(ListFolders, EachSystemCallThatFailsAtAnyOccurrenceFailsTheListing) {
  temp_dir dir;
  const std::vector<std::string> folders = {"0001", "0002", "0003"};
  for (const std::string& folder : folders) std::filesystem::create_directory(dir.path + folder);
  dir.write("Global.con", "x");
  const system_path folder = resolved(dir.path);
  std::vector<std::string> names;
  bool listed = false;
  const std::vector<std::string> calls = calls_of([&] { listed = list_folders(folder, &names); });
  ASSERT_TRUE(listed);
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names, folders);
  int error = 0;
  fail_each_call(
      calls,
      [&] {
        names.clear();
        errno = 0;
        listed = list_folders(folder, &names);
        error = errno;
      },
      [&](std::size_t index) {
        std::sort(names.begin(), names.end());
        if (calls[index] == "stat") {
          EXPECT_TRUE(listed);
          EXPECT_GE(names.size() + 1, folders.size());
          EXPECT_TRUE(std::includes(folders.begin(), folders.end(), names.begin(), names.end()));
          return;
        }
        EXPECT_FALSE(listed) << "a failed call was taken for success";
        EXPECT_EQ(error, EIO);
      });
}

}  // namespace
