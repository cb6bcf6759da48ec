// The replacement of General.con failed at every step: each system call of a cleaning in turn, at
// each of its occurrences, and each allocation, on every platform. Whatever fails, the run
// prints one "Error! " text and leaves General.con as it was, or succeeds with the cleaned text
// in place; it never reports a success that did not happen, nor leaves a copy it does not name.
#include "replacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "failing_allocations.h"
#include "failing_calls.h"
#include "general_con.h"
#include "put_back.h"
#include "resolved_path.h"
#include "status.h"
#include "system_calls.h"
#include "temp_dir.h"
#include "tool_texts.h"
#ifndef _WIN32
#include "wine_prefix_sample.h"
#endif

namespace {

const std::string general_con_text =
    "GeneralSettings.setSortOrder 0\r\n"
    "GeneralSettings.addServerHistory \"135.125.56.26\" 29940 \"=DOG= No Explosives\" 1025\r\n"
    "GeneralSettings.setMaxBots 16\r\n";
const std::string cleaned_text =
    "GeneralSettings.setSortOrder 0\r\nGeneralSettings.setMaxBots 16\r\n";
const std::string removed_text =
    "GeneralSettings.addServerHistory \"135.125.56.26\" 29940 \"=DOG= No Explosives\" 1025\r\n";
// Lines that an earlier cleaning kept.
const std::string kept_earlier =
    "GeneralSettings.addFavouriteServer \"10.0.0.1\" 29900 \"A\" 0\r\n";

struct cleaning {
  int status = 0;
  std::string out;
  std::string general_con;  // what it holds afterwards
  bool copy_left = false;
  std::string copy;
  std::optional<std::string> kept_before;  // the removed lines kept before the run, if any
  std::optional<std::string> kept;         // and after it
};

// Where the cleaning finds General.con: `on_disk` is its folder in `dir` ("" for `dir` itself),
// `game` the path of that folder that the cleaning is given ("" for the one of `dir`), found where
// `drives` leads.
struct profile_folder {
  std::string on_disk;
  std::string game;
  game_drives drives;
};

// Cleans a fresh General.con in `dir`, with allocations counted (and one of them failing) when
// `counted`; the harness's own allocations, before and after, never count.
cleaning clean(const temp_dir& dir, bool counted = false, const profile_folder& folder = {},
               const std::optional<std::string>& kept_before = std::nullopt) {
  const std::string general_con = folder.on_disk + "General.con";
  const std::string kept_lines = folder.on_disk + "RemovedServers.txt";
  const std::string game_folder = folder.game.empty() ? dir.path + folder.on_disk : folder.game;
  std::filesystem::remove(dir.path + general_con + ".tmp");
  std::filesystem::remove(dir.path + kept_lines);
  if (kept_before) dir.write(kept_lines, *kept_before);
  dir.write(general_con, general_con_text);
  cleaning result;
  result.kept_before = kept_before;
  testing::internal::CaptureStdout();
  allocations.counting = counted;
  std::string escaped;
  try {
    result.status = clean_general_con(folder.drives, game_folder);
  } catch (const std::exception& error) {
    escaped = error.what();
  }
  allocations.counting = false;
  std::fflush(stdout);
  result.out = testing::internal::GetCapturedStdout();
  if (!escaped.empty()) ADD_FAILURE() << "an exception left the cleaning: " << escaped;
  result.general_con = dir.read(general_con);
  result.copy_left = std::filesystem::exists(dir.path + general_con + ".tmp");
  if (result.copy_left) result.copy = dir.read(general_con + ".tmp");
  if (std::filesystem::exists(dir.path + kept_lines)) result.kept = dir.read(kept_lines);
  return result;
}

// Whatever failed, the run is true to its words: a success has the cleaned text in place and no
// copy; a failure one "Error! " text, General.con as it was, and a copy only when it says so,
// the complete one. The removed line is kept after those kept before once General.con is
// cleaned, and a failure leaves what was kept as it was, or (when cutting it off failed too) with
// the line that General.con still holds after it.
void expect_true_to_its_words(const cleaning& c) {
  const std::string before = c.kept_before.value_or("");
  if (c.status == status_ok) {
    EXPECT_EQ(c.out, done_text(1));
    EXPECT_EQ(c.general_con, cleaned_text);
    EXPECT_FALSE(c.copy_left);
    EXPECT_EQ(c.kept, before + removed_text);
    return;
  }
  if (c.kept != c.kept_before && c.kept != before + removed_text) {
    ADD_FAILURE() << "the kept lines after a failure: " << c.kept.value_or("(no file)");
  }
  EXPECT_EQ(c.status, status_failed);
  EXPECT_EQ(c.out.rfind("Error! ", 0), 0u) << c.out;
  EXPECT_EQ(c.out.find("Error! ", 1), std::string::npos) << c.out;
  EXPECT_EQ(c.out.find("Done!"), std::string::npos) << c.out;
  EXPECT_EQ(c.general_con, general_con_text);
  if (c.out.find("the cleaned copy is General.con.tmp") != std::string::npos) {
    EXPECT_TRUE(c.copy_left);
    EXPECT_EQ(c.copy, cleaned_text);
  } else {
    EXPECT_FALSE(c.copy_left) << c.out;
  }
}

// Whether the failure of call `index` of a cleaning's `calls` may go unseen, since nothing is
// lost by it: the first look at General.con for a link (the open that follows tells what the look
// could not), and the opening and syncing of the folder once the rename has happened (on Windows
// CreateFileW and FlushFileBuffers after MoveFileExW).
bool failure_may_go_unseen(const std::vector<std::string>& calls, std::size_t index) {
  const std::string& name = calls[index];
  const auto first = std::find(calls.begin(), calls.end(), name) - calls.begin();
  const auto last = calls.rend() - std::find(calls.rbegin(), calls.rend(), name) - 1;
  const auto rename = std::find_if(calls.begin(), calls.end(),
                                   [](const std::string& call) {
                                     return call == "rename" || call == "MoveFileExW";
                                   }) -
                      calls.begin();
  if (name == "lstat" && static_cast<std::size_t>(first) == index) return true;
  const bool folder_sync =
      name == "open" || name == "fsync" || name == "CreateFileW" || name == "FlushFileBuffers";
  return folder_sync && static_cast<std::size_t>(last) == index &&
         static_cast<std::size_t>(last) > static_cast<std::size_t>(rename);
}

// The folder is synced after the rename, on every platform: the new name reaches the disk too.
TEST(ReplacementCalls, SyncTheFolderAfterTheRename) {
  temp_dir dir;
  cleaning c;
  const std::vector<std::string> calls = calls_of([&] { c = clean(dir); });
  ASSERT_EQ(c.status, status_ok);
  const auto rename = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
    return call == "rename" || call == "MoveFileExW";
  });
  ASSERT_NE(rename, calls.end());
  const std::vector<std::string> after(rename + 1, calls.end());
