// What the end-to-end tests of the built tool share: the texts it prints, profile files as the
// game writes them, and the fixtures that run it as a player runs it, with arguments, standard
// input and a Wine prefix of its own in a temporary folder. There is no terminal, so every key
// wait returns at once (the waits themselves are the key-wait suite's business). Every run is
// checked for its standard output byte for byte, an empty standard error, its exit status, and
// the files it leaves behind.
#ifndef QUORVANE_TESTS_QUORVANE_TEST_H_
#define QUORVANE_TESTS_QUORVANE_TEST_H_

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game_saves.h"
#include "global_con_sample.h"
#include "other_user.h"
#include "server_lines_reference.h"
#include "tool_runner.h"
#include "two_runs.h"

namespace quorvane_test {

namespace fs = std::filesystem;
using namespace std::string_literals;
using args = std::vector<std::string>;

// -1, as an 8-bit exit status.
constexpr int failed = 255;

inline const std::string usage = usage_text;
inline const std::string long_help = usage + long_options_text() + posix_places_text();
inline const std::string prompt = prompt_text;
inline const std::string confirmation = confirmation_text;
inline const std::string keeping_confirmation = keep_favourites_confirmation_text;
inline const std::string invalid_profile = invalid_profile_text;
inline const std::string general_con_missing = general_con_missing_text;
inline const std::string global_con_missing = global_con_missing_text;
inline const std::string temporary_not_created = temporary_not_created_text;

// The line after a failure when no launcher's Wine prefix holds the game either.
inline const std::string set_wineprefix =
    "Set WINEPREFIX to the Wine prefix the game runs in (no prefix in the places --help lists "
    "holds the game).\n";

// `folders`, none with a Profile.con, as choices_text names them.
inline std::string bare_choices(const std::vector<std::string>& folders) {
  std::vector<std::string> lines;
  for (const std::string& folder : folders) lines.push_back(folder + "  (no Profile.con)");
  return choices_text(lines);
}

inline std::string done(unsigned long long removed) {
  return done_text(removed);
}

inline std::string write_failure(int error) {
  return "Error! WRITING file \"General.con.tmp\" FAILED ("s + std::strerror(error) +
         ").\nGeneral.con was not changed.\n";
}

// The failure of a cleaning whose removed lines could not be kept.
inline std::string keeping_failure(int error) {
  return "Error! KEEPING the removed servers in \"RemovedServers.txt\" FAILED ("s +
         std::strerror(error) + ").\nGeneral.con was not changed.\n";
}

// `copy` says where the cleaned copy is left, as the text names it: "General.con.tmp", a path in
// quotes, or "" for none.
inline std::string replace_failure(int error, const std::string& copy = "General.con.tmp") {
  return "Error! REPLACING \"General.con\" with \"General.con.tmp\" FAILED ("s +
         std::strerror(error) + ").\nGeneral.con was not changed; " +
         (copy.empty() ? "no cleaned copy was left.\n" : "the cleaned copy is " + copy + ".\n");
}

// The environment that makes the tool's `call` fail (see fail_calls.cc).
inline std::vector<std::string> failing_call(const std::string& call) {
  return {"LD_PRELOAD="s + fail_calls_library, "FAIL_CALL=" + call,
          "ASAN_OPTIONS=verify_asan_link_order=0"};
}

inline std::string documents_not_found(const std::string& registry, const std::string& reason) {
  return "Error! Documents folder not found: no REG_SZ value \"Personal\" under "
         "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
         "Folders] in \"" +
         registry + "\" (" + reason + ").\n";
}

// The lines on standard error for a run that found no profiles folder in the chosen `prefix`,
// where the first folder missing on the way is `missing`, below the prefix; `profiles` is the
// profiles folder below it. With `hint`, the line that tells how to name the prefix follows (a run
// that searched the launchers' places in vain says that on standard output instead).
inline std::string profiles_folder_missing(
    const std::string& prefix, const std::string& missing, bool hint = true,
    const std::string& profiles = "dosdevices/c:/users/bob/Documents/Battlefield 2/Profiles") {
  return "\"" + prefix + "/" + profiles +
         "\": No such file or directory (the first folder missing on the way: \"" + prefix + "/" +
         missing + "\")\n" +
         (hint ? "Set WINEPREFIX to the Wine prefix the game runs in; \"" + prefix +
                     "\" does not hold it.\n"
               : "");
}

inline std::string registry_unreadable(const std::string& registry, int error) {
  return "Error! READING the Wine registry \"" + registry + "\" FAILED (" + std::strerror(error) +
         ").\n";
}

// ---------------------------------------------------------------------------------------------
// Profile files as the game writes them: one command a line, CR LF.

inline std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

inline std::string bare_lf(std::string text) {
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  return text;
}

inline const std::vector<std::string>& settings_head = fixture_general_con().head;
inline const std::vector<std::string>& server_lines = fixture_general_con().servers;
inline const std::vector<std::string>& settings_tail = fixture_general_con().tail;

inline const std::string head = crlf(settings_head);
inline const std::string tail = crlf(settings_tail);

struct general_con_text {
  std::string text;     // as the game left it
  std::string cleaned;  // as the tool must leave it
  unsigned long long removed = 0;
};

// A General.con with one favourite and `history` server-history lines.
inline general_con_text game_general_con(int history = 2) {
  std::vector<std::string> servers = {server_lines[0]};
  for (int i = 0; i < history; ++i) {
    servers.push_back(i < 2 ? server_lines[1 + i]
                            : "GeneralSettings.addServerHistory \"10.0." + std::to_string(i / 250) +
                                  "." + std::to_string(i % 250) + "\" 29900 \"Server " +
                                  std::to_string(i) + "\" " + std::to_string(i % 97));
  }
  general_con_text con;
  con.text = head + crlf(servers) + tail;
  con.cleaned = head + tail;
  con.removed = servers.size();
  return con;
}

// Kept text of exactly `length` bytes (at least 36), so that the next line starts there.
inline std::string kept_text_of_length(std::size_t length) {
  return "GeneralSettings.setServerFilter \"" + std::string(length - 36, 'x') + "\"\r\n";
}

// Makes `folder` with the links 1 -> 2 -> ... -> `links` + 1 in it, and returns the path of the
// last name, where no link is.
inline std::string link_chain(const std::string& folder, int links) {
  make_dirs(folder);
  for (int i = 1; i <= links; ++i) {
    fs::create_symlink(std::to_string(i + 1), folder + "/" + std::to_string(i));
  }
  return folder + "/" + std::to_string(links + 1);
}

// Runs in the child before the tool starts: becomes `uid` without root's groups, or ends the
// child with this status when that is refused.
constexpr int could_not_drop_privileges = 125;

inline std::function<void()> run_as(uid_t uid, gid_t gid) {
  return [uid, gid] {
    if (!become_user(uid, gid)) _exit(could_not_drop_privileges);
  };
}

class QuorvaneTest : public ::testing::Test {
 protected:
  const temp_prefix& wine() const { return *wine_; }
  temp_prefix& wine() { return *wine_; }
  // A new, untouched prefix, for the next row of a table.
  void fresh_prefix() { wine_ = std::make_unique<temp_prefix>(); }

