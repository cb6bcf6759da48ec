// What tells a save of General.con on Windows: the parts of a file's information that a save
// changes, and a save in place that leaves the creation time.
#include "win32_file_state.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "files.h"
#include "resolved_path.h"
#include "temp_dir.h"

namespace {

// What tells a save: each of these, which some save changes, gives another state. Wine reports
// the last write time as the creation time too; on Windows the creation time stays where it was
// through every save in place, so a state that took it would see none of them.
TEST(FileState, OfAFilesInformationChangesWithEachPartThatASaveChanges) {
  BY_HANDLE_FILE_INFORMATION before{};
  before.dwVolumeSerialNumber = 0x1234;
  before.nFileIndexHigh = 1;
  before.nFileIndexLow = 2;
  before.nFileSizeHigh = 0;
  before.nFileSizeLow = 6;
  before.ftCreationTime = {.dwLowDateTime = 0x10000000, .dwHighDateTime = 0x01d00000};
  before.ftLastWriteTime = {.dwLowDateTime = 0x20000000, .dwHighDateTime = 0x01d00001};
  const struct {
    const char* what;
    std::function<void(BY_HANDLE_FILE_INFORMATION*)> change;
  } cases[] = {
      {"another volume", [](BY_HANDLE_FILE_INFORMATION* info) { ++info->dwVolumeSerialNumber; }},
      {"another file, low part", [](BY_HANDLE_FILE_INFORMATION* info) { ++info->nFileIndexLow; }},
      {"another file, high part", [](BY_HANDLE_FILE_INFORMATION* info) { ++info->nFileIndexHigh; }},
      {"another size, low part", [](BY_HANDLE_FILE_INFORMATION* info) { ++info->nFileSizeLow; }},
      {"another size, high part", [](BY_HANDLE_FILE_INFORMATION* info) { ++info->nFileSizeHigh; }},
      {"written again, low part",
       [](BY_HANDLE_FILE_INFORMATION* info) { ++info->ftLastWriteTime.dwLowDateTime; }},
      {"written again, high part",
       [](BY_HANDLE_FILE_INFORMATION* info) { ++info->ftLastWriteTime.dwHighDateTime; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BY_HANDLE_FILE_INFORMATION after = before;
    c.change(&after);
    EXPECT_FALSE(file_state_of(after) == file_state_of(before));
  }
}

// `time` moved by `seconds`, back when they are negative.
FILETIME moved(const FILETIME& time, long long seconds) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  value.QuadPart += static_cast<ULONGLONG>(seconds * 10000000);
  return {.dwLowDateTime = value.LowPart, .dwHighDateTime = value.HighPart};
}

// The same on the disk, where the system keeps a creation time apart from the last write time.
TEST(FileState, SaveInPlaceThatLeavesTheCreationTimeIsSeen) {
  temp_dir dir;
  const std::string path = dir.write("General.con", "a\r\nb\r\n");
  const HANDLE times = CreateFileA(path.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(times, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(times, &info));
  // Made a day before its last write, as a profile is that the game has saved since.
  const FILETIME creation = moved(info.ftLastWriteTime, -24 * 3600);
  ASSERT_TRUE(SetFileTime(times, &creation, nullptr, nullptr));
  ASSERT_TRUE(GetFileInformationByHandle(times, &info));
  if (CompareFileTime(&info.ftCreationTime, &creation) != 0) {
    CloseHandle(times);
    GTEST_SKIP() << "this system keeps no creation time apart from the last write time (Wine "
                    "reports the last write time for both, and drops a creation time set); "
                    "FileState.OfAFilesInformationChangesWithEachPartThatASaveChanges holds what "
                    "this would";
  }
  file_state state;
  std::FILE* file = open_file_to_replace(resolved(path));
  ASSERT_NE(file, nullptr) << "errno " << errno;
  ASSERT_TRUE(read_file_state(file, &state));
  // The game's save of the same length, an hour later.
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(times, "A\r\nB\r\n", 6, &written, nullptr));
  ASSERT_EQ(written, 6u);
  const FILETIME save = moved(info.ftLastWriteTime, 3600);
  ASSERT_TRUE(SetFileTime(times, nullptr, nullptr, &save));
  CloseHandle(times);
  EXPECT_EQ(check_file_unchanged(resolved(path), state), file_check::changed);
  std::fclose(file);
}

}  // namespace