#ifdef _WIN32
  const std::vector<std::string> folder_sync = {"CreateFileW", "FlushFileBuffers"};
#else
  const std::vector<std::string> folder_sync = {"open", "fsync"};
#endif
  EXPECT_EQ(after, folder_sync);
}

// What another program does at one system call of a replacement under way, which then goes on:
// `act` returns whether that call fails.
struct planned_act {
  const char* call = nullptr;
  std::function<bool()> act;
  bool done = false;
};
planned_act planned;
bool act_as_planned(const char* name) {
  if (planned.done || planned.call == nullptr || std::strcmp(name, planned.call) != 0) return false;
  planned.done = true;  // before the act, whose own calls pass the hook too
  return planned.act();
}

// The calls at which another program acts: the copy's sync, the look at the target's state just
// before the rename, and the copy's deletion.
#ifdef _WIN32
const char* const copy_sync_call = "FlushFileBuffers";
const char* const target_state_call = "GetFileInformationByHandle";
const char* const copy_delete_call = "DeleteFileW";
#else
const char* const copy_sync_call = "fsync";
const char* const target_state_call = "lstat";
const char* const copy_delete_call = "unlink";
#endif

// Each test starts with every record that it reads empty: run alone through a filter, or after
// another in one program, the calls and allocations of an earlier test never count for it.
void forget_earlier_tests() {
  failing_calls::seen.clear();
  failing_calls::name.clear();
  failing_calls::occurrence = 0;
  failing_calls::occurrences_seen = 0;
  planned = {};
  allocations = {};
}

class Replacement : public testing::Test {
 protected:
  void SetUp() override { forget_earlier_tests(); }
  void TearDown() override {
    set_system_call_hook(nullptr);
    planned = {};
    allocations.failing = 0;
  }
  temp_dir dir;
};

TEST_F(Replacement, CleaningSucceedsWhenNothingFails) {
  cleaning c;
  const std::vector<std::string> calls = calls_of([&] { c = clean(dir); });
  EXPECT_EQ(c.status, status_ok);
  expect_true_to_its_words(c);
  EXPECT_FALSE(calls.empty()) << "no system call passed the hook";
}