  std::string registry() const { return wine_->prefix() + "/user.reg"; }
  std::string profiles() const { return wine_->profiles(); }
  std::string tmp_of(const std::string& general_con) const { return general_con + ".tmp"; }

  // From here on this test's runs start a copy of the tool that every user may reach, since the
  // build may lie below a folder that is closed to others (root's home, or one that mktemp -d
  // made). Returns why the user `uid` still cannot reach that copy, or one of `places` (this
  // test's profiles, say), for the test to skip with; "" when it can.
  std::string reachable_by(uid_t uid, gid_t gid, const std::vector<std::string>& places = {}) {
    if (!copy_) copy_ = std::make_unique<tool_copy>();
    tool_ = copy_->path();
    std::vector<std::string> needed = places;
    needed.insert(needed.begin(), tool_);
    for (const std::string& place : needed) {
      if (std::string why = closed_to(uid, gid, place); !why.empty()) return why;
    }
    return "";
  }

  // The one step of a run as another user: runs the tool as `run` runs it (one of the run
  // functions below, handed the child's step) as the user `uid` in the group `gid` alone, from a
  // copy of the tool that user may reach (reachable_by). No run, and `*why_not` says why for the
  // test to skip with, when that user cannot reach the copy or one of `places`, or this process
  // cannot become that user.
  template <typename Run>
  std::optional<tool_run> run_as_user(uid_t uid, gid_t gid, const std::vector<std::string>& places,
                                      Run run, std::string* why_not) {
    if (std::string why = reachable_by(uid, gid, places); !why.empty()) {
      *why_not = why;
      return std::nullopt;
    }
    tool_run result = run(run_as(uid, gid));
    if (result.status == could_not_drop_privileges && result.out.empty()) {
      *why_not = "cannot become the user " + std::to_string(uid) + " to run without root's rights";
      return std::nullopt;
    }
    return result;
  }

