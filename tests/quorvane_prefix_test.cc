// Where the built tool finds the game: the documents folder through the Wine prefix, the
// launchers' places, and the README's recipes run as the launchers run them.
#include "quorvane_test.h"

namespace quorvane_test {
namespace {

// ---------------------------------------------------------------------------------------------
// Finding the documents folder through the Wine prefix

TEST_F(QuorvaneTest, DocumentsFolderThatCannotBeFoundIsReportedWithTheRegistryPath) {
  // This is the opening of a key header as user.reg spells it, where each backslash of the key
  // path is doubled. It stops before the last part of the name, so that a case can append a
  // sibling key such as "User Shell Folders]".
  const std::string key_line =
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\";
  const struct {
    const char* what;
    // Turns a working prefix into the broken one of the case. An ASSERT inside such a function
    // leaves only that function, so the run below still follows.
    std::function<void(temp_prefix&)> lay_out;
    // Builds the expected message from the path of user.reg, since the message has to name that
    // file.
    std::function<std::string(const std::string& registry)> text;
  } cases[] = {
      {"no user.reg", [](temp_prefix& p) { fs::remove(p.prefix() + "/user.reg"); },
       [](const std::string& r) { return registry_unreadable(r, ENOENT); }},
      {"user.reg is a folder",
       [](temp_prefix& p) {
         // The file has to go first: no folder can be made under a name that a regular file holds.
         fs::remove(p.prefix() + "/user.reg");
         make_dirs(p.prefix() + "/user.reg");
       },
       [](const std::string& r) { return registry_unreadable(r, EISDIR); }},
      {"user.reg is a pipe",
       [](temp_prefix& p) {
         fs::remove(p.prefix() + "/user.reg");
         // Opening a FIFO for reading normally blocks until a writer comes, and none does here.
         // The expected EINVAL therefore also shows that the tool does not hang on it.
         ASSERT_EQ(mkfifo((p.prefix() + "/user.reg").c_str(), 0666), 0);
       },
       [](const std::string& r) { return registry_unreadable(r, EINVAL); }},
      {"user.reg is no Wine registry",
       [](temp_prefix& p) {
         // This text holds the wanted value under the wanted key name, but in the layout of a
         // regedit export. The expected reason is thus the kind of file, not a missing key or
         // value.
         write_file(p.prefix() + "/user.reg",
                    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                    "CurrentVersion\\Explorer\\Shell Folders]\r\n"
                    "\"Personal\"=\"C:\\\\users\\\\bob\\\\Documents\"\r\n");
       },
       [](const std::string& r) { return documents_not_found(r, "not a Wine registry file"); }},
      {"no Shell Folders key", [](temp_prefix& p) { p.set_registry_value(""); },
       [](const std::string& r) { return documents_not_found(r, "no such key"); }},
      {"only the User Shell Folders key",
       [key_line](temp_prefix& p) {
         // The header is right and the one key ends in "Shell Folders" too, so a search for the
         // end of the name would find it. The expected "no such key" holds the tool to the whole
         // name.
         write_file(p.prefix() + "/user.reg",
                    "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-"
                    "1000\n\n#arch=win64\n\n" +
                        key_line +
                        "User Shell Folders] 1797941470\n#time=1db5c1c1e8d7a2e\n"
                        "\"Personal\"=str(2):\"%USERPROFILE%\\\\Documents\"\n\n");
       },
       [](const std::string& r) { return documents_not_found(r, "no such key"); }},
      {"no Personal value",
       [](temp_prefix& p) { p.set_registry_value("\"My Music\"=\"C:\\\\users\\\\bob\\\\Music\""); },
       [](const std::string& r) { return documents_not_found(r, "no such value"); }},
      {"Personal is a REG_EXPAND_SZ",
       [](temp_prefix& p) {
         // The path has no variable in it and would be usable as it stands, so the refusal rests
         // on the type str(2) alone.
         p.set_registry_value("\"Personal\"=str(2):\"C:\\\\users\\\\bob\\\\Documents\"");
       },
       [](const std::string& r) { return documents_not_found(r, "the value is not a REG_SZ"); }},
      {"Personal is a DWORD",
       [](temp_prefix& p) { p.set_registry_value("\"Personal\"=dword:00000001"); },
       [](const std::string& r) { return documents_not_found(r, "the value is not a REG_SZ"); }},
      {"Personal is binary",
       [](temp_prefix& p) { p.set_registry_value("\"Personal\"=hex:43,00,3a,00"); },
       [](const std::string& r) { return documents_not_found(r, "the value is not a REG_SZ"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    // With a profile that could be cleaned in the usual place, a tool that guessed the folder
    // instead of reading the registry would change the tree and fail the comparison.
    wine().write_general_con("0002", game_general_con().text);
    c.lay_out(wine());
    // Taken after the damage is done, so that the snapshot holds the broken registry. One snapshot
    // serves both runs, because a refused run changes nothing.
    const tree before = files();
    // The failure must be the same either way. Without -f the confirmation text comes before the
    // error, which fixes the order: the tool confirms first and reports the registry afterwards.
    for (const bool fast : {true, false}) {
      SCOPED_TRACE(fast ? "with -f" : "without -f");
      const tool_run result = run(fast ? args{"2", "-f"} : args{"2"});
      expect_refused(result, banner + (fast ? "" : confirmation) + c.text(registry()), before);
    }
  }
}

TEST_F(QuorvaneTest, WinePrefixIsWineprefixOrElseTheHomeFolders) {
  const general_con_text con = game_general_con();
  const std::string path = wine().write_general_con("0002", con.text);
  const std::string home = wine().root() + "/home";
  const std::string homeless = wine().root() + "/homeless";  // no .wine in it
  make_dirs(home);
  make_dirs(homeless);
  fs::create_directory_symlink("../prefix", home + "/.wine");
  const tree before = files();
  const struct {
    const char* what;
    std::vector<std::string> env;
    std::string out;
  } cases[] = {
      {"HOME alone", {"HOME=" + home}, done(con.removed)},
      {"WINEPREFIX empty", {"WINEPREFIX=", "HOME=" + home}, done(con.removed)},
      {"WINEPREFIX before HOME",
       {"WINEPREFIX=" + wine().prefix(), "HOME=" + homeless},
       done(con.removed)},
      {"WINEPREFIX with a final slash", {"WINEPREFIX=" + wine().prefix() + "/"}, done(con.removed)},
      {"HOME without a prefix",
       {"WINEPREFIX=", "HOME=" + homeless},
       registry_unreadable(homeless + "/.wine/user.reg", ENOENT) + set_wineprefix},
      {"WINEPREFIX an empty folder",
       {"WINEPREFIX=" + homeless, "HOME=" + home},
       registry_unreadable(homeless + "/user.reg", ENOENT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path, con.text);
    fs::remove(profiles() + "0002/RemovedServers.txt");  // what the row before kept
    const tool_run result = run_with_env({"2", "-f"}, "", c.env);
    EXPECT_EQ(result.out, banner + c.out);
    const bool cleaned = c.out == done(con.removed);
    EXPECT_EQ(result.status, cleaned ? 0 : failed);
    EXPECT_EQ(files(), cleaned ? with_file(before, path, con.cleaned) : before);
  }
}

TEST_F(QuorvaneTest, WithoutHomeTheHomeFolderComesFromThePasswordDatabase) {
  const passwd* nobody = getpwuid(nobody_uid);
  if (nobody == nullptr || nobody->pw_dir == nullptr) {
    GTEST_SKIP() << "no password entry for uid 65534";
  }
  const std::string home = nobody->pw_dir;
  if (file_exists(home + "/.wine")) GTEST_SKIP() << home << "/.wine exists on this machine";
  std::string why_not;
  const std::optional<tool_run> result = run_as_user(
      nobody_uid, nobody_gid, {},
      [&](const auto& as_user) {
        return run_with_env({"2", "-f"}, "", {}, as_user);
      },
      &why_not);
  if (!result) GTEST_SKIP() << why_not;
  EXPECT_EQ(result->out,
            banner + registry_unreadable(home + "/.wine/user.reg", ENOENT) + set_wineprefix);
  EXPECT_EQ(result->status, failed);
}

TEST_F(QuorvaneTest, NoWinePrefixAtAllIsReported) {
  uid_t stranger = 54321;
  while (getpwuid(stranger) != nullptr && stranger < 54400) ++stranger;
  if (getpwuid(stranger) != nullptr) GTEST_SKIP() << "no uid without a password entry found";
  std::string why_not;
  const std::optional<tool_run> result = run_as_user(
      stranger, stranger, {},
      [&](const auto& as_user) {
        return run_with_env({"2", "-f"}, "", {}, as_user);
      },
      &why_not);
  if (!result) GTEST_SKIP() << why_not;
  EXPECT_EQ(result->out, banner + std::string(no_wine_prefix_text));
  EXPECT_EQ(result->status, failed);
}

TEST_F(QuorvaneTest, DocumentsValueMapsToItsFolderInThePrefix) {
  const general_con_text con = game_general_con();
  const struct {
    const char* what;
    // The registry line for the value, and where its folder lies below the temporary root.
    std::function<std::string(const temp_prefix&)> value;
    std::string documents;
    std::function<void(const temp_prefix&)> lay_out;
  } cases[] = {
      {"a final backslash",
       [](const temp_prefix&) { return R"("Personal"="C:\\users\\bob\\Documents\\")"s; },
       "prefix/drive_c/users/bob/Documents", nullptr},
      {"the value name in other case",
       [](const temp_prefix&) { return R"("PERSONAL"="C:\\users\\bob\\Documents")"s; },
       "prefix/drive_c/users/bob/Documents", nullptr},
      {"another drive", [](const temp_prefix&) { return R"("Personal"="D:\\My Documents")"s; },
       "games/My Documents",
       [](const temp_prefix& p) {
         fs::create_directory_symlink("../../games", p.prefix() + "/dosdevices/d:");
       }},
      {"a drive letter in lower case",
       [](const temp_prefix&) { return R"("Personal"="d:\\My Documents")"s; }, "games/My Documents",
       [](const temp_prefix& p) {
         fs::create_directory_symlink("../../games", p.prefix() + "/dosdevices/d:");
       }},
      {"a letter beyond ASCII",
       [](const temp_prefix&) { return R"("Personal"="C:\\users\\J\xfcrgen\\Documents")"s; },
       "prefix/drive_c/users/J\xC3\xBCrgen/Documents", nullptr},
      {"a character beyond the BMP",
       [](const temp_prefix&) { return R"("Personal"="C:\\users\\bob\\Docs\xd83d\xde00")"s; },
       "prefix/drive_c/users/bob/Docs\xF0\x9F\x98\x80", nullptr},
      {"an escaped quote",
       [](const temp_prefix&) { return R"("Personal"="C:\\users\\bob\\My \"Docs\"")"s; },
       "prefix/drive_c/users/bob/My \"Docs\"", nullptr},
      {"the drive alone", [](const temp_prefix&) { return R"("Personal"="C:")"s; },
       "prefix/drive_c", nullptr},
      // "." and ".." go by the name, as Windows takes them, with no folder "nobody" on the disk.
      {"\"..\" after a folder that does not exist",
       [](const temp_prefix&) { return R"("Personal"="C:\\users\\nobody\\..\\bob\\.\\Docs")"s; },
       "prefix/drive_c/users/bob/Docs", nullptr},
      // Never above the drive's root: a profile that the walk through the drive's link would
      // reach, outside the prefix, stays as it is.
      {"\"..\" above the drive's root",
       [](const temp_prefix&) { return R"("Personal"="C:\\..\\..\\x\\Documents")"s; },
       "prefix/drive_c/x/Documents",
       [con](const temp_prefix& p) {
         make_dirs(p.root() + "/x/Documents/Battlefield 2/Profiles/0002");
         write_file(p.root() + "/x/Documents/Battlefield 2/Profiles/0002/General.con", con.text);
       }},
      {"\"..\" far above the drive's root",
       [](const temp_prefix&) { return R"("Personal"="C:\\..\\..\\..\\..\\..\\x\\Documents")"s; },
       "prefix/drive_c/x/Documents", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0002", con.text);  // the usual place, which must stay as it is
    if (c.lay_out) c.lay_out(wine());
    wine().set_registry_value(c.value(wine()));
    const std::string folder = wine().root() + "/" + c.documents + "/Battlefield 2/Profiles/0002";
    make_dirs(folder);
    const std::string path = folder + "/General.con";
    write_file(path, con.text);
    const tree before = files();
    const tool_run result = run({"2", "-f"});
    expect_cleaned(result, banner + done(con.removed), before, path, con.cleaned);
  }
}

// Where the chosen prefix has no profiles folder, the classic text stays, and one line on standard
// error names the folder looked for and the first folder on the way to it that is missing; the
// line that tells how to name the game's place follows. A list says so too.
TEST_F(QuorvaneTest, MissingProfilesFolderIsNamedWithWhatIsMissing) {
  const struct {
    const char* what;
    std::function<void(const temp_prefix&)> lay_out;
    const char* missing;  // below the prefix
  } cases[] = {
      {"no game in the prefix",
       [](const temp_prefix& p) {
         fs::remove_all(fs::path(p.profiles()).parent_path().parent_path());
       },
       "dosdevices/c:/users/bob/Documents/Battlefield 2"},
      {"no profiles folder in the game's folder",
       [](const temp_prefix& p) { fs::remove_all(p.profiles()); },
       "dosdevices/c:/users/bob/Documents/Battlefield 2/Profiles"},
      {"no documents folder",
       [](const temp_prefix& p) { fs::remove_all(p.prefix() + "/drive_c/users/bob"); },
       "dosdevices/c:/users/bob"},
      {"the drive without its link",
       [](const temp_prefix& p) { fs::remove(p.prefix() + "/dosdevices/c:"); }, "dosdevices/c:/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    c.lay_out(wine());
    const std::string prefix = wine().prefix();
    const std::string err = profiles_folder_missing(prefix, c.missing);
    const tree before = files();
    const struct {
      args arguments;
      std::string out;
    } runs[] = {
        {{"2", "-f"}, banner + general_con_missing},
        {{"-d", "-f"}, banner + global_con_missing},
        {{"2"}, banner + confirmation + general_con_missing},
        {{"--list"},
         list_header(prefix) + profiles_folder_unreadable_text("No such file or directory")},
    };
    for (const auto& r : runs) {
      SCOPED_TRACE(r.arguments[0]);
      const tool_run result = run_telling(r.arguments);
      expect_refused(result, r.out, before);
      EXPECT_EQ(result.err, err);
    }
  }
}

// A prefix's path from the environment is shown as a player's name is, its control characters as
// '?': none reaches the terminal raw.
TEST_F(QuorvaneTest, PrefixWithControlCharactersNeverReachesTheTerminalRaw) {
  const std::string named = wine().root() + "/pfx\x1b[2J\x07";
  const std::string shown = wine().root() + "/pfx?[2J?";
  const tree before = files();
  const std::vector<std::string> env = {"WINEPREFIX=" + named, "HOME=/nonexistent"};
  tool_run result = run_program({tool_path, "2", "-f"}, "", env);
  expect_refused(result, banner + registry_unreadable(shown + "/user.reg", ENOENT), before);
  EXPECT_EQ(result.err, "");
  // A prefix without the game, named on standard error.
  fs::create_directory_symlink(wine().prefix(), named);
  fs::remove_all(fs::path(wine().profiles()).parent_path().parent_path());
  const tree without_game = files();
  result = run_program({tool_path, "2", "-f"}, "", env);
  expect_refused(result, banner + general_con_missing, without_game);
  EXPECT_EQ(result.err,
            profiles_folder_missing(shown, "dosdevices/c:/users/bob/Documents/Battlefield 2"));
}

// The registry line that holds `value` as the documents folder.
std::string personal(const std::string& value) {
  std::string line = "\"Personal\"=\"";
  for (const char c : value) {
    if (c == '\\' || c == '"') line += '\\';
    line += c;
  }
  return line + "\"";
}

// A documents folder is found only through a drive's link in the prefix. A value that is no path
// on a drive is refused with what it is instead, and no General.con where it would lead from the
// working folder or from the file system's root is touched.
TEST_F(QuorvaneTest, DocumentsValueThatIsNoDrivePathIsRefusedAndLeadsNowhere) {
  const std::string relative = "no drive letter: a path relative to the current folder";
  const std::string rooted = "no drive letter: a path from the root of whichever drive is current";
  const std::string on_its_drive = "a path relative to the current folder of its drive";
  const std::string network = "a network or device path, on no drive of the prefix";
  const std::string verbatim_names =
      "a verbatim path (\\\\?\\) with an empty name, \".\", \"..\" or '/' in a name";
  const struct {
    std::string value;
    std::string why;
  } cases[] = {
      {"", rooted},
      {"Documents", relative},
      {"users/bob/Documents", relative},
      {"\\users\\bob\\Documents", rooted},
      {"/users/bob/Documents", rooted},
      {"C:users\\bob\\Documents", on_its_drive},
      {"\\\\server\\share\\Documents", network},
      {"//server/share/Documents", network},
      {"\\\\?\\UNC\\server\\share", network},
      {"\\\\.\\C:\\users\\bob\\Documents", network},
      {"\\\\?\\C:\\users\\nobody\\..\\bob\\Documents", verbatim_names},
      {"\\\\?\\C:\\users\\bob\\Documents\\", verbatim_names},
      {"C:\\users\\...\\Documents", "a name \"...\", which Windows refuses"},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    fresh_prefix();
    wine().write_general_con("0002", con.text);
    wine().set_registry_value(personal(c.value));
    // Where the value would lead from the working folder, the test's root.
    const std::string from_here =
        wine().root() + "/users/bob/Documents/Battlefield 2/Profiles/0002";
    make_dirs(from_here);
    write_file(from_here + "/General.con", con.text);
    const tree before = files();
    const std::string root = wine().root();
    const tool_run result = run({"2", "-f"}, "", {}, [root] { (void)!chdir(root.c_str()); });
    expect_refused(result, banner + not_a_drive_path(registry(), c.value, c.why), before);
  }
}

// The documents path read as Wine reads it: '/' as '\\', a final dot of a folder's name dropped
// (also where a folder of that name with the dot lies beside it), the drive path after \\?\ and
// \??\ taken as written, and letter case beyond ASCII matched as Wine matches it.
TEST_F(QuorvaneTest, DocumentsValueIsReadAsWineReadsIt) {
  const struct {
    std::string value;
    std::string found;  // the folder cleaned, below drive_c; "" for none
  } cases[] = {
      {"C:/users/bob/Documents", "users/bob/Documents"},
      {"C:\\users\\bob\\Documents.", "users/bob/Documents"},
      {"C:\\users\\bob\\Documents..", "users/bob/Documents."},
      {"C:\\users\\bob/Documents.\\", "users/bob/Documents"},
      {"\\\\?\\C:\\users\\bob\\Documents.", "users/bob/Documents."},
      {"\\\\?\\C:\\users\\bob\\Documents", "users/bob/Documents"},
      {"\\??\\C:\\users\\bob\\Documents.", "users/bob/Documents."},
      {"C:\\USERS\\BJ\xc3\x96RN", "users/bj\xc3\xb6rn"},
      {"C:\\users\\\xc7\x85x", ""},  // the title case of "ǆx" is no capital to Wine
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    fresh_prefix();
    wine().set_registry_value(personal(c.value));
    for (const char* folder :
         {"users/bob/Documents", "users/bob/Documents.", "users/bj\xc3\xb6rn", "users/\xc7\x86x"}) {
      make_dirs(wine().prefix() + "/drive_c/" + folder + "/Battlefield 2/Profiles/0002");
      write_file(
          wine().prefix() + "/drive_c/" + folder + "/Battlefield 2/Profiles/0002/General.con",
          con.text);
    }
    const tree before = files();
    if (c.found.empty()) {
      const tool_run result = run_telling({"2", "-f"});
      expect_refused(result, banner + general_con_missing, before);
      EXPECT_NE(result.err.find("No such file or directory"), std::string::npos) << result.err;
      continue;
    }
    const std::string path =
        wine().prefix() + "/drive_c/" + c.found + "/Battlefield 2/Profiles/0002/General.con";
    expect_cleaned(run({"2", "-f"}), banner + done(con.removed), before, path, con.cleaned);
  }
}

// Either side may differ in case: the names on disk or the value in the registry. The comparison
// of the whole tree also catches a cleaned copy written under the usual spelling beside the
// original.
TEST_F(QuorvaneTest, NamesAreFoundWithoutRegardToCase) {
  const struct {
    const char* what;
    const char* registry_folder;  // the documents folder as the registry writes it
    std::vector<std::string>
        on_disk;  // users, bob, Documents, Battlefield 2, Profiles, General.con
  } cases[] = {
      {"documents folder in lower case",
       R"(C:\\users\\bob\\Documents)",
       {"users", "bob", "documents", "Battlefield 2", "Profiles", "General.con"}},
      {"game folder in lower case",
       R"(C:\\users\\bob\\Documents)",
       {"users", "bob", "Documents", "battlefield 2", "Profiles", "General.con"}},
      {"profiles folder in upper case",
       R"(C:\\users\\bob\\Documents)",
       {"users", "bob", "Documents", "Battlefield 2", "PROFILES", "General.con"}},
      {"general.con in lower case",
       R"(C:\\users\\bob\\Documents)",
       {"users", "bob", "Documents", "Battlefield 2", "Profiles", "general.con"}},
      {"GENERAL.CON in upper case",
       R"(C:\\users\\bob\\Documents)",
       {"users", "bob", "Documents", "Battlefield 2", "Profiles", "GENERAL.CON"}},
      {"the registry in upper case",
       R"(C:\\USERS\\BOB\\DOCUMENTS)",
       {"users", "bob", "Documents", "Battlefield 2", "Profiles", "General.con"}},
      {"every name different",
       R"(C:\\users\\bob\\Documents)",
       {"Users", "BOB", "documents", "BATTLEFIELD 2", "profiles", "GENERAL.con"}},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    // Removes the folders in their usual spelling. Left in place, they would be exact matches and
    // would win over the spelling of the case.
    fs::remove_all(wine().prefix() + "/drive_c/users");
    wine().set_registry_value("\"Personal\"=\""s + c.registry_folder + "\"");
    std::string folder = wine().prefix() + "/drive_c";
    // Leaves out the last element, which is the file name and not a folder. The last case gives
    // drive_c/Users/BOB/documents/BATTLEFIELD 2/profiles, to which 0002 and then GENERAL.con are
    // added.
    for (std::size_t i = 0; i + 1 < c.on_disk.size(); ++i) folder += "/" + c.on_disk[i];
    folder += "/0002";
    make_dirs(folder);
    const std::string path = folder + "/" + c.on_disk.back();
    write_file(path, con.text);
    const tree before = files();
    const tool_run result = run({"2", "-f"});
    EXPECT_EQ(result.out, banner + done(con.removed));
    EXPECT_EQ(result.status, 0);
    // Cleaned under its own name, and no file of another spelling beside it.
    EXPECT_EQ(files(), with_file(before, path, con.cleaned));
  }
}

TEST_F(QuorvaneTest, ExactCaseWinsAndTwoOtherSpellingsAreNoMatch) {
  const general_con_text con = game_general_con();
  const std::string drive_c_bob = "/drive_c/users/bob/";
  constexpr int none = -1;
  const struct {
    const char* what;
    const char* registry_folder;
    std::vector<std::string> general_cons;  // below the prefix
    int cleaned;                            // which of them, or none
    const char* missing = nullptr;          // the first folder missing on the way, below the prefix
  } cases[] = {
      {"Documents and documents",
       R"(C:\\users\\bob\\Documents)",
       {drive_c_bob + "documents/Battlefield 2/Profiles/0002/General.con",
        drive_c_bob + "Documents/Battlefield 2/Profiles/0002/General.con"},
       1},
      {"General.con and general.con",
       R"(C:\\users\\bob\\Documents)",
       {drive_c_bob + "Documents/Battlefield 2/Profiles/0002/general.con",
        drive_c_bob + "Documents/Battlefield 2/Profiles/0002/General.con",
        drive_c_bob + "Documents/Battlefield 2/Profiles/0002/GENERAL.CON"},
       1},
      {"neither of two spellings is exact",
       R"(C:\\users\\bob\\DOCUMENTS)",
       {drive_c_bob + "documents/Battlefield 2/Profiles/0002/General.con",
        drive_c_bob + "Documents/Battlefield 2/Profiles/0002/General.con"},
       none,
       "dosdevices/c:/users/bob/DOCUMENTS"},
      {"neither of two spellings of General.con is exact",
       R"(C:\\users\\bob\\Documents)",
       {drive_c_bob + "Documents/Battlefield 2/Profiles/0002/general.con",
        drive_c_bob + "Documents/Battlefield 2/Profiles/0002/GENERAL.CON"},
       none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().set_registry_value("\"Personal\"=\""s + c.registry_folder + "\"");
    for (const auto& name : c.general_cons) {
      const std::string path = wine().prefix() + name;
      make_dirs(fs::path(path).parent_path().string());
      write_file(path, con.text);
    }
    const tree before = files();
    const tool_run result = run_telling({"2", "-f"});
    // Without a documents folder of its spelling, the profiles folder is named missing.
    EXPECT_EQ(result.err, c.missing != nullptr
                              ? profiles_folder_missing(
                                    wine().prefix(), c.missing, true,
                                    "dosdevices/c:/users/bob/DOCUMENTS/Battlefield 2/Profiles")
                              : "");
    if (c.cleaned != none) {
      EXPECT_EQ(result.out, banner + done(con.removed));
      EXPECT_EQ(result.status, 0);
      const auto& cleaned = c.general_cons[static_cast<std::size_t>(c.cleaned)];
      EXPECT_EQ(files(), with_file(before, wine().prefix() + cleaned, con.cleaned));
    } else {
      expect_refused(result, banner + general_con_missing, before);
    }
  }
}

TEST_F(PrefixSearchTest, OnePrefixWithTheGameInALaunchersPlaceIsUsedAndNamed) {
  const general_con_text con = game_general_con();
  for (const launcher_place& launcher : launcher_places) {
    std::string place = std::string(launcher.folder) + "/Battlefield 2";
    if (*launcher.below_entry != '\0') place += "/" + std::string(launcher.below_entry);
    SCOPED_TRACE(place);
    fresh_home();
    const std::string general_con = add_prefix(home(), place);
    const tree before = files();
    const tool_run result = run_at_home({"2", "-f"});
    EXPECT_EQ(result.out, banner + using_prefix(home() + "/" + place) + done(con.removed));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(files(), with_file(before, general_con, con.cleaned));
  }
}

TEST_F(PrefixSearchTest, WhatTheHomeFolderHoldsDecidesThePrefix) {
  const general_con_text con = game_general_con();
  const std::string cxoffice = "/.cxoffice/bf2";
  const std::string games = "/Games/bf2";
  const std::string steam = "/.local/share/Steam/steamapps/compatdata/2147483649/pfx";
  // A run that uses the prefix at `place` below home, and the General.con it cleans.
  const auto uses = [&con](const std::string& place) {
    return
        [&con, place](const std::string& h) { return using_prefix(h + place) + done(con.removed); };
  };
  const auto general_con_in = [](const std::string& place) {
    return place + "/drive_c/users/bob/Documents/Battlefield 2/Profiles/0002/General.con";
  };
  const struct {
    const char* what;
    std::function<void(const std::string& home)> lay_out;
    args arguments;
    // What follows the banner, and the General.con below home that is cleaned ("" for none).
    std::function<std::string(const std::string& home)> out;
    std::string cleaned;
    const char* wineprefix = nullptr;  // below home
    // The prefix below home whose profiles folder the run names missing on standard error, and
    // the first folder missing on the way to it, below that prefix.
    const char* missing_in = nullptr;
    const char* missing = "dosdevices/c:/users/bob/Documents/Battlefield 2";
  } cases[] = {
      {"nothing at all",
       [](const std::string&) {},
       {"2", "-f"},
       [](const std::string& h) {
         return registry_unreadable(h + "/.wine/user.reg", ENOENT) + set_wineprefix;
       },
       ""},
      {"a ~/.wine without the game, nothing else",
       [](const std::string& h) { add_prefix(h, ".wine", false); },
       {"2", "-f"},
       [](const std::string&) { return general_con_missing + set_wineprefix; },
       "",
       nullptr,
       ".wine"},
      {"the default profile in a ~/.wine without the game",
       [](const std::string& h) { add_prefix(h, ".wine", false); },
       {"-d", "-f"},
       [](const std::string&) { return global_con_missing + set_wineprefix; },
       "",
       nullptr,
       ".wine"},
      {"asking first, with nothing at all",
       [](const std::string&) {},
       {"2"},
       [](const std::string& h) {
         return confirmation + registry_unreadable(h + "/.wine/user.reg", ENOENT) + set_wineprefix;
       },
       ""},
      {"~/.wine with the game beside a launcher's prefix",
       [games](const std::string& h) {
         add_prefix(h, ".wine");
         add_prefix(h, games);
       },
       {"2", "-f"},
       [&con](const std::string&) { return done(con.removed); },
       general_con_in("/.wine")},
      {"~/.wine without the game beside a launcher's prefix",
       [games](const std::string& h) {
         add_prefix(h, ".wine", false);
         add_prefix(h, games);
       },
       {"2", "-f"},
       uses(games),
       general_con_in(games)},
      {"the prompt after the prefix's line",
       [cxoffice](const std::string& h) { add_prefix(h, cxoffice); },
       {},
       [&con, cxoffice](const std::string& h) {
         return using_prefix(h + cxoffice) + prompt + confirmation + done(con.removed);
       },
       general_con_in(cxoffice)},
      {"two prefixes with the game",
       [games, cxoffice](const std::string& h) {
         add_prefix(h, games);
         add_prefix(h, cxoffice);
       },
       {"2", "-f"},
       [games, cxoffice](const std::string& h) {
         return several_prefixes({{h + cxoffice}, {h + games}});
       },
       ""},
      {"two prefixes, asking first: refused before the prompt",
       [games, cxoffice](const std::string& h) {
         add_prefix(h, games);
         add_prefix(h, cxoffice);
       },
       {},
       [games, cxoffice](const std::string& h) {
         return several_prefixes({{h + cxoffice}, {h + games}});
       },
       ""},
      {"WINEPREFIX names a prefix without the game: no search",
       [games](const std::string& h) {
         add_prefix(h, "elsewhere", false);
         add_prefix(h, games);
       },
       {"2", "-f"},
       [](const std::string&) { return general_con_missing; },
       "",
       "elsewhere",
       "elsewhere"},
      {"Steam's prefix reached through its link too",
       [steam](const std::string& h) {
         add_prefix(h, steam);
         make_dirs(h + "/.steam");
         fs::create_directory_symlink("../.local/share/Steam", h + "/.steam/steam");
       },
       {"2", "-f"},
       uses(steam),
       general_con_in(steam)},
      {"two prefixes whose Documents lead to one folder",
       [games](const std::string& h) {
         add_prefix(h, games);
         make_wine_prefix(h + "/Games/other", false);
         fs::remove(h + "/Games/other/drive_c/users/bob/Documents");
         fs::create_directory_symlink(h + games + "/drive_c/users/bob/Documents",
                                      h + "/Games/other/drive_c/users/bob/Documents");
       },
       {"2", "-f"},
       [&con, games](const std::string& h) {
         return using_prefix(h + games) + same_profiles(h + "/Games/other") + done(con.removed);
       },
       general_con_in(games)},
      {"a Steam, a Heroic and a Lutris prefix, the last two with one Documents",
       [](const std::string& h) { lay_out_three_launchers(h); },
       {"2", "-f"},
       [](const std::string& h) {
         const three_launchers p = three_launcher_prefixes(h);
         return several_prefixes({{p.steam}, {p.heroic, p.lutris}});
       },
       ""},
      {"links in circles and links to nowhere",
       [cxoffice](const std::string& h) {
         add_prefix(h, cxoffice);
         make_dirs(h + "/Games");
         fs::create_directory_symlink("loop", h + "/Games/loop");
         fs::create_directory_symlink("..", h + "/Games/up");
         fs::create_directory_symlink("/nonexistent/prefix", h + "/Games/gone");
         fs::create_directory_symlink(".PlayOnLinux", h + "/.PlayOnLinux");
         make_dirs(h + "/.local/share/bottles");
         fs::create_directory_symlink("../bottles", h + "/.local/share/bottles/bottles");
         make_wine_prefix(h + "/Games/circular-documents", false);
         fs::create_directory_symlink(
             "Battlefield 2",
             h + "/Games/circular-documents/drive_c/users/bob/Documents/Battlefield 2");
       },
       {"2", "-f"},
       uses(cxoffice),
       general_con_in(cxoffice)},
      {"a FIFO named user.reg",
       [cxoffice](const std::string& h) {
         add_prefix(h, cxoffice);
         make_dirs(h + "/Games/fifo");
         ASSERT_EQ(mkfifo((h + "/Games/fifo/user.reg").c_str(), 0644), 0);
       },
       {"2", "-f"},
       uses(cxoffice),
       general_con_in(cxoffice)},
      {"prefixes whose user.reg lacks the value or is no file",
       [games](const std::string& h) {
         add_prefix(h, games);
         add_prefix(h, "Games/no-value");
         write_user_reg(h + "/Games/no-value", "\"AppData\"=\"C:\\\\users\\\\bob\\\\AppData\"");
         add_prefix(h, "Games/expand-sz");
         write_user_reg(h + "/Games/expand-sz",
                        "\"Personal\"=str(2):\"C:\\\\users\\\\bob\\\\Documents\"");
         add_prefix(h, "Games/folder");
         fs::remove(h + "/Games/folder/user.reg");
         make_dirs(h + "/Games/folder/user.reg");
         add_prefix(h, "Games/device");
         fs::remove(h + "/Games/device/user.reg");
         fs::create_symlink("/dev/zero", h + "/Games/device/user.reg");
       },
       {"2", "-f"},
       uses(games),
       general_con_in(games)},
      {"thousands of entries in a launcher's folder",
       [cxoffice](const std::string& h) {
         add_prefix(h, cxoffice);
         for (int i = 0; i < 6000; ++i) make_dirs(h + "/Games/game-" + std::to_string(i));
       },
       {"2", "-f"},
       uses(cxoffice),
       general_con_in(cxoffice)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_home();
    c.lay_out(home());
    const tree before = files();
    std::vector<std::string> env;
    if (c.wineprefix != nullptr) env.push_back("WINEPREFIX=" + home() + "/" + c.wineprefix);
    const tool_run result = run_at_home_telling(c.arguments, c.arguments.empty() ? "2\n" : "", env);
    EXPECT_EQ(result.out, banner + c.out(home()));
    // Where WINEPREFIX names the prefix, nothing was searched, and the line that tells how to name
    // it follows on standard error.
    EXPECT_EQ(result.err, c.missing_in != nullptr
                              ? profiles_folder_missing(home() + "/" + c.missing_in, c.missing,
                                                        c.wineprefix != nullptr)
                              : "");
    EXPECT_EQ(result.status, c.cleaned.empty() ? failed : 0);
    EXPECT_EQ(files(),
              c.cleaned.empty() ? before : with_file(before, home() + c.cleaned, con.cleaned));
  }
}

// Where a player types, a game that no prefix holds is said before anything is asked, with the
// place looked in and how to name another; what could not lead anywhere is not asked. A script
// that feeds standard input gets the classic order and texts.
TEST_F(PrefixSearchTest, GameInNoPrefixIsSaidBeforeAnythingIsAskedWhereAPlayerTypes) {
  const typed_input keyboard;
  const struct {
    const char* what;
    std::function<void(const std::string& home)> lay_out;
    args arguments;
    std::function<std::string(const std::string& home)> classic;  // after the banner
  } cases[] = {
      {"the prompt, with nothing at all",
       [](const std::string&) {},
       {},
       [](const std::string& h) {
         return prompt + confirmation + registry_unreadable(h + "/.wine/user.reg", ENOENT) +
                set_wineprefix;
       }},
      {"a number, with nothing at all",
       [](const std::string&) {},
       {"2"},
       [](const std::string& h) {
         return confirmation + registry_unreadable(h + "/.wine/user.reg", ENOENT) + set_wineprefix;
       }},
      {"the fast flag, with a ~/.wine without the game",
       [](const std::string& h) { add_prefix(h, ".wine", false); },
       {"2", "-f"},
       [](const std::string&) { return general_con_missing + set_wineprefix; }},
      {"the default profile, with a ~/.wine without the game",
       [](const std::string& h) { add_prefix(h, ".wine", false); },
       {"-d"},
       [](const std::string&) { return confirmation + global_con_missing + set_wineprefix; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_home();
    c.lay_out(home());
    const tree before = files();
    const std::string input = c.arguments.empty() ? "2\n" : "";
    expect_refused(run_at_home(c.arguments, input, {}, keyboard.in_child()),
                   banner + game_found_nowhere_text(home()) + set_wineprefix, before);
    // Its line on standard error, for a missing profiles folder, is the profiles folder's test's.
    expect_refused(run_at_home_telling(c.arguments, input), banner + c.classic(home()), before);
  }
}

// An invalid number is looked for in silence: the classic text first, then the profiles of the
// one prefix that holds the game, without the line that names it; with two, nothing is added.
TEST_F(PrefixSearchTest, InvalidNumberNamesTheProfilesOfTheOnePrefixWithTheGame) {
  add_prefix(home(), "Games/bf2");
  const tree before = files();
  // The numbers are for a player at the keyboard; a script gets the classic text alone.
  const typed_input keyboard;
  for (const args& arguments : {args{"0", "-f"}, args{"abc"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    expect_refused(run_at_home(arguments, "", {}, keyboard.in_child()),
                   banner + invalid_profile + bare_choices({"0002"}), before);
    expect_refused(run_at_home(arguments), banner + invalid_profile, before);
  }
  add_prefix(home(), ".cxoffice/bf2");
  expect_refused(run_at_home({"0", "-f"}, "", {}, keyboard.in_child()), banner + invalid_profile,
                 files());
}

TEST_F(PrefixSearchTest, HelpVersionAndRefusedArgumentsNameNoPrefixAndTouchNothing) {
  add_prefix(home(), "Games/bf2");
  add_prefix(home(), ".cxoffice/bf2");
  const tree before = files();
  const struct {
    args arguments;
    std::string out;
    int status;
  } cases[] = {
      {{"-h"}, usage, 0},
      {{"/?", "2"}, usage, 0},
      {{"--help"}, long_help, 0},
      {{"--version"}, version_text, 0},
      {{"1000", "-f"}, invalid_profile, failed},
      {{"2", "--nope"}, unknown_option_text("--nope"), failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const tool_run result = run_at_home(c.arguments);
    EXPECT_EQ(result.out, banner + c.out);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(files(), before);
  }
}

// ---------------------------------------------------------------------------------------------
// The README's recipes for cleaning before every game, run as the launchers run them

// Each recipe, with the Wine prefix where that launcher keeps it (in a made-up home), run as a
// launcher started from the desktop runs it: its standard input closed, and a desktop session's
// PATH, which lacks ~/.local/bin, with the tool only there, as the tarball installs it. The
// default profile is cleaned, no other. Then once more with a profile that fails, on a terminal
// of its own in the foreground, where any key wait would last for good: the run still ends at
// once, with the failure in the launcher's log, and the game starts. The Steam line's game is a
// stand-in that copies General.con, so that the copy shows what the game found when it started.
TEST_F(QuorvaneTest, LauncherRecipesCleanTheDefaultProfileBeforeTheGameWithoutWaiting) {
  const std::vector<std::string> recipes = launcher_recipes(QUORVANE_README);
  ASSERT_EQ(recipes.size(), 4u) << "Lutris, Heroic, Steam and Windows";
  const std::string desktop_path = "/usr/local/bin:/usr/bin:/bin";
  for (const char* folder : {"/usr/local/bin/", "/usr/bin/", "/bin/"}) {
    if (file_exists(folder + "quorvane"s)) {
      GTEST_SKIP() << "an installed " << folder << "quorvane would stand in for the one in "
                   << "~/.local/bin that the recipes must find";
    }
  }
  const std::string& steam = recipes[2];
  ASSERT_NE(steam.find("%command%"), std::string::npos) << steam;
  // Lutris splits its line into words as a shell would, without expanding anything, and runs
  // only a first word that is an existing file.
  const args lutris = {"/bin/sh", "-c",
                       "eval \"set -- $0\"; test -f \"$1\" || exit 126; exec \"$@\"",
                       recipes[0].substr(0, recipes[0].find('\n'))};
  const std::string script = wine().root() + "/before-bf2.sh";
  write_file(script, recipes[1]);

  const std::string home = wine().root() + "/home";
  const std::string compat_data = home + "/.local/share/Steam/steamapps/compatdata/2846591";
  const std::string at_game_start = wine().root() + "/General.con as the game found it";
  const struct {
    const char* launcher;
    std::string prefix;
    args argv;
    std::vector<std::string> env;
    bool starts_the_game;
  } cases[] = {
      {.launcher = "Lutris",
       .prefix = wine().prefix(),
       .argv = lutris,
       .env = {"WINEPREFIX=" + wine().prefix()},
       .starts_the_game = false},
      {.launcher = "Heroic",
       .prefix = home + "/Games/Heroic/Prefixes/default/Battlefield 2",
       .argv = {"/bin/sh", script},
       .env = {},
       .starts_the_game = false},
      {.launcher = "Steam",
       .prefix = compat_data + "/pfx",
       .argv = {"/bin/sh", "-c",
                steam.substr(0, steam.find("%command%")) +
                    "/bin/cp \"$GAME_FILE\" \"$GAME_COPY\"\n"},
       .env = {"STEAM_COMPAT_DATA_PATH=" + compat_data},
       .starts_the_game = true},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    for (const bool failing : {false, true}) {
      SCOPED_TRACE(std::string(c.launcher) + (failing ? ", failing: " : ": ") +
                   ::testing::PrintToString(c.argv));
      fs::remove_all(home);
      make_dirs(home + "/.local/bin");
      fs::create_symlink(tool_path, home + "/.local/bin/quorvane");
      const std::string profiles =
          c.prefix == wine().prefix() ? wine().profiles() : make_wine_prefix(c.prefix);
      // The failing default profile has a folder but no General.con.
      write_file(profiles + "Global.con",
                 crlf({failing ? "GlobalSettings.setDefaultUser \"0003\""
                               : "GlobalSettings.setDefaultUser \"0002\""}));
      for (const char* name : {"0001", "0002"}) {
        make_dirs(profiles + name);
        write_file(profiles + name + "/General.con", con.text);
      }
      if (failing) make_dirs(profiles + "0003");
      const tree before = files();
      std::vector<std::string> env = {"HOME=" + home, "PATH=" + desktop_path,
                                      "GAME_FILE=" + profiles + "0002/General.con",
                                      "GAME_COPY=" + at_game_start};
      env.insert(env.end(), c.env.begin(), c.env.end());
      std::optional<pseudo_terminal> terminal;
      if (failing) terminal.emplace();
      // Nobody types on the terminal: a wait would end only when run_program gives up on it.
      const tool_run result = run_program(c.argv, "", env, [&terminal] {
        close(0);
        if (terminal) terminal->become_controlling_terminal();
      });
      terminal.reset();
      EXPECT_EQ(result.out, banner + (failing ? general_con_missing : done(con.removed)));
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.status, failing && !c.starts_the_game ? failed : 0);
      tree expected =
          failing ? before : with_file(before, profiles + "0002/General.con", con.cleaned);
      if (c.starts_the_game) {
        expected = with_file(expected, at_game_start, failing ? con.text : con.cleaned);
      }
      EXPECT_EQ(files(), expected);
      fs::remove(at_game_start);
    }
  }
}

}  // namespace
}  // namespace quorvane_test