void fail_each_call_of_a_cleaning(const temp_dir& dir,
                                  const std::optional<std::string>& kept_before) {
  int status = 0;
  const std::vector<std::string> calls =
      calls_of([&] { status = clean(dir, false, {}, kept_before).status; });
  ASSERT_EQ(status, status_ok);
  // The streams' reads and writes too, which a disk fails as it fails any other call.
  for (const char* stream_call : {"fread", "fwrite"}) {
    EXPECT_NE(std::find(calls.begin(), calls.end(), stream_call), calls.end())
        << stream_call << " never passed the hook";
  }
  cleaning c;
  fail_each_call(
      calls, [&] { c = clean(dir, false, {}, kept_before); },
      [&](std::size_t index) {
        expect_true_to_its_words(c);
        if (!failure_may_go_unseen(calls, index)) {
          EXPECT_EQ(c.status, status_failed) << "a failed call was taken for success";
        }
      });
}

// With no lines kept yet, when the cleaning makes their file, and with some kept before.
TEST_F(Replacement, EachSystemCallThatFailsAtAnyOccurrenceIsReportedOrHarmless) {
  for (const std::optional<std::string>& kept_before :
       {std::optional<std::string>(), std::optional<std::string>(kept_earlier)}) {
    SCOPED_TRACE(kept_before ? "lines kept before" : "no lines kept before");
    forget_earlier_tests();
    fail_each_call_of_a_cleaning(dir, kept_before);
  }
}

#ifndef _WIN32
// Through a Wine prefix, with the profile's folder written in another case than on the disk, so
// that the case matching looks at every name and lists the folder it finds by another case: each
// of its calls (lstat, opendir, readdir) fails at each occurrence too. A failed look leaves the
// rest of the path as written, which names either the same file, and then nothing is lost, or
// nothing, which the open then reports; a cleaning that succeeds must have cleaned the one
// General.con. The table above holds every lstat of a cleaning to its stricter rule.
TEST_F(Replacement, EachCallOfTheCaseMatchingThatFailsIsReportedOrHarmless) {
  const profile_folder folder = {.on_disk = "drive_c/Profiles/0001/",
                                 .game = "C:\\profiles\\0001\\",
                                 .drives = prefix_with_drive_c(dir.path)};
  int status = 0;
  const std::vector<std::string> calls =
      calls_of([&] { status = clean(dir, false, folder).status; });
  ASSERT_EQ(status, status_ok);
  for (const char* matching_call : {"opendir", "readdir"}) {
    EXPECT_NE(std::find(calls.begin(), calls.end(), matching_call), calls.end())
        << matching_call << " never passed the hook";
  }
  // The looks of the case matching as well: a path without a drive letter is not matched.
  const std::vector<std::string> unmatched = calls_of([&] { clean(dir); });
  EXPECT_GT(std::count(calls.begin(), calls.end(), "lstat"),
            std::count(unmatched.begin(), unmatched.end(), "lstat"))
      << "the case matching's lstat never passed the hook";
  cleaning c;
  fail_each_call(
      calls, [&] { c = clean(dir, false, folder); },
      [&](std::size_t index) {
        expect_true_to_its_words(c);
        const std::string& name = calls[index];
        const bool of_the_matching = name == "lstat" || name == "opendir" || name == "readdir";
        if (!of_the_matching && !failure_may_go_unseen(calls, index)) {
          EXPECT_EQ(c.status, status_failed) << "a failed call was taken for success";
        }
      });
}
#endif

// A putting back of the kept lines, failed at each call too: a success has every kept line after
// General.con's own and no kept lines left; a failure one "Error! " text, General.con and the kept
// lines as they were.
TEST_F(Replacement, EachSystemCallOfAPuttingBackThatFailsIsReportedOrHarmless) {
  const std::string kept_lines = removed_text + kept_earlier;
  const auto put_back = [&] {
    std::filesystem::remove(dir.path + "General.con.tmp");
    dir.write("General.con", cleaned_text);
    dir.write("RemovedServers.txt", kept_lines);
    testing::internal::CaptureStdout();
    const int status = put_back_servers(no_place, dir.path);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    const bool kept = std::filesystem::exists(dir.path + "RemovedServers.txt");
    if (status == status_ok) {
      EXPECT_EQ(out, put_back_text(2));
      EXPECT_EQ(dir.read("General.con"), cleaned_text + kept_lines);
      EXPECT_FALSE(std::filesystem::exists(dir.path + "General.con.tmp"));
    } else {
      EXPECT_EQ(status, status_failed);
      EXPECT_EQ(out.rfind("Error! ", 0), 0u) << out;
      EXPECT_EQ(out.find("Error! ", 1), std::string::npos) << out;
      EXPECT_EQ(dir.read("General.con"), cleaned_text);
      EXPECT_TRUE(kept);
      if (out.find("the copy with the servers put back is General.con.tmp") == std::string::npos) {
        EXPECT_FALSE(std::filesystem::exists(dir.path + "General.con.tmp")) << out;
      }
    }
    if (kept) {
      EXPECT_EQ(dir.read("RemovedServers.txt"), kept_lines);
    }
    return status;
  };
  int status = status_failed;
  const std::vector<std::string> calls = calls_of([&] { status = put_back(); });
  ASSERT_EQ(status, status_ok);
  EXPECT_FALSE(std::filesystem::exists(dir.path + "RemovedServers.txt"));
  fail_each_call(
      calls, [&] { status = put_back(); },
      [&](std::size_t index) {
        // Once General.con holds them, the kept lines that stay hold no server twice.
        const std::string& name = calls[index];
        const bool after_the_rename =
            std::find_if(calls.begin(), calls.begin() + static_cast<long>(index),
                         [](const std::string& call) {
                           return call == "rename" || call == "MoveFileExW";
                         }) != calls.begin() + static_cast<long>(index);
        if (!after_the_rename && !failure_may_go_unseen(calls, index) && name != "lstat" &&
            name != "GetFileAttributesW") {
          EXPECT_EQ(status, status_failed) << "a failed call was taken for success";
        }
      });
}