  // Runs the tool against this test's prefix, `extra_env` after the usual entries.
  tool_run run(const args& arguments, const std::string& input = "",
               const std::vector<std::string>& extra_env = {},
               const std::function<void()>& in_child = nullptr) const {
    tool_run result = run_telling(arguments, input, extra_env, in_child);
    EXPECT_EQ(result.err, "") << "every text belongs on standard output";
    return result;
  }

  // As run, for a run that may say on standard error why the system refused a file; the test
  // checks standard error itself.
  tool_run run_telling(const args& arguments, const std::string& input = "",
                       const std::vector<std::string>& extra_env = {},
                       const std::function<void()>& in_child = nullptr) const {
    std::vector<std::string> env = {"WINEPREFIX=" + wine_->prefix(), "HOME=/nonexistent"};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return start_tool(arguments, input, env, in_child);
  }

  tool_run run_with_env(const args& arguments, const std::string& input,
                        const std::vector<std::string>& env,
                        const std::function<void()>& in_child = nullptr) const {
    tool_run result = start_tool(arguments, input, env, in_child);
    EXPECT_EQ(result.err, "") << "every text belongs on standard output";
    return result;
  }

  // As run_with_env, for a run whose standard error the test checks itself.
  tool_run run_with_env_telling(const args& arguments, const std::string& input,
                                const std::vector<std::string>& env,
                                const std::function<void()>& in_child = nullptr) const {
    return start_tool(arguments, input, env, in_child);
  }

  tree files() const { return snapshot(wine_->root()); }
  // `before`, with the file at `path` holding `content` (as a cleaning leaves it). When that is a
  // General.con that held more lines before, the lines that went are kept after those kept
  // before in RemovedServers.txt beside it (`kept_in`, when given, is that folder instead).
  tree with_file(tree before, const std::string& path, const std::string& content,
                 const std::string& kept_in = "") const {
    const std::string name = path.substr(wine_->root().size() + 1);
    const auto old = before.find(name);
    const bool general_con =
        !kept_in.empty() ||
        (name.size() >= 11 && strcasecmp(name.c_str() + name.size() - 11, "General.con") == 0);
    if (general_con && old != before.end() && old->second.starts_with("file ")) {
      const std::string gone = lines_gone(old->second.substr(5), content);
      if (!gone.empty()) {
        const std::string folder = kept_in.empty() ? fs::path(name).parent_path().string() + "/"
                                                   : kept_in.substr(wine_->root().size() + 1) + "/";
        std::string& kept = before[folder + "RemovedServers.txt"];
        kept = (kept.empty() ? "file " : kept) + gone;
      }
    }
    before[name] = "file " + content;
    return before;
  }
  // The lines of `old` that are not in `cleaned`, which holds the others in their order (a bare
  // LF there with its CR), each with its line end as it stood; a last one without gains CR LF.
  static std::string lines_gone(const std::string& old, const std::string& cleaned) {
    std::string gone;
    std::size_t at = 0;
    for (std::size_t begin = 0; begin < old.size();) {
      const std::size_t lf = old.find('\n', begin);
      const std::size_t end = lf == std::string::npos ? old.size() : lf + 1;
      const std::string line = old.substr(begin, end - begin);
      std::string written = line;
      if (line.ends_with("\n") && !line.ends_with("\r\n")) written.insert(written.size() - 1, "\r");
      if (cleaned.compare(at, written.size(), written) == 0) {
        at += written.size();
      } else {
        gone += line.ends_with("\n") ? line : line + "\r\n";
      }
      begin = end;
    }
    return gone;
  }

  // A run that printed `out` and succeeded, and of the files since `before` changed only `path`,
  // which now holds `content`.
  void expect_cleaned(const tool_run& result, const std::string& out, const tree& before,
                      const std::string& path, const std::string& content,
                      const std::string& kept_in = "") const {
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(files(), with_file(before, path, content, kept_in));
  }

  // A run that printed `out` and failed, and changed no file since `before`.
  // The line on standard error that names the file below the profiles folder, as the system
  // names it (through the prefix's drive link), and the system's reason for refusing it.
  std::string real_reason(const std::string& below_profiles, const std::string& reason) const {
    return "\"" + system_name(below_profiles) + "\": " + reason + "\n";
  }
  // The file below the profiles folder as the system names it.
  std::string system_name(const std::string& below_profiles) const {
    return wine_->prefix() + "/dosdevices/c:/users/bob/Documents/Battlefield 2/Profiles/" +
           below_profiles;
  }

