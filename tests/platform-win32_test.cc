// The Windows platform layer, in-process: the documents folder from the registry of the current
// user, files shared with other programs that hold them open, as the game does, files in folders
// whose names the ANSI code page cannot spell or that run past MAX_PATH, and the texts that show
// such names.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console.h"
#include "failing_calls.h"
#include "file_state-win32.h"
#include "files.h"
#include "game_location.h"
#include "printable.h"
#include "profile_paths.h"
#include "replacement.h"
#include "system_calls.h"
#include "temp_dir.h"

namespace {

const char* const shell_folders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Ends in a space because each test appends the reason in brackets, such as "(no such key).\n",
// and compares the whole output.
const std::string not_found_text =
    "Error! Documents folder not found: no REG_SZ value \"Personal\" under "
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
    "Folders] ";

// The bytes of a UTF-16 text, as the registry stores it.
std::string stored(std::wstring_view text) {
  // The registry counts bytes, not characters: the 7 code units of C:\Docs become 14 bytes here. A
  // final zero is included only if the view holds it.
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// Runs each test against a "Personal" value of its own and puts the user's value back after it.
class DocumentsFolder : public testing::Test {
 protected:
  // Opens the key, creating it if need be, and leaves it open in `key_` for the test. The user's
  // value is remembered before a test can overwrite it.
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, shell_folders, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                              nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    // Asked without a buffer, the call gives only the size in bytes, and the second call then
    // fetches the data. If the value is absent, `saved_` stays empty.
    if (RegQueryValueExW(key_, L"Personal", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      std::string data(size, '\0');
      RegQueryValueExW(key_, L"Personal", nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &size);
      saved_type_ = type;
      saved_ = data.substr(0, size);
    }
  }
  void TearDown() override {
    // A null `key_` means that the test deleted the key, so it has to exist again before the
    // user's value can be put back.
    if (key_ == nullptr) {
      RegCreateKeyExA(HKEY_CURRENT_USER, shell_folders, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                      nullptr, &key_, nullptr);
    }
    // A value that was there returns with its old type and bytes; one that was not is deleted, so
    // that no test value outlives the test.
    if (saved_) {
      set(saved_type_, *saved_);
    } else {
      RegDeleteValueA(key_, "Personal");
    }
    RegCloseKey(key_);
  }

  // Stores `data` as it stands, as the bytes of the value.
  void set(DWORD type, const std::string& data) {
    // The size is just that of `data`, with no zero added, which lets the cases store text without
    // a final zero, or half a code unit.
    ASSERT_EQ(RegSetValueExW(key_, L"Personal", 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }

  // The profiles root found, or "" with what was printed in `out`.
  std::string root(std::string* out) {
    std::string found;
    testing::internal::CaptureStdout();
    // Clearing on failure keeps a partly built path from passing for a result. A success is never
    // "" in these tests, since even an empty value gives \Battlefield 2\Profiles\.
    if (locate_profiles_root(game_location{}, &found) != status_ok) found.clear();
    *out = testing::internal::GetCapturedStdout();
    return found;
  }

  // Null before SetUp has opened it, and again once a test has closed it and deleted the key.
  HKEY key_ = nullptr;
  DWORD saved_type_ = REG_SZ;
  // Optional, so that a value with no data, which must be restored, differs from no value, which
  // must be deleted.
  std::optional<std::string> saved_;
};

TEST_F(DocumentsFolder, IsTheRegSzTextUpToItsFirstZeroInUtf8) {
  using namespace std::string_view_literals;
  const struct {
    const char* what;
    std::string data;  // as stored, zero code units and all
    const char* root;  // in UTF-8
  } cases[] = {
      {"as Windows stores it", stored(L"C:\\Users\\user\\Documents\0"sv),
       "C:\\Users\\user\\Documents\\Battlefield 2\\Profiles\\"},
      {"a final backslash is kept", stored(L"D:\\Docs\\\0"sv),
       "D:\\Docs\\\\Battlefield 2\\Profiles\\"},
      {"no final zero", stored(L"C:\\Docs"sv), "C:\\Docs\\Battlefield 2\\Profiles\\"},
      {"text after a zero", stored(L"C:\\Docs\0C:\\Other\0"sv),
       "C:\\Docs\\Battlefield 2\\Profiles\\"},
      {"an odd last byte, half a code unit", stored(L"C:\\Docs"sv) + "D",
       "C:\\Docs\\Battlefield 2\\Profiles\\"},
      {"empty", stored(L"\0"sv), "\\Battlefield 2\\Profiles\\"},
      {"no data at all", "", "\\Battlefield 2\\Profiles\\"},
      {"references are not expanded", stored(L"%USERPROFILE%\\Documents\0"sv),
       "%USERPROFILE%\\Documents\\Battlefield 2\\Profiles\\"},
      // Letters that no single ANSI code page holds together.
      {"a Cyrillic user name",
       stored(L"C:\\users\\\u0410\u043d\u0434\u0440\u0435\u0439\\Documents\0"sv),
       "C:\\users\\\xd0\x90\xd0\xbd\xd0\xb4\xd1\x80\xd0\xb5\xd0\xb9\\Documents\\Battlefield "
       "2\\Profiles\\"},
      {"German and CJK letters, one outside the BMP",
       stored(L"C:\\J\u00fcrgen Gro\u00df\\\u738b\u5c0f\u660e\U0001F600\0"sv),
       "C:\\J\xc3\xbcrgen "
       "Gro\xc3\x9f\\\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e\xf0\x9f\x98\x80\\Battlefield "
       "2\\Profiles\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set(REG_SZ, c.data);
    std::string out;
    EXPECT_EQ(root(&out), c.root);
    EXPECT_EQ(out, "");
  }
}

TEST_F(DocumentsFolder, ThatNoUtf8CanSpellIsAFailedRead) {
  // A lone surrogate: the registry takes any code units, UTF-8 has no form for this one.
  set(REG_SZ, stored(L"C:\\\xd800\\Documents"));
  std::string out;
  EXPECT_EQ(root(&out), "");
  // Searching backwards from position 0 can match only at the start, so this compares just the
  // beginning of the message; the reason in the brackets is left open.
  EXPECT_EQ(
      out.rfind("Error! READING the registry value \"Personal\" under "
                "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
                "Folders] FAILED (",
                0),
      0u)
      << out;
}

// The type alone decides: even a REG_EXPAND_SZ that holds a usable path is refused. The lengths 9
// and 4 are given by hand because the data has zeros in it: C:\Docs is 7 code units, and the two
// zeros that end a REG_MULTI_SZ make 9.
TEST_F(DocumentsFolder, OfAnyOtherTypeIsMissingAndSaysSo) {
  const struct {
    DWORD type;
    std::string data;
  } cases[] = {
      {REG_EXPAND_SZ, stored(L"%USERPROFILE%\\Documents")},
      {REG_MULTI_SZ, stored(std::wstring_view(L"C:\\Docs\0\0", 9))},
      {REG_BINARY, "C:\\Docs"},
      {REG_DWORD, std::string("\1\0\0\0", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    set(c.type, c.data);
    std::string out;
    EXPECT_EQ(root(&out), "");
    EXPECT_EQ(out, not_found_text + "(the value is not a REG_SZ).\n");
  }
}

TEST_F(DocumentsFolder, MissingValueOrKeyIsReported) {
  RegDeleteValueA(key_, "Personal");
  std::string out;
  EXPECT_EQ(root(&out), "");
  EXPECT_EQ(out, not_found_text + "(no such value).\n");

  // Wine keeps nothing else under this key that a test could lose.
  RegCloseKey(key_);
  // Tells TearDown to create the key anew; the old handle is closed and must not be used again.
  key_ = nullptr;
  ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, shell_folders), ERROR_SUCCESS);
  EXPECT_EQ(root(&out), "");
  EXPECT_EQ(out, not_found_text + "(no such key).\n");
}

// A second handle on a file, as another program (the game) would hold it.
struct holder {
  holder(const std::string& path, DWORD sharing, DWORD access = GENERIC_READ | GENERIC_WRITE)
      : handle(CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~holder() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  holder(const holder&) = delete;
  holder& operator=(const holder&) = delete;
  HANDLE handle;
};

// Reads from the current position to the end and leaves the stream there.
std::string read_stream(std::FILE* file) {
  std::string content;
  char block[256];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) content.append(block, got);
  return content;
}

// Opened for update while another program reads it, the file can still be written by others: the
// stream only reads.
TEST(SharedFiles, OpenForUpdateWhileAnotherProgramReadsThemAndOthersMayWriteThemThen) {
  temp_dir dir;
  const std::string path = dir.write("General.con", "a\r\nb\r\n");
  holder reader(path, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ);
  ASSERT_NE(reader.handle, INVALID_HANDLE_VALUE);

  std::FILE* file = open_file_for_update(path);
  ASSERT_NE(file, nullptr) << "errno " << errno;
  EXPECT_EQ(read_stream(file), "a\r\nb\r\n");
  file_state state;
  EXPECT_TRUE(read_file_state(file, &state));
  EXPECT_EQ(state.size, 6u);
  {
    holder game(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(game.handle, INVALID_HANDLE_VALUE) << "the open stream kept another program out";
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(game.handle, "A", 1, &written, nullptr));
  }
  std::fclose(file);
  EXPECT_EQ(dir.read("General.con"), "A\r\nb\r\n");
}

// A file that another program holds so that nobody may write it, or holds open for writing, is
// not opened: it cannot be written (EACCES), or another program is writing it (EBUSY).
TEST(SharedFiles, AreNotOpenedWhenTheyCannotBeWrittenOrAnotherProgramWritesThem) {
  temp_dir dir;
  const std::string locked = dir.write("locked/General.con", "a\r\n");
  const struct {
    const char* what;
    DWORD access;
    DWORD sharing;
    int error;
  } holds[] = {
      {"read, letting others read, not write", GENERIC_READ, FILE_SHARE_READ, EACCES},
      {"written, letting others read", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, EBUSY},
      {"written, letting others read and write", GENERIC_READ | GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, EBUSY},
  };
  for (const auto& hold : holds) {
    SCOPED_TRACE(hold.what);
    holder game(locked, hold.sharing, hold.access);
    ASSERT_NE(game.handle, INVALID_HANDLE_VALUE);
    errno = 0;
    EXPECT_EQ(open_file_for_update(locked), nullptr);
    EXPECT_EQ(errno, hold.error);
  }
  // A read-only file is refused the same way on Windows; Wine, run as root here, lets root write
  // it, so only the holds above are tested.
  EXPECT_EQ(open_file_for_update(dir.path + "missing/General.con"), nullptr);
  EXPECT_EQ(open_file_for_update(dir.path + "locked"), nullptr) << "a folder is no file";
}

TEST(SharedFiles, ReplacementFailsWholeWhileTheOldFileIsHeldWithoutDeleteSharing) {
  temp_dir dir;
  const std::string general = dir.write("General.con", "old\r\n");
  const std::string temporary = dir.write("General.con.tmp", "new\r\n");
  {
    holder game(general, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(game.handle, INVALID_HANDLE_VALUE);
    errno = 0;
    bool replaced = true;
    const std::vector<std::string> calls =
        calls_of([&] { replaced = replace_file(temporary, general); });
    EXPECT_FALSE(replaced);
    EXPECT_EQ(errno, EACCES);
    // The pauses between the tries pass the hook, which may cut them short: 1 + 2 + ... + 512 ms.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Sleep"), 10);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "MoveFileExW"), 11);
    EXPECT_EQ(dir.read("General.con"), "old\r\n");
    EXPECT_EQ(dir.read("General.con.tmp"), "new\r\n");
  }
  EXPECT_TRUE(replace_file(temporary, general));
  EXPECT_EQ(dir.read("General.con"), "new\r\n");
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

// A scanner or a cloud client that holds General.con for a moment: the rename waits it out.
TEST(SharedFiles, ReplacementWaitsOutAHoldThatEndsMeanwhile) {
  temp_dir dir;
  const std::string general = dir.write("General.con", "old\r\n");
  const std::string temporary = dir.write("General.con.tmp", "new\r\n");
  // Held by pointer so that the other thread can end the hold by destroying it. It is checked
  // before that thread starts, because an assertion that returned with the thread unjoined would
  // end the whole program.
  auto scanner = std::make_unique<holder>(general, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(scanner->handle, INVALID_HANDLE_VALUE);
  // Well within the second that the rename keeps trying for.
  std::thread release([&scanner] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    scanner.reset();
  });
  const bool replaced = replace_file(temporary, general);
  release.join();
  EXPECT_TRUE(replaced) << "errno " << errno;
  EXPECT_EQ(dir.read("General.con"), "new\r\n");
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

// The game opening General.con at the flush of its folder, which comes after the rename.
struct game_at_folder_flush {
  std::string general_con;
  bool renamed = false;
  bool flushed = false;
  DWORD refusal = ERROR_SUCCESS;  // what the game's open met
};
game_at_folder_flush at_folder_flush;
bool open_as_game_at_folder_flush(const char* name) {
  const std::string call = name;
  if (call == "MoveFileExW") at_folder_flush.renamed = true;
  if (call == "FlushFileBuffers" && at_folder_flush.renamed && !at_folder_flush.flushed) {
    at_folder_flush.flushed = true;
    const holder game(at_folder_flush.general_con, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (game.handle == INVALID_HANDLE_VALUE) at_folder_flush.refusal = GetLastError();
  }
  return false;
}

// The copy's handle shares nothing: it is closed once the copy is in place, before the folder's
// flush, which may take a while, so that the game can open the new General.con meanwhile.
TEST(SharedFiles, NewGeneralConIsOpenToTheGameWhileItsFolderIsFlushed) {
  temp_dir dir;
  const std::string general = dir.write("General.con", "old\r\n");
  replacement r;
  ASSERT_EQ(begin_replacement(&r, general), replacement_status::done);
  ASSERT_EQ(std::fwrite("new\r\n", 1, 5, r.copy), 5u);
  at_folder_flush = {.general_con = general};
  set_system_call_hook(open_as_game_at_folder_flush);
  const replacement_status status = commit_replacement(&r);
  set_system_call_hook(nullptr);
  EXPECT_EQ(status, replacement_status::done);
  ASSERT_TRUE(at_folder_flush.flushed) << "the folder was never flushed after the rename";
  EXPECT_EQ(at_folder_flush.refusal, DWORD{ERROR_SUCCESS})
      << "the game could not open the new General.con";
  EXPECT_EQ(dir.read("General.con"), "new\r\n");
}

TEST(SharedFiles, NewFileIsWrittenAndFlushedToTheDisk) {
  temp_dir dir;
  const std::string path = dir.path + "General.con.tmp";
  // Longer than the new content, 23 bytes against 5, so any part of it that was not emptied would
  // show in the comparison below.
  dir.write("General.con.tmp", "left over from before\r\n");
  std::FILE* file = create_file_for_writing(path);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fwrite("new\r\n", 1, 5, file), 5u);
  EXPECT_TRUE(flush_file_to_disk(file));
  EXPECT_EQ(std::fclose(file), 0);
  EXPECT_EQ(dir.read("General.con.tmp"), "new\r\n");
  EXPECT_TRUE(remove_file(path));
  EXPECT_FALSE(remove_file(path));
  EXPECT_EQ(errno, ENOENT);
}

// Both names lead to one file, so emptying the temporary file would empty General.con with it. The
// call has to refuse before it truncates anything.
TEST(SharedFiles, LeftoverTemporaryFileThatIsASecondNameIsRefusedNotEmptied) {
  temp_dir dir;
  const std::string general = dir.write("General.con", "settings\r\n");
  const std::string temporary = dir.path + "General.con.tmp";
  ASSERT_TRUE(CreateHardLinkA(temporary.c_str(), general.c_str(), nullptr));
  errno = 0;
  EXPECT_EQ(create_file_for_writing(temporary), nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(dir.read("General.con"), "settings\r\n");
  EXPECT_TRUE(std::filesystem::exists(temporary)) << "what is not ours stays";
}

TEST(SharedFiles, PipeInPlaceOfAFileIsRefusedWithoutWaiting) {
  // The process id keeps the pipe names of test runs at the same time apart.
  const std::string name = "\\\\.\\pipe\\quorvane-test-" + std::to_string(GetCurrentProcessId());
  const HANDLE pipe =
      CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  errno = 0;
  EXPECT_EQ(open_file_for_reading(name), nullptr);
  EXPECT_EQ(errno, EINVAL);
  CloseHandle(pipe);
}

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
  std::FILE* file = open_file_for_update(path);
  ASSERT_NE(file, nullptr) << "errno " << errno;
  ASSERT_TRUE(read_file_state(file, &state));
  // The game's save of the same length, an hour later.
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(times, "A\r\nB\r\n", 6, &written, nullptr));
  ASSERT_EQ(written, 6u);
  const FILETIME save = moved(info.ftLastWriteTime, 3600);
  ASSERT_TRUE(SetFileTime(times, nullptr, nullptr, &save));
  CloseHandle(times);
  EXPECT_EQ(check_file_unchanged(path, state), file_check::changed);
  std::fclose(file);
}

// A write to a pipe whose reader has gone is a broken pipe, as on every system: the C library
// says EINVAL and keeps the system's own code. Windows gives ERROR_NO_DATA (232), and so does
// Wine for a pipe of its own as made here; Wine gives ERROR_PIPE_NOT_CONNECTED (233) for a pipe of
// the Linux side.
TEST(WriteError, OfAPipeWhoseReaderHasGoneIsABrokenPipe) {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
  CloseHandle(reader);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writer), _O_BINARY);
  ASSERT_GE(fd, 0);
  std::FILE* pipe = _fdopen(fd, "wb");
  ASSERT_NE(pipe, nullptr);
  std::setvbuf(pipe, nullptr, _IONBF, 0);
  errno = 0;
  EXPECT_EQ(std::fwrite("x", 1, 1, pipe), 0u);
  EXPECT_EQ(write_error(), EPIPE) << "errno " << errno << ", system code " << _doserrno;
  std::fclose(pipe);

  const struct {
    unsigned long code;
    int error;  // what write_error gives with errno EINVAL
  } cases[] = {
      {ERROR_NO_DATA, EPIPE},
      {ERROR_PIPE_NOT_CONNECTED, EPIPE},
      {ERROR_BROKEN_PIPE, EPIPE},
      {ERROR_INVALID_PARAMETER, EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    _doserrno = c.code;
    errno = EINVAL;
    EXPECT_EQ(write_error(), c.error);
  }
  _doserrno = ERROR_NO_DATA;
  errno = ENOSPC;
  EXPECT_EQ(write_error(), ENOSPC) << "a full disk is no broken pipe";
}

// The name as the system itself takes it without any tidying: UTF-16, backslashes, and the
// \\?\ form that no longer stops at MAX_PATH. `path` is absolute and already whole.
std::wstring verbatim(const std::string& path) {
  // One code unit for each byte is always enough: UTF-8 spends one to three bytes on a character
  // of one unit and four on a pair. The Cyrillic letter D0 90, for example, takes two bytes and
  // one unit, so the text is cut to its real length afterwards.
  std::wstring wide(path.size(), L'\0');
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                          wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(length));
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return L"\\\\?\\" + wide;
}

// Gives "(missing)" for any failed open, not only for an absent file. It shares reading alone, so
// a stream that still has the file open for writing makes it fail too; callers close theirs first.
// At most 4096 bytes are read.
std::string read_verbatim(const std::string& path) {
  const HANDLE file = CreateFileW(verbatim(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(missing)";
  std::string content(4096, '\0');
  DWORD got = 0;
  ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &got, nullptr);
  CloseHandle(file);
  content.resize(got);
  return content;
}

TEST(FarFolders, HoldFilesUnderTheirRealNamesWhateverTheAnsiCodePageAndLength) {
  temp_dir dir;
  const std::string segment(60, 'x');
  const std::string deep = "long\\" + segment + "1\\" + segment + "2\\" + segment + "3\\" +
                           segment + "4\\" + segment + "5\\";
  const struct {
    const char* what;
    std::string folder;  // as the folder is made, below the temporary folder
    std::string named;   // as the tool is given it
  } cases[] = {
      {"a Cyrillic name", "\xd0\x90\xd0\xbd\xd0\xb4\xd1\x80\xd0\xb5\xd0\xb9\\",
       "\xd0\x90\xd0\xbd\xd0\xb4\xd1\x80\xd0\xb5\xd0\xb9\\"},
      {"German letters", "J\xc3\xbcrgen Gro\xc3\x9f\\", "J\xc3\xbcrgen Gro\xc3\x9f\\"},
      {"CJK letters", "\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e\\",
       "\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e\\"},
      {"a path past MAX_PATH", deep, deep},
      // Read as Windows reads a short path: the doubled backslash is one, / is a separator, and
      // "." is this folder.
      {"a long path with a doubled backslash, a slash and a dot", deep,
       "long\\\\" + segment + "1/" + segment + "2\\.\\" + segment + "3\\" + segment + "4\\" +
           segment + "5\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string made = dir.path;
    for (std::size_t end = c.folder.find('\\'); end != std::string::npos;
         end = c.folder.find('\\', end + 1)) {
      made = dir.path + c.folder.substr(0, end);
      CreateDirectoryW(verbatim(made).c_str(), nullptr);
    }
    const std::string folder = dir.path + c.folder;
    const std::string general = dir.path + c.named + "General.con";
    const std::string temporary = general + ".tmp";
    if (c.folder == deep) {
      ASSERT_GT(general.size(), MAX_PATH);
    }

    std::FILE* copy = create_file_for_writing(temporary);
    ASSERT_NE(copy, nullptr) << "errno " << errno;
    EXPECT_EQ(std::fwrite("new\r\n", 1, 5, copy), 5u);
    EXPECT_TRUE(flush_file_to_disk(copy));
    EXPECT_NE(GetFileAttributesW(verbatim(folder + "General.con.tmp").c_str()),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(replace_file(temporary, general));
    EXPECT_EQ(std::fclose(copy), 0);
    EXPECT_FALSE(path_exists(temporary));
    EXPECT_TRUE(path_exists(general));
    EXPECT_EQ(read_verbatim(folder + "General.con"), "new\r\n");

    std::FILE* file = open_file_for_update(general);
    ASSERT_NE(file, nullptr) << "errno " << errno;
    EXPECT_EQ(read_stream(file), "new\r\n");
    std::fclose(file);
    {
      // The stream of an update only reads; the game writes the file as it always does.
      const HANDLE game =
          CreateFileW(verbatim(folder + "General.con").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(game, INVALID_HANDLE_VALUE);
      DWORD written = 0;
      EXPECT_TRUE(WriteFile(game, "N", 1, &written, nullptr));
      CloseHandle(game);
    }
    file = open_file_for_reading(general);
    ASSERT_NE(file, nullptr) << "errno " << errno;
    EXPECT_EQ(read_stream(file), "New\r\n");
    std::fclose(file);
    EXPECT_TRUE(remove_file(general));
    EXPECT_EQ(read_verbatim(folder + "General.con"), "(missing)");
  }
}

// The names fail in different ways: FF occurs nowhere in UTF-8, E9 starts a sequence that the dot
// breaks off, and ED A0 80 would encode the surrogate D800. The folder must be empty at the end,
// which also rules out a file made under a replacement name.
TEST(FarFolders, PathThatIsNoUtf8NamesNoFileAndMakesNone) {
  temp_dir dir;
  for (const std::string name : {"\xff.con", "caf\xe9.con", "\xed\xa0\x80.con"}) {
    SCOPED_TRACE(testing::PrintToString(name));
    errno = 0;
    EXPECT_EQ(open_file_for_reading(dir.path + name), nullptr);
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(create_file_for_writing(dir.path + name), nullptr);
    EXPECT_FALSE(path_exists(dir.path + name));
    EXPECT_FALSE(remove_file(dir.path + name));
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// The same text as `names_utf16` below; a change to one needs the same change in the other.
const std::string names_utf8 =
    "C:\\users\\\xd0\x90\xd0\xbd\xd0\xb4\xd1\x80\xd0\xb5\xd0\xb9 J\xc3\xbcrgen Gro\xc3\x9f "
    "\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e";
const std::wstring names_utf16 =
    L"C:\\users\\\u0410\u043d\u0434\u0440\u0435\u0439 J\u00fcrgen Gro\u00df \u738b\u5c0f\u660e";

// ESC and DEL each become one question mark, while the harmless "[2J" after ESC stays. The text
// printed before and after shows that the order with printf is kept.
TEST(PrintText, ReachesAFileOrAPipeAsItsUtf8BytesWithControlBytesShownAsQuestionMarks) {
  testing::internal::CaptureStdout();
  std::printf("before ");
  print_printable(names_utf8 + "\x1b[2J\x7f");
  std::printf(" after");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "before " + names_utf8 + "?[2J? after");
}

// Run on a console by QuorvaneExe.PrintsPathsAndNamesOnAConsoleAsTheirCharacters.
TEST(PrintText, ShowsTheRealCharactersOnAConsoleWhateverItsCodePage) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO before;
  // This call fails for a file or a pipe, which is how the test knows that it has no console.
  if (!GetConsoleScreenBufferInfo(output, &before)) {
    GTEST_SKIP() << "standard output is no console here";
  }
  // With a UTF-8 code page, plain bytes would show correctly too, and the test would prove
  // nothing.
  EXPECT_NE(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8)) << "a code page that lacks them";
  // On a line of its own, which is then read back from the console's screen.
  std::printf("\n");
  print_printable(names_utf8);
  CONSOLE_SCREEN_BUFFER_INFO after;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(output, &after));
  // One row of the screen, the one where the cursor stands after printing, so the text must fit in
  // a single row. The console fills the rest of it with spaces, which are cut off before the
  // comparison.
  std::vector<wchar_t> shown(after.dwSize.X);
  DWORD got = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(output, shown.data(), static_cast<DWORD>(shown.size()),
                                          {0, after.dwCursorPosition.Y}, &got));
  while (got > 0 && shown[got - 1] == L' ') --got;
  EXPECT_EQ(std::wstring(shown.data(), got), names_utf16);
  std::printf("\n");
}

}  // namespace
