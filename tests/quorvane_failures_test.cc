// Failures of a cleaning by the built tool: one "Error! " text, General.con as it was, no
// half-written copy.
#include "quorvane_test.h"

namespace quorvane_test {
namespace {

// ---------------------------------------------------------------------------------------------
// Failures of the cleaning: one "Error! " text, General.con as it was, no half-written copy

// `text` with every `from` in it replaced by `to`.
void replace_all(std::string* text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text->find(from, at)) != std::string::npos; at += to.size()) {
    text->replace(at, from.size(), to);
  }
}

// The classic text guesses a missing file. Where the profile folder is missing, the number was
// wrong, and the profiles there are follow it; where the system gave another reason, one line on
// standard error tells it, and the classic text stays as it was.
TEST_F(QuorvaneTest, GeneralConThatCannotBeOpenedIsReported) {
  const std::string choices = choices_text({"0003  (no Profile.con)"});
  const std::string loop = "Too many levels of symbolic links";
  enum question : bool { unasked, asked };
  const struct {
    const char* what;
    std::function<void(const temp_prefix&)> lay_out;
    args arguments;
    question prompt;
    std::string after;   // what follows the classic text on standard output
    std::string reason;  // the system's reason on standard error, "" for none
  } cases[] = {
      {"no profile folder", [](const temp_prefix&) {}, {"2", "-f"}, unasked, choices, ""},
      {"no profile folder, asked first", [](const temp_prefix&) {}, {"2"}, asked, choices, ""},
      {"a profile folder without General.con",
       [](const temp_prefix& p) { make_dirs(p.profiles() + "0002"); },
       {"2", "-f"},
       unasked,
       "",
       ""},
      {"General.con is a folder",
       [](const temp_prefix& p) { make_dirs(p.profiles() + "0002/General.con"); },
       {"2", "-f"},
       unasked,
       "",
       "Is a directory"},
      {"General.con is a FIFO",
       [](const temp_prefix& p) {
         make_dirs(p.profiles() + "0002");
         ASSERT_EQ(mkfifo(p.general_con("0002").c_str(), 0666), 0);
       },
       {"2", "-f"},
       unasked,
       "",
       "not a regular file"},
      // A link to nothing: the file is missing, but not where the player looks for it.
      {"General.con is a dangling link",
       [](const temp_prefix& p) { fs::create_symlink("gone.con", p.general_con("0002")); },
       {"2", "-f"},
       unasked,
       "",
       "a link to \"{profiles}0002/gone.con\", which does not exist"},
      {"General.con is a link to a link to nothing elsewhere",
       [](const temp_prefix& p) {
         fs::create_symlink(p.root() + "/elsewhere/General.con", p.general_con("0002"));
         make_dirs(p.root() + "/elsewhere");
         fs::create_symlink("../gone/General.con", p.root() + "/elsewhere/General.con");
       },
       {"2", "-f"},
       unasked,
       "",
       "a link to \"{root}/elsewhere/../gone/General.con\", which does not exist"},
      {"General.con is a link to itself",
       [](const temp_prefix& p) { fs::create_symlink("General.con", p.general_con("0002")); },
       {"2", "-f"},
       unasked,
       "",
       loop},
      {"General.con is a link in a circle of two",
       [](const temp_prefix& p) {
         fs::create_symlink("other.con", p.general_con("0002"));
         fs::create_symlink("General.con", p.profiles() + "0002/other.con");
       },
       {"2", "-f"},
       unasked,
       "",
       loop},
      {"General.con is the first of 41 links to a file",
       [](const temp_prefix& p) {
         fs::create_symlink("chain/1", p.general_con("0002"));
         write_file(link_chain(p.profiles() + "0002/chain", 40), game_general_con().text);
       },
       {"2", "-f"},
       unasked,
       "",
       loop},
      {"General.con is a link to a name with a backslash",
       [](const temp_prefix& p) {
         fs::create_symlink("odd\\name.con", p.general_con("0002"));
         write_file(p.profiles() + "0002/odd\\name.con", game_general_con().text);
       },
       {"2", "-f"},
       unasked,
       "",
       "Operation not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0003", game_general_con().text);  // another profile stays as it is
    c.lay_out(wine());
    const tree before = files();
    const tool_run result = run_telling(c.arguments);
    expect_refused(result,
                   banner + (c.prompt == asked ? confirmation : "") + general_con_missing + c.after,
                   before);
    std::string reason = c.reason;
    replace_all(&reason, "{profiles}", system_name(""));
    replace_all(&reason, "{root}", wine().root());
    EXPECT_EQ(result.err, reason.empty() ? "" : real_reason("0002/General.con", reason));
  }
}

