// General.con.tmp while a run writes it and puts it in place: no other run may empty or take it
// until it has its new name; once its run has closed it, or ended, it is a leftover to reuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files.h"
#include "resolved_path.h"
#include "temp_dir.h"

namespace {

TEST(HeldCopy, IsRefusedToOtherRunsUntilItIsInPlace) {
  temp_dir dir;
  const std::string general = dir.write("General.con", "old\r\n");
  const std::string temporary = dir.write("General.con.tmp", "left over\r\n");
  std::FILE* copy = create_file_for_writing(resolved(temporary));
  ASSERT_NE(copy, nullptr) << "a leftover of a run that has ended is reused";
  ASSERT_EQ(std::fwrite("new\r\n", 1, 5, copy), 5u);
  ASSERT_TRUE(flush_file_to_disk(copy));

  EXPECT_EQ(create_file_for_writing(resolved(temporary)), nullptr)
      << "another run, while it is written";
  ASSERT_TRUE(replace_file(resolved(temporary), resolved(general)))
      << "renamed while it is still open";
  EXPECT_FALSE(path_exists(resolved(temporary)));
  std::FILE* next = create_file_for_writing(resolved(temporary));
  EXPECT_NE(next, nullptr) << "once it is in place, a new copy is another file";
  EXPECT_EQ(std::fclose(copy), 0);
  EXPECT_EQ(dir.read("General.con"), "new\r\n");
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(path_exists(resolved(temporary)));

  // Deleted while open, so that no other run can take it in between; then closed.
  EXPECT_TRUE(remove_file(resolved(temporary)));
  EXPECT_EQ(std::fclose(next), 0);
  EXPECT_FALSE(path_exists(resolved(temporary)));
  EXPECT_EQ(dir.read("General.con"), "new\r\n");
}

TEST(HeldCopy, ClosedCopyIsEmptiedAndReused) {
  temp_dir dir;
  const std::string temporary = dir.path + "General.con.tmp";
  std::FILE* first = create_file_for_writing(resolved(temporary));
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(std::fwrite("half a copy", 1, 11, first), 11u);
  ASSERT_EQ(std::fclose(first), 0);
  std::FILE* second = create_file_for_writing(resolved(temporary));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::fclose(second), 0);
  EXPECT_EQ(dir.read("General.con.tmp"), "");
}

}  // namespace