TEST_F(Replacement, EachAllocationThatFailsIsReportedOrHarmless) {
  allocations.failing = 0;
  allocations.seen = 0;
  ASSERT_EQ(clean(dir, true).status, status_ok);
  const long made = allocations.seen;
  EXPECT_GT(made, 0);
  for (long failing = 1; failing <= made; ++failing) {
    SCOPED_TRACE("allocation #" + std::to_string(failing));
    allocations.failing = failing;
    allocations.seen = 0;
    expect_true_to_its_words(clean(dir, true));
  }
  allocations.failing = 0;
}

// A save by the game that lands while the copy is synced, or a General.con deleted meanwhile, is
// another program's doing and is left as it is; a look at the target that fails tells nothing of
// the kind.
TEST_F(Replacement, CommitTellsWhatBecameOfTheTargetAfterItWasRead) {
  const std::string saved = general_con_text + "GeneralSettings.setMaxBots 8\r\n";
  const std::string general = dir.path + "General.con";
  const struct {
    const char* what;
    const char* call;
    std::function<bool()> act;
    replacement_status status;
    int error;
    std::optional<std::string> general_con;  // what it holds afterwards; nothing: it is missing
  } cases[] = {
      {"saved by the game while the copy is synced", copy_sync_call,
       [&] {
         dir.write("General.con", saved);
         return false;
       },
       replacement_status::target_changed, 0, saved},
      {"deleted while the copy is synced", copy_sync_call,
       [&] {
         EXPECT_TRUE(std::filesystem::remove(general));
         return false;
       },
       replacement_status::target_changed, 0, std::nullopt},
      {"its state cannot be told", target_state_call, [] { return true; },
       replacement_status::read_failed, EIO, general_con_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.path + "General.con.tmp");
    dir.write("General.con", general_con_text);
    replacement r;
    ASSERT_EQ(begin_replacement(&r, no_place, general), replacement_status::done);
    ASSERT_EQ(std::fwrite(cleaned_text.data(), 1, cleaned_text.size(), r.copy),
              cleaned_text.size());
    planned = {c.call, c.act};
    set_system_call_hook(act_as_planned);
    const replacement_status status = commit_replacement(&r);
    set_system_call_hook(nullptr);
    EXPECT_TRUE(planned.done) << "the commit never reached " << c.call;
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(r.error, c.error);
    if (c.general_con) {
      EXPECT_EQ(dir.read("General.con"), *c.general_con);
    } else {
      EXPECT_FALSE(std::filesystem::exists(general));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path + "General.con.tmp"));
  }
}

// A rollback deletes its copy while it still holds it: closed first, the copy could be taken by
// another run in between, and deleted under it.
TEST_F(Replacement, RollbackDeletesTheCopyWhileNoOtherRunCanTakeIt) {
  dir.write("General.con", general_con_text);
  replacement r;
  ASSERT_EQ(begin_replacement(&r, no_place, dir.path + "General.con"), replacement_status::done);
  ASSERT_EQ(std::fwrite("Gen", 1, 3, r.copy), 3u);
  bool taken = false;
  planned = {copy_delete_call, [&] {
               std::FILE* other = create_file_for_writing(r.copy_path);
               taken = other != nullptr;
               if (other != nullptr) std::fclose(other);
               return false;
             }};
  set_system_call_hook(act_as_planned);
  rollback_replacement(&r);
  set_system_call_hook(nullptr);
  EXPECT_TRUE(planned.done) << "the copy was never deleted";
  EXPECT_FALSE(taken) << "another run took the copy before it was deleted";
  EXPECT_FALSE(std::filesystem::exists(dir.path + "General.con.tmp"));
  EXPECT_EQ(dir.read("General.con"), general_con_text);
}

}  // namespace