// A number that names no profile folder: after the classic text, the profiles there are, as the
// list names them, then the wait and the status of every failure. A profiles folder that is
// missing has none to offer, and adds nothing.
TEST_F(QuorvaneTest, WrongNumberShowsTheProfilesThereAre) {
  const auto profile = [this](const std::string& folder, const std::string& player) {
    make_dirs(profiles() + folder);
    if (!player.empty()) {
      write_file(profiles() + folder + "/Profile.con",
                 crlf({"LocalProfile.setName \"" + player + "\"",
                       "LocalProfile.setEMail \"bravo@example.org\""}));
    }
  };
  profile("0001", "Bravo");
  profile("0002", "Char\x1b[2Jlie");
  profile("0004", "");
  write_file(profiles() + "Global.con", crlf({"GlobalSettings.setDefaultUser \"0002\""}));
  const std::string three =
      choices_text({"0001  \"Bravo\"", "0002  \"Char?[2Jlie\"  default", "0004  (no Profile.con)"});
  const tree before = files();
  expect_refused(run({"7", "-f"}), banner + general_con_missing + three, before);
  expect_refused(run({"7"}), banner + confirmation + general_con_missing + three, before);
  expect_refused(run({}, "3\n"), banner + prompt + confirmation + general_con_missing + three,
                 before);

  // Folders that no number chooses are no choices, 0000 too, which only the default flag can
  // name; the list shows them, marked.
  for (const char* folder : {"0000", "0x10", "1000", "abcd"}) profile(folder, "Other");
  write_file(profiles() + "Global.con", crlf({"GlobalSettings.setDefaultUser \"0000\""}));
  const std::string three_but_no_default =
      choices_text({"0001  \"Bravo\"", "0002  \"Char?[2Jlie\"", "0004  (no Profile.con)"});
  expect_refused(run({"7", "-f"}), banner + general_con_missing + three_but_no_default, files());
  const tool_run listed = run({"--list"});
  EXPECT_EQ(listed.out, list_header(wine().prefix()) +
                            "0000  \"Other\"  (no General.con)  default  (not a profile number)\n"
                            "0001  \"Bravo\"  (no General.con)\n"
                            "0002  \"Char?[2Jlie\"  (no General.con)\n"
                            "0004  (no Profile.con)  (no General.con)\n"
                            "0x10  \"Other\"  (no General.con)  (not a profile number)\n"
                            "1000  \"Other\"  (no General.con)  (not a profile number)\n"
                            "abcd  \"Other\"  (no General.con)  (not a profile number)\n");
  EXPECT_EQ(listed.status, 0);
  for (const char* folder : {"0000", "0x10", "1000", "abcd"}) fs::remove_all(profiles() + folder);
  write_file(profiles() + "Global.con", crlf({"GlobalSettings.setDefaultUser \"0002\""}));

  // Many profiles: the first few, and how many more.
  for (int i = 10; i < 20; ++i) profile("00" + std::to_string(i), "");
  std::vector<std::string> first_eight = {"0001  \"Bravo\"", "0002  \"Char?[2Jlie\"  default",
                                          "0004  (no Profile.con)"};
  for (int i = 10; i < 15; ++i)
    first_eight.push_back("00" + std::to_string(i) + "  (no Profile.con)");
  expect_refused(run({"7", "-f"}),
                 banner + general_con_missing + choices_text(first_eight) +
                     "  and 5 more; --list shows them all.\n",
                 files());

  fs::remove_all(wine().prefix() + "/drive_c/users/bob/Documents/Battlefield 2");
  const tool_run no_game = run_telling({"7", "-f"});
  expect_refused(no_game, banner + general_con_missing, files());
  EXPECT_EQ(no_game.err, profiles_folder_missing(
                             wine().prefix(), "dosdevices/c:/users/bob/Documents/Battlefield 2"));
}

