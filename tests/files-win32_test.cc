// The Windows file functions, in-process: files shared with other programs that hold them open,
// as the game does, and files in folders whose names the ANSI code page cannot spell or that
// run past MAX_PATH.
#include "files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "replacement.h"
#include "resolved_path.h"
#include "system_calls.h"
#include "temp_dir.h"

namespace {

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

  std::FILE* file = open_file_to_replace(resolved(path));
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

// A file that another program holds so that this process may not write it, or may not even read
// it, is locked (target_locked_error): the run waits for it as for a writer and then says, as the
// first version did, that it could not open it. A read-only file cannot be written (EACCES), also
// where Wine lets root write it, and keeps its attribute and its bytes.
TEST(SharedFiles, AreNotOpenedWhenTheyCannotBeWrittenOrAnotherProgramKeepsThemFromIt) {
  temp_dir dir;
  const std::string locked = dir.write("locked/General.con", "a\r\n");
  const struct {
    const char* what;
    DWORD access;
    DWORD sharing;
  } holds[] = {
      {"read, letting others read, not write", GENERIC_READ, FILE_SHARE_READ},
      {"written, letting others read", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ},
      {"written, letting nobody in", GENERIC_READ | GENERIC_WRITE, 0},
  };
  for (const auto& hold : holds) {
    SCOPED_TRACE(hold.what);
    holder game(locked, hold.sharing, hold.access);
    ASSERT_NE(game.handle, INVALID_HANDLE_VALUE);
    errno = 0;
    EXPECT_EQ(open_file_to_replace(resolved(locked)), nullptr);
    EXPECT_EQ(errno, target_locked_error);
  }

  const std::string read_only = dir.write("read-only/General.con", "a\r\n");
  ASSERT_TRUE(SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  errno = 0;
  EXPECT_EQ(open_file_to_replace(resolved(read_only)), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_NE(GetFileAttributesA(read_only.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(dir.read("read-only/General.con"), "a\r\n");
  ASSERT_TRUE(SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL));

  EXPECT_EQ(open_file_to_replace(resolved(dir.path + "missing/General.con")), nullptr);
  EXPECT_EQ(open_file_to_replace(resolved(dir.path + "locked")), nullptr) << "a folder is no file";
}

// A save that opens General.con as the C library's fopen does (for writing, sharing reading and
// writing) is never refused while a run opens it and looks whether it may write it. Each open of
// the run lasts a moment, so the saves go on until many of them have met many such moments.
TEST(SharedFiles, SaveThatSharesAsFopenDoesIsNeverRefusedByTheOpenForUpdate) {
  temp_dir dir;
  const std::string path = dir.write("General.con", "a\r\n");
  std::atomic<bool> runs_done{false};
  std::atomic<long> saves{0};
  std::atomic<long> refused{0};
  std::thread saver([&] {
    while (!runs_done) {
      const HANDLE save =
          CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (save == INVALID_HANDLE_VALUE) {
        ++refused;
      } else {
        CloseHandle(save);
      }
      ++saves;
    }
  });
  long runs = 0;
  while (runs < 2000 || saves < 20000) {
    std::FILE* file = open_file_to_replace(resolved(path));
    EXPECT_NE(file, nullptr) << "errno " << errno;
    if (file != nullptr) std::fclose(file);
    ++runs;
  }
  runs_done = true;
  saver.join();
  EXPECT_EQ(refused, 0) << "of " << saves << " saves during " << runs << " opens";
}

// The renames that a replacement tries, and the pauses between them, which are cut short.
struct rename_tries {
  int renames = 0;
  int pauses = 0;
};
rename_tries renames_and_pauses;
bool count_renames_and_cut_pauses(const char* name) {
  const std::string call = name;
  if (call == "MoveFileExW") ++renames_and_pauses.renames;
  if (call == "Sleep") ++renames_and_pauses.pauses;
  return call == "Sleep";
}

TEST(SharedFiles, ReplacementFailsWholeWhileTheOldFileIsHeldWithoutDeleteSharing) {
  temp_dir dir;
  const std::string general = dir.write("General.con", "old\r\n");
  const std::string temporary = dir.write("General.con.tmp", "new\r\n");
  {
    holder game(general, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(game.handle, INVALID_HANDLE_VALUE);
    errno = 0;
    renames_and_pauses = {};
    set_system_call_hook(count_renames_and_cut_pauses);
    const bool replaced = replace_file(resolved(temporary), resolved(general));
    set_system_call_hook(nullptr);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(errno, target_held_error) << "a hold that lasts is told as such";
    // Tried every 2 ms for about a second: each pause, cut short here, counts as 2 ms.
    EXPECT_EQ(renames_and_pauses.pauses, static_cast<int>(hold_wait_ms / hold_poll_ms));
    EXPECT_EQ(renames_and_pauses.renames, renames_and_pauses.pauses + 1);
    EXPECT_EQ(dir.read("General.con"), "old\r\n");
    EXPECT_EQ(dir.read("General.con.tmp"), "new\r\n");
  }
  EXPECT_TRUE(replace_file(resolved(temporary), resolved(general)));
  EXPECT_EQ(dir.read("General.con"), "new\r\n");
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

// A scanner or a cloud client that holds General.con for a moment: the rename waits it out.
TEST(SharedFiles, ReplacementWaitsOutAHoldThatEndsMeanwhile) {
  temp_dir dir;
  const std::string general = dir.write("General.con", "old\r\n");
  const std::string temporary = dir.write("General.con.tmp", "new\r\n");
  auto scanner = std::make_unique<holder>(general, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(scanner->handle, INVALID_HANDLE_VALUE);
  // Well within the second that the rename keeps trying for.
  std::thread release([&scanner] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    scanner.reset();
  });
  const bool replaced = replace_file(resolved(temporary), resolved(general));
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
  ASSERT_EQ(begin_replacement(&r, no_place, general), replacement_status::done);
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
  dir.write("General.con.tmp", "left over from before\r\n");
  std::FILE* file = create_file_for_writing(resolved(path));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fwrite("new\r\n", 1, 5, file), 5u);
  EXPECT_TRUE(flush_file_to_disk(file));
  EXPECT_EQ(std::fclose(file), 0);
  EXPECT_EQ(dir.read("General.con.tmp"), "new\r\n");
  EXPECT_TRUE(remove_file(resolved(path)));
  EXPECT_FALSE(remove_file(resolved(path)));
  EXPECT_EQ(errno, ENOENT);
}

// A leftover copy that may hold another file's data: refused with `error`, and the copy, the file
// it leads to and General.con are left as they were.
struct copy_of_another {
  const char* what;
  const char* target;  // the file the copy is another name of, or a link to
  int error;
};

void expect_refused_as_copy(
    const temp_dir& dir, const copy_of_another& c,
    const std::function<bool(const std::string&, const std::string&)>& make) {
  SCOPED_TRACE(c.what);
  const std::string temporary = dir.path + "General.con.tmp";
  const std::string target = dir.path + c.target;
  std::filesystem::remove(temporary);
  dir.write("General.con", "settings\r\n");
  dir.write("notes.txt", "the player's own notes\r\n");
  ASSERT_TRUE(make(temporary, target));
  errno = 0;
  std::FILE* copy = create_file_for_writing(resolved(temporary));
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(errno, c.error);
  if (copy != nullptr) std::fclose(copy);
  EXPECT_EQ(dir.read("General.con"), "settings\r\n");
  EXPECT_EQ(dir.read("notes.txt"), "the player's own notes\r\n");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(temporary)))
      << "what is not ours stays";
}

TEST(SharedFiles, LeftoverTemporaryFileThatIsASecondNameIsRefusedNotEmptied) {
  temp_dir dir;
  for (const copy_of_another& c : {copy_of_another{"of General.con", "General.con", EEXIST},
                                   copy_of_another{"of another file", "notes.txt", EEXIST}}) {
    expect_refused_as_copy(dir, c, [](const std::string& copy, const std::string& target) {
      return CreateHardLinkA(copy.c_str(), target.c_str(), nullptr) != FALSE;
    });
  }
}

// Windows's own links; Wine makes none (CreateSymbolicLinkW succeeds and makes nothing), and the
// Unix links that Wine follows are made from the Linux side in the exe's tests.
TEST(SharedFiles, LeftoverTemporaryFileThatIsASymbolicLinkIsRefusedNotEmptied) {
  temp_dir dir;
  const std::string probe = dir.path + "probe.lnk";
  dir.write("notes.txt", "");
  if (!CreateSymbolicLinkA(probe.c_str(), (dir.path + "notes.txt").c_str(),
                           SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      GetFileAttributesA(probe.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "this system makes no symbolic link here (Wine's CreateSymbolicLinkW makes "
                    "none; nor does Windows without developer mode or an administrator)";
  }
  for (const copy_of_another& c :
       {copy_of_another{"to General.con", "General.con", refused_link_error},
        copy_of_another{"to another file", "notes.txt", refused_link_error},
        copy_of_another{"to nothing", "gone.txt", refused_link_error}}) {
    expect_refused_as_copy(dir, c, [](const std::string& copy, const std::string& target) {
      return CreateSymbolicLinkA(copy.c_str(), target.c_str(),
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != FALSE;
    });
    EXPECT_FALSE(std::filesystem::exists(dir.path + "gone.txt")) << "a link's end was made";
  }
}

// Windows names files in any letter case: a copy left as General.con.TMP (the spelling of the
// classic CREATING text) is the copy General.con.tmp, emptied and reused, and put in place.
TEST(SharedFiles, LeftoverCopySpeltInAnotherLetterCaseIsReused) {
  temp_dir dir;
  const std::string general = dir.write("General.con", "old\r\n");
  dir.write("General.con.TMP", "left over from an earlier run\r\n");
  replacement r;
  ASSERT_EQ(begin_replacement(&r, no_place, general), replacement_status::done)
      << "errno " << r.error;
  ASSERT_EQ(std::fwrite("new\r\n", 1, 5, r.copy), 5u);
  ASSERT_EQ(commit_replacement(&r), replacement_status::done) << "errno " << r.error;
  EXPECT_EQ(dir.read("General.con"), "new\r\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"General.con"});
}

TEST(SharedFiles, PipeInPlaceOfAFileIsRefusedWithoutWaiting) {
  const std::string name = "\\\\.\\pipe\\quorvane-test-" + std::to_string(GetCurrentProcessId());
  const HANDLE pipe =
      CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  errno = 0;
  EXPECT_EQ(open_file_for_reading(resolved(name)), nullptr);
  EXPECT_EQ(errno, EINVAL);
  CloseHandle(pipe);
}

// The name as the system itself takes it without any tidying: UTF-16, backslashes, and the
// \\?\ form that no longer stops at MAX_PATH. `path` is absolute and already whole.
std::wstring verbatim(const std::string& path) {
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

    std::FILE* copy = create_file_for_writing(resolved(temporary));
    ASSERT_NE(copy, nullptr) << "errno " << errno;
    EXPECT_EQ(std::fwrite("new\r\n", 1, 5, copy), 5u);
    EXPECT_TRUE(flush_file_to_disk(copy));
    EXPECT_NE(GetFileAttributesW(verbatim(folder + "General.con.tmp").c_str()),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(replace_file(resolved(temporary), resolved(general)));
    EXPECT_EQ(std::fclose(copy), 0);
    EXPECT_FALSE(path_exists(resolved(temporary)));
    EXPECT_TRUE(path_exists(resolved(general)));
    EXPECT_EQ(read_verbatim(folder + "General.con"), "new\r\n");

    std::FILE* file = open_file_to_replace(resolved(general));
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
    file = open_file_for_reading(resolved(general));
    ASSERT_NE(file, nullptr) << "errno " << errno;
    EXPECT_EQ(read_stream(file), "New\r\n");
    std::fclose(file);
    EXPECT_TRUE(remove_file(resolved(general)));
    EXPECT_EQ(read_verbatim(folder + "General.con"), "(missing)");
  }
}

TEST(FarFolders, PathThatIsNoUtf8NamesNoFileAndMakesNone) {
  temp_dir dir;
  for (const std::string name : {"\xff.con", "caf\xe9.con", "\xed\xa0\x80.con"}) {
    SCOPED_TRACE(testing::PrintToString(name));
    system_path file;
    errno = 0;
    EXPECT_FALSE(system_path_of(no_place, dir.path + name, &file));
    EXPECT_EQ(errno, EILSEQ);
    // What is left names the path for a text, and nothing that a file call takes.
    EXPECT_EQ(file.name, dir.path + name);
    EXPECT_TRUE(file.native.empty());
    EXPECT_EQ(open_file_for_reading(file), nullptr);
    EXPECT_FALSE(path_exists(file));
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

}  // namespace