  void expect_refused(const tool_run& result, const std::string& out, const tree& before) const {
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(files(), before);
  }

  // Every folder from the temporary root down opened, and every file made readable, for other
  // users, so that an unprivileged run can reach the profile.
  void open_tree_to_everyone() const {
    fs::permissions(wine_->root(), fs::perms(0755));
    for (auto it = fs::recursive_directory_iterator(wine_->root());
         it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_symlink()) continue;
      fs::permissions(it->path(), fs::perms(it->is_directory() ? 0755 : 0644));
    }
  }

 private:
  tool_run start_tool(const args& arguments, const std::string& input,
                      const std::vector<std::string>& env,
                      const std::function<void()>& in_child) const {
    args argv{tool_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program(argv, input, env, in_child);
  }

  std::unique_ptr<temp_prefix> wine_ = std::make_unique<temp_prefix>();
  std::unique_ptr<tool_copy> copy_;
  std::string tool_ = tool_path;
};

inline std::string using_prefix(const std::string& prefix) {
  return "Using the Wine prefix \"" + prefix +
         "\", which holds Battlefield 2; WINEPREFIX chooses another.\n";
}

// The line that names a prefix with the same profiles as the one named before it.
inline std::string same_profiles(const std::string& prefix) {
  return "  \"" + prefix + "\" (the same profiles as the one above)\n";
}

// The refusal for the prefixes in `groups`, each group leading to one profiles folder.
inline std::string several_prefixes(const std::vector<std::vector<std::string>>& groups) {
  std::string text = "Error! Battlefield 2 is in more than one Wine prefix:\n";
  for (const std::vector<std::string>& group : groups) {
    text += "  \"" + group[0] + "\"\n";
    for (std::size_t i = 1; i < group.size(); ++i) text += same_profiles(group[i]);
  }
  return text + "Set WINEPREFIX to the one the game runs in.\n";
}

// The home: a Steam prefix with profiles of its own, and a Heroic and a Lutris prefix
// whose Documents are links to ~/Documents, as wineboot makes them. Returns the three prefixes.
struct three_launchers {
  std::string steam, heroic, lutris;
};
inline three_launchers three_launcher_prefixes(const std::string& h) {
  return {h + "/.local/share/Steam/steamapps/compatdata/24960/pfx",
          h + "/Games/Heroic/Prefixes/default/Battlefield 2", h + "/Games/battlefield-2"};
}
inline three_launchers lay_out_three_launchers(const std::string& h) {
  const three_launchers prefixes = three_launcher_prefixes(h);
  make_wine_prefix(prefixes.steam);
  make_dirs(h + "/Documents/Battlefield 2/Profiles");
  for (const std::string& prefix : {prefixes.heroic, prefixes.lutris}) {
    make_wine_prefix(prefix, false);
    fs::remove(prefix + "/drive_c/users/bob/Documents");
    fs::create_directory_symlink(h + "/Documents", prefix + "/drive_c/users/bob/Documents");
  }
  return prefixes;
}

// A Wine prefix at `place` below `home`, and in it, `with_game`, profile 0002 as the game wrote
// it. Returns the path of that General.con.
inline std::string add_prefix(const std::string& home, const std::string& place,
                              bool with_game = true) {
  const std::string profiles = make_wine_prefix(home + "/" + place, with_game);
  if (!with_game) return "";
  make_dirs(profiles + "0002");
  write_file(profiles + "0002/General.con", game_general_con().text);
  return profiles + "0002/General.con";
}

class PrefixSearchTest : public QuorvaneTest {
 protected:
  void SetUp() override { make_dirs(home()); }
  std::string home() const { return wine().root() + "/home"; }
  void fresh_home() {
    fs::remove_all(home());
    make_dirs(home());
  }
  tool_run run_at_home(const args& arguments, const std::string& input = "",
                       const std::vector<std::string>& extra_env = {},
                       const std::function<void()>& in_child = nullptr) const {
    tool_run result = run_at_home_telling(arguments, input, extra_env, in_child);
    EXPECT_EQ(result.err, "") << "every text belongs on standard output";
    return result;
  }

  // As run_at_home, for a run whose standard error the test checks itself.
  tool_run run_at_home_telling(const args& arguments, const std::string& input = "",
                               const std::vector<std::string>& extra_env = {},
                               const std::function<void()>& in_child = nullptr) const {
    std::vector<std::string> env = {"HOME=" + home()};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return run_with_env_telling(arguments, input, env, in_child);
  }
};

}  // namespace quorvane_test

#endif  // QUORVANE_TESTS_QUORVANE_TEST_H_