TEST_F(QuorvaneTest, TemporaryFileThatCannotBeCreatedLeavesGeneralConAsItWas) {
  const general_con_text con = game_general_con();
  const struct {
    const char* what;
    std::string text;
    std::string left;  // General.con afterwards: every byte as it was
  } cases[] = {
      {"a plain file", con.text, con.text},
      {"a file ending in Ctrl-Z", con.text + "\x1A", con.text + "\x1A"},
      {"a Ctrl-Z inside stays", head + "\x1A" + tail, head + "\x1A" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", c.text);
    make_dirs(tmp_of(path));  // a folder in the temporary file's place
    const tree before = files();
    const tool_run result = run_telling({"2", "-f"});
    EXPECT_EQ(result.out, banner + temporary_not_created);
    EXPECT_EQ(result.err, real_reason("0002/General.con.tmp", "Is a directory"));
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(files(), with_file(before, path, c.left));
  }
}

TEST_F(QuorvaneTest, WriteProtectionIsRespected) {
  // As root every file is writable, so the tool runs as "nobody" here.
  enum verdict : bool { fails, cleans };
  const struct {
    const char* what;
    fs::perms general_con_mode;
    fs::perms folder_mode;  // of the profile folder, where General.con.tmp is made
    std::string out;
    verdict tool;
    const char* refused;  // the file that the system refused, below the profiles folder
  } cases[] = {
      {"General.con and its folder writable", fs::perms(0666), fs::perms(0777),
       done(game_general_con().removed), cleans, nullptr},
      {"General.con write-protected", fs::perms(0444), fs::perms(0777), general_con_missing, fails,
       "0002/General.con"},
      {"General.con only the owner's", fs::perms(0600), fs::perms(0777), general_con_missing, fails,
       "0002/General.con"},
      {"the profile folder write-protected", fs::perms(0666), fs::perms(0755),
       temporary_not_created, fails, "0002/General.con.tmp"},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", con.text);
    open_tree_to_everyone();
    fs::permissions(path, c.general_con_mode);
    fs::permissions(wine().profiles() + "0002", c.folder_mode);
    const tree before = files();
    std::string why_not;
    const std::optional<tool_run> result = run_as_user(
        nobody_uid, nobody_gid, {wine().profiles() + "0002"},
        [&](const auto& as_user) {
          return run_telling({"2", "-f"}, "", {}, as_user);
        },
        &why_not);
    if (!result) GTEST_SKIP() << why_not;
    EXPECT_EQ(result->out, banner + c.out);
    EXPECT_EQ(result->err, c.refused == nullptr ? "" : real_reason(c.refused, "Permission denied"));
    EXPECT_EQ(result->status, c.tool == cleans ? 0 : failed);
    EXPECT_EQ(files(), c.tool == cleans ? with_file(before, path, con.cleaned) : before);
  }
}

// A General.con without any write permission bit was made read-only on purpose (so that the game
// stops rewriting it); it is refused also for root, as Windows refuses a read-only file even to
// an administrator.
TEST_F(QuorvaneTest, GeneralConWithoutWriteBitsIsRefusedAlsoForRoot) {
  const general_con_text con = game_general_con();
  for (const mode_t mode : {0444, 0400, 0555, 0000}) {
    SCOPED_TRACE("mode 0" + std::to_string(mode >> 6) + std::to_string((mode >> 3) & 7) +
                 std::to_string(mode & 7));
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", con.text);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    const tree before = files();
    const tool_run result = run_telling({"2", "-f"});
    expect_refused(result, banner + general_con_missing, before);
    EXPECT_EQ(result.err, real_reason("0002/General.con", "Permission denied"));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
}

// The game runs as the player and must still be able to write the new General.con: it keeps the
// old one's permission bits, whatever the umask, and its owner and group where the run may set
// them (as root, or as their owner). A run as another user who may write the file can only keep
// the bits.
TEST_F(QuorvaneTest, NewGeneralConKeepsTheOldOnesModeAndOwner) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "giving files to other users and running as nobody need root's rights";
  }
  const general_con_text con = game_general_con();
  const struct {
    const char* what;
    mode_t mode;
    uid_t owner;
    gid_t group;
    bool as_nobody;
    uid_t new_owner;
    gid_t new_group;
  } cases[] = {
      {.what = "0600 of root, as root",
       .mode = 0600,
       .owner = 0,
       .group = 0,
       .as_nobody = false,
       .new_owner = 0,
       .new_group = 0},
      {.what = "0640 of root, as root",
       .mode = 0640,
       .owner = 0,
       .group = 0,
       .as_nobody = false,
       .new_owner = 0,
       .new_group = 0},
      {.what = "0644 of another user, as root (sudo)",
       .mode = 0644,
       .owner = nobody_uid,
       .group = nobody_gid,
       .as_nobody = false,
       .new_owner = nobody_uid,
       .new_group = nobody_gid},
      {.what = "0460 of another user and root's group, as root",
       .mode = 0460,
       .owner = nobody_uid,
       .group = 0,
       .as_nobody = false,
       .new_owner = nobody_uid,
       .new_group = 0},
      {.what = "0600 of the player, as the player",
       .mode = 0600,
       .owner = nobody_uid,
       .group = nobody_gid,
       .as_nobody = true,
       .new_owner = nobody_uid,
       .new_group = nobody_gid},
      {.what = "0640 of the player, as the player",
       .mode = 0640,
       .owner = nobody_uid,
       .group = nobody_gid,
       .as_nobody = true,
       .new_owner = nobody_uid,
       .new_group = nobody_gid},
      {.what = "0666 of root, as a player who may write it",
       .mode = 0666,
       .owner = 0,
       .group = 0,
       .as_nobody = true,
       .new_owner = nobody_uid,
       .new_group = nobody_gid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", con.text);
    open_tree_to_everyone();
    fs::permissions(profiles() + "0002", fs::perms(0777));
    ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const tree before = files();
    const auto run_with_umask = [&](const std::function<void()>& as_user) {
      return run({"2", "-f"}, "", {}, [as_user] {
        umask(022);
        if (as_user) as_user();
      });
    };
    std::string why_not;
    const std::optional<tool_run> result =
        c.as_nobody ? run_as_user(nobody_uid, nobody_gid, {wine().profiles() + "0002"},
                                  run_with_umask, &why_not)
                    : run_with_umask(nullptr);
    if (!result) GTEST_SKIP() << why_not;
    expect_cleaned(*result, banner + done(con.removed), before, path, con.cleaned);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(info.st_uid, c.new_owner);
    EXPECT_EQ(info.st_gid, c.new_group);
  }
}

TEST_F(QuorvaneTest, FullDiskLeavesGeneralConAsItWasAndNoTemporaryFile) {
  // More kept text than the file size limit lets through; once below the standard I/O buffer
  // (the write fails when the copy is flushed), once far above it (it fails while copying).
  const general_con_text con = game_general_con();
  ASSERT_GT(con.cleaned.size(), 256u);
  std::string large;
  for (int i = 0; i < 300; ++i) large += con.text;
  const struct {
    const char* what;
    std::string text;
    std::string left;  // General.con afterwards: every byte as it was
  } cases[] = {
      {"a small profile", con.text, con.text},
      {"a large profile", large, large},
      {"a profile ending in Ctrl-Z", con.text + "\x1A", con.text + "\x1A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", c.text);
    const tree before = files();
    const tool_run result = run({"2", "-f"}, "", {}, [] {
      // As a shell's `ulimit -f` leaves it: the limit's signal would kill the run.
      const rlimit limit{256, 256};
      signal(SIGXFSZ, SIG_DFL);
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(result.out, banner + write_failure(EFBIG));
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(files(), with_file(before, path, c.left));
  }
}

// An access ACL as setfacl stores it: the owner's, one more user's, the group's, the mask and the
// others' permissions.
std::string access_acl(unsigned owner, unsigned user, uid_t user_id, unsigned group, unsigned mask,
                       unsigned other) {
  std::string blob;
  const auto put = [&blob](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) blob += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const auto entry = [&put](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  };
  constexpr std::uint32_t no_id = 0xFFFFFFFF;
  put(2, 4);  // the format's version
  entry(0x01, owner, no_id);
  entry(0x02, user, user_id);
  entry(0x04, group, no_id);
  entry(0x10, mask, no_id);
  entry(0x20, other, no_id);
  return blob;
}

// The value of the extended attribute `name` of `path`; "(none)" when it has none.
std::string attribute_of(const std::string& path, const char* name) {
  char value[4096];
  const ssize_t size = lgetxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

// The player who shares General.con by an ACL, and who tags it with attributes of their own, keeps
// both: the group gains no rights through the ACL's mask, and a copy given an ACL of its own by
// its folder's default ACL loses it again.
TEST_F(QuorvaneTest, NewGeneralConKeepsTheOldOnesAclAndAttributesAndNoOthers) {
  const general_con_text con = game_general_con();
  const std::string acl = access_acl(6, 6, 1, 4, 6, 0);  // chmod 640; setfacl -m u:daemon:rw
  const std::string folder_default = access_acl(7, 7, 1, 5, 7, 5);
  const struct {
    const char* what;
    bool with_acl;
    bool folder_acl;  // the profile folder hands a default ACL to every new file
  } cases[] = {
      {.what = "an access ACL and a user attribute", .with_acl = true, .folder_acl = false},
      {.what = "no ACL in a folder with a default ACL", .with_acl = false, .folder_acl = true},
      {.what = "an access ACL in a folder with another default ACL",
       .with_acl = true,
       .folder_acl = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", con.text);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    if (setxattr(path.c_str(), "user.quorvane.note", "kept\0bytes", 10, 0) != 0) {
      GTEST_SKIP() << "the temporary folder's file system takes no user attributes: "
                   << std::strerror(errno);
    }
    if (c.with_acl &&
        setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
      GTEST_SKIP() << "the temporary folder's file system takes no ACLs: " << std::strerror(errno);
    }
    const std::string folder = profiles() + "0002";
    if (c.folder_acl && setxattr(folder.c_str(), "system.posix_acl_default", folder_default.data(),
                                 folder_default.size(), 0) != 0) {
      GTEST_SKIP() << "the temporary folder's file system takes no ACLs: " << std::strerror(errno);
    }
    const std::string acl_before = attribute_of(path, "system.posix_acl_access");
    EXPECT_EQ(acl_before == "(none)", !c.with_acl);
    struct stat old_info;
    ASSERT_EQ(stat(path.c_str(), &old_info), 0);
    const tree before = files();

    expect_cleaned(run({"2", "-f"}), banner + done(con.removed), before, path, con.cleaned);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_NE(info.st_ino, old_info.st_ino) << "the new General.con is another file";
    EXPECT_EQ(info.st_mode & 07777, old_info.st_mode & 07777);
    EXPECT_EQ(attribute_of(path, "system.posix_acl_access"), acl_before);
    EXPECT_EQ(attribute_of(path, "user.quorvane.note"), std::string("kept\0bytes", 10));
  }
}

// A file system without extended attributes has none to keep: the cleaning goes on.
TEST_F(QuorvaneTest, FileSystemWithoutAttributesIsNoFailure) {
  const general_con_text con = game_general_con();
  const std::string path = wine().write_general_con("0002", con.text);
  const tree before = files();
  expect_cleaned(run({"2", "-f"}, "", failing_call("flistxattr-unsupported")),
                 banner + done(con.removed), before, path, con.cleaned);
}

// The copy's owner, mode and attributes are set before it is synced: a failure of any of them is a
// failed write. The file of the removed lines is given them and synced first, so where lines go
// it meets the failure first; where no line goes but a bare LF gains its CR, the copy alone.
TEST_F(QuorvaneTest, FailedFlushToDiskOwnerModeOrAttributeLeavesGeneralConAsItWasAndNoCopy) {
  for (const char* call : {"fsync", "fchown", "fchmod", "flistxattr", "fsetxattr"}) {
    for (const bool lines_go : {false, true}) {
      SCOPED_TRACE(std::string(call) + (lines_go ? ", lines go" : ", a bare LF gains its CR"));
      fresh_prefix();
      const std::string path = wine().write_general_con(
          "0002", lines_go ? game_general_con().text : "GeneralSettings.setMaxBots 16\n");
      if (std::string(call) == "fsetxattr" &&
          setxattr(path.c_str(), "user.quorvane.note", "x", 1, 0) != 0) {
        GTEST_SKIP() << "the temporary folder's file system takes no user attributes: "
                     << std::strerror(errno);
      }
      const tree before = files();
      const tool_run result = run({"2", "-f"}, "", failing_call(call));
      expect_refused(result, banner + (lines_go ? keeping_failure(EIO) : write_failure(EIO)),
                     before);
    }
  }
}

TEST_F(QuorvaneTest, FailedReplacementKeepsGeneralConAndTheCleanedCopyBesideIt) {
  const general_con_text con = game_general_con();
  const std::string path = wine().write_general_con("0002", con.text);
  const tree before = files();
  const tool_run result = run({"2", "-f"}, "", failing_call("rename"));
  EXPECT_EQ(result.out, banner + replace_failure(EIO));
  EXPECT_EQ(result.status, failed);
  EXPECT_EQ(files(), with_file(before, tmp_of(path), con.cleaned));

  // The next run takes the leftover copy as its temporary file and finishes the job.
  const tool_run again = run({"2", "-f"});
  EXPECT_EQ(again.out, banner + done(con.removed));
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(files(), with_file(before, path, con.cleaned));
}

TEST_F(QuorvaneTest, FailedReplacementWithoutTheCopySaysThatNoneIsLeft) {
  wine().write_general_con("0002", game_general_con().text);
  const tree before = files();
  const tool_run result = run({"2", "-f"}, "", failing_call("rename-of-removed"));
  EXPECT_EQ(result.out, banner + replace_failure(ENOENT, ""));
  EXPECT_EQ(result.status, failed);
  EXPECT_EQ(files(), before);
}

// /proc/self/mem cannot be read at offset 0: a file that opens but fails to read. General.con's
// copy is made beside the file it leads to, which /proc does not allow, so General.con's own
// stream is given such a descriptor instead (see fail_calls.cc).
TEST_F(QuorvaneTest, ReadErrorsAreReportedAndChangeNothing) {
  if (!file_exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem to fail a read with";
  const struct {
    const char* what;
    const char* link;  // below the profiles folder, to /proc/self/mem, or nullptr
    args arguments;
    std::vector<std::string> env;
    std::string out;
  } cases[] = {
      {"General.con", nullptr, {"2", "-f"}, failing_call("fread"), read_failure(EIO)},
      {"Global.con", "Global.con", {"-d", "-f"}, {}, global_con_unreadable(EIO)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0000", game_general_con().text);
    wine().write_general_con("0002", game_general_con().text);
    if (c.link != nullptr) fs::create_symlink("/proc/self/mem", profiles() + c.link);
    const tree before = files();
    const tool_run result = run(c.arguments, "", c.env);
    expect_refused(result, banner + c.out, before);
  }
}

}  // namespace
}  // namespace quorvane_test
