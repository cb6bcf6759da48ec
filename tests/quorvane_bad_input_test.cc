// Bad input to the built tool: whatever comes in, a correct result or one "Error! " text with
// nothing changed.
#include "quorvane_test.h"

namespace quorvane_test {
namespace {

// ---------------------------------------------------------------------------------------------
// Bad input: whatever comes in, a correct result or one "Error! " text with nothing changed;
// never a crash, a hang or lost settings

TEST_F(QuorvaneTest, OutlandishArgumentsAreTakenByTheNumberRulesOrRefused) {
  const struct {
    const char* what;
    args arguments;
    const char* folder;  // cleaned; nullptr: refused as no profile number
    bool confirms;
  } cases[] = {
      {.what = "100,000 characters behind a number",
       .arguments = {"2" + std::string(99999, 'x'), "-f"},
       .folder = "0002",
       .confirms = false},
      {.what = "100,000 digits, leading zeros",
       .arguments = {std::string(99999, '0') + "7", "-f"},
       .folder = "0007",
       .confirms = false},
      {.what = "100,000 digits, far too large",
       .arguments = {std::string(100000, '9'), "-f"},
       .folder = nullptr,
       .confirms = false},
      {.what = "100,000 characters and no number",
       .arguments = {std::string(100000, 'x'), "-f"},
       .folder = nullptr,
       .confirms = false},
      {.what = "a fast flag of 100,000 characters",
       .arguments = {"2", "-f" + std::string(99998, 'f')},
       .folder = "0002",
       .confirms = true},
      {.what = "bytes beyond ASCII",
       .arguments = {"\xff\xfe\x80", "-f"},
       .folder = nullptr,
       .confirms = false},
      {.what = "UTF-8 behind a number",
       .arguments = {"7\xc3\xa9\xe2\x82\xac", "-f"},
       .folder = "0007",
       .confirms = false},
      {.what = "an empty argument", .arguments = {"", "-f"}, .folder = nullptr, .confirms = false},
      {.what = "an empty fast flag", .arguments = {"2", ""}, .folder = "0002", .confirms = true},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    for (const char* name : {"0000", "0002", "0007"}) wine().write_general_con(name, con.text);
    const tree before = files();
    const tool_run result = run(c.arguments);
    if (c.folder != nullptr) {
      expect_cleaned(result, banner + (c.confirms ? confirmation : "") + done(con.removed), before,
                     wine().general_con(c.folder), con.cleaned);
    } else {
      expect_refused(result, banner + invalid_profile, before);
      // A player at the keyboard also learns the numbers there are.
      const typed_input keyboard;
      expect_refused(run(c.arguments, "", {}, keyboard.in_child()),
                     banner + invalid_profile + bare_choices({"0002", "0007"}), before);
    }
  }
}

TEST_F(QuorvaneTest, OutlandishAnswersAtThePromptAreCutOrRefused) {
  const struct {
    const char* what;
    std::string input;
    std::function<void()> in_child;
    const char* folder;  // cleaned; nullptr: refused as no profile number
  } cases[] = {
      {"a word of 10,000 characters behind a number", "5" + std::string(9999, 'x') + "\n", nullptr,
       "0005"},
      {"a word of 10,000 digits", std::string(10000, '9') + "\n", nullptr, nullptr},
      {"control and high bytes", "\x01\x02\x7f\xff\xfe\n", nullptr, nullptr},
      {"a zero byte ends the number", "5\0"s + "7\n", nullptr, "0005"},
      {"a zero byte first", "\0"s + "5\n", nullptr, nullptr},
      {"standard input closed", "", [] { close(0); }, nullptr},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    for (const char* name : {"0000", "0005", "0007"}) wine().write_general_con(name, con.text);
    const tree before = files();
    const tool_run result = run({}, c.input, {}, c.in_child);
    if (c.folder != nullptr) {
      expect_cleaned(result, banner + prompt + confirmation + done(con.removed), before,
                     wine().general_con(c.folder), con.cleaned);
    } else {
      expect_refused(result, banner + prompt + invalid_profile, before);
    }
  }
}

// With a standard stream closed, the files the tool opens take its number; nothing meant for
// the stream may reach them.
TEST_F(QuorvaneTest, ClosedStandardStreamsNeitherStopNorSpoilTheCleaning) {
  const general_con_text con = game_general_con();
  const struct {
    const char* what;
    std::vector<int> closed;
    bool temporary_blocked;  // a folder in General.con.tmp's place makes the cleaning fail
  } cases[] = {
      {.what = "standard input", .closed = {0}, .temporary_blocked = false},
      {.what = "standard output", .closed = {1}, .temporary_blocked = false},
      {.what = "standard output, the cleaning failing", .closed = {1}, .temporary_blocked = true},
      {.what = "all three", .closed = {0, 1, 2}, .temporary_blocked = false},
      {.what = "all three, the cleaning failing", .closed = {0, 1, 2}, .temporary_blocked = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", con.text);
    if (c.temporary_blocked) make_dirs(tmp_of(path));
    const tree before = files();
    const std::vector<int> closed = c.closed;
    const tool_run result =
        run_tool({"2", "-f"}, "", {"WINEPREFIX=" + wine().prefix(), "HOME=/nonexistent"}, [closed] {
          for (const int fd : closed) close(fd);
        });
    if (std::find(closed.begin(), closed.end(), 1) == closed.end()) {
      EXPECT_EQ(result.out,
                banner + (c.temporary_blocked ? temporary_not_created : done(con.removed)));
    }
    EXPECT_EQ(result.status, c.temporary_blocked ? failed : 0);
    EXPECT_EQ(files(), c.temporary_blocked ? before : with_file(before, path, con.cleaned));
  }
}

// The text of General.con, whatever bytes it holds, is what the plain statement of the rules
// makes of it.
TEST_F(QuorvaneTest, GeneralConOfAnyBytesIsCleanedByTheRules) {
  std::mt19937 random(20261222);
  std::string noise(200000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // Bytes that matter to the rules, thickly sown: line ends, Ctrl-Z late, and the keys.
  std::string seeded;
  const std::string pieces[] = {"\r",
                                "\n",
                                "\r\n",
                                "GeneralSettings.addServerHistory",
                                "GeneralSettings.addFavouriteServer",
                                "GeneralSettings.add",
                                "x"};
  while (seeded.size() < 200000) seeded += pieces[random() % std::size(pieces)];
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"random bytes", noise},
      {"random bytes without Ctrl-Z",
       [&] {
         std::string text = noise;
         for (char& c : text) c = c == '\x1A' ? '\x1B' : c;
         return text;
       }()},
      {"line ends and keys at random", seeded},
      {"only CRs", std::string(100000, '\r')},
      {"only LFs", std::string(100000, '\n')},
      {"only Ctrl-Zs", std::string(100000, '\x1A')},
      {"one line without a line end", "GeneralSettings.setSortKey \"" + std::string(100000, 'x')},
      {"a server line without a line end", "GeneralSettings.addFavouriteServer \"1.2.3.4\" 29900"},
      {"a single Ctrl-Z", "\x1A"},
      {"a single CR", "\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", c.text);
    const tree before = files();
    std::uint64_t removed = 0;
    const std::string cleaned = clean_reference(c.text, &removed);
    const tool_run result = run({"2", "-f"});
    expect_cleaned(result, banner + done(removed), before, path, cleaned);
  }
}

TEST_F(QuorvaneTest, GeneralConThatIsNoPlainFileIsRefusedOrFollowed) {
  const general_con_text con = game_general_con();
  // A link stays a link: the file at the end of its chain is cleaned, its copy made beside it.
  const struct {
    const char* what;
    // Lays out General.con's links below the temporary root `r` and returns the path of the file
    // they lead to.
    std::function<std::string(const std::string& r, const std::string& profile)> lay_out;
  } links[] = {
      {"a link to a file elsewhere",
       [](const std::string& r, const std::string& profile) {
         fs::create_symlink(r + "/elsewhere.con", profile + "General.con");
         return r + "/elsewhere.con";
       }},
      {"a relative link into another folder",
       [](const std::string&, const std::string& profile) {
         make_dirs(profile + "../shared");
         fs::create_symlink("../shared/General.con", profile + "General.con");
         return profile + "../shared/General.con";
       }},
      {"a chain of absolute and relative links",
       [](const std::string& r, const std::string& profile) {
         make_dirs(r + "/saves/real");
         fs::create_symlink(r + "/first", profile + "General.con");
         fs::create_symlink("saves/second", r + "/first");
         fs::create_symlink("real/General.con", r + "/saves/second");
         return r + "/saves/real/General.con";
       }},
      {"a chain of 40 links, as many as are followed",
       [](const std::string& r, const std::string& profile) {
         fs::create_symlink(r + "/chain/1", profile + "General.con");
         return link_chain(r + "/chain", 39);
       }},
      {"a link found without regard to case",
       [](const std::string& r, const std::string& profile) {
         fs::create_symlink(r + "/elsewhere.con", profile + "general.con");
         return r + "/elsewhere.con";
       }},
  };
  for (const auto& l : links) {
    SCOPED_TRACE(l.what);
    fresh_prefix();
    const std::string profile = profiles() + "0002/";
    make_dirs(profile);
    const std::string target = l.lay_out(wine().root(), profile);
    write_file(target, con.text);
    const tree before = files();
    expect_cleaned(run({"2", "-f"}), banner + done(con.removed), before,
                   fs::path(target).lexically_normal().string(), con.cleaned, profiles() + "0002");
  }
  // When only the rename fails, the cleaned copy stays beside the file the link leads to, and
  // the text says where, since it is not beside General.con.
  {
    SCOPED_TRACE("a link to a file elsewhere, and the rename fails");
    fresh_prefix();
    const std::string target = wine().root() + "/elsewhere.con";
    write_file(target, con.text);
    fs::create_symlink(target, wine().general_con("0002"));
    const tree before = files();
    const tool_run result = run({"2", "-f"}, "", failing_call("rename"));
    EXPECT_EQ(result.out, banner + replace_failure(EIO, "\"" + target + ".tmp\""));
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(files(), with_file(before, target + ".tmp", con.cleaned));
  }
  // A pipe would block the open or the first read for good: it must be refused at once.
  const struct {
    const char* what;
    std::function<void(const temp_prefix&)> lay_out;
    args arguments;
    std::string out;
    // The file the system refused, below the profiles folder, and its reason on standard error.
    const char* refused = nullptr;
    const char* reason = nullptr;
  } cases[] = {
      {"General.con is a pipe",
       [](const temp_prefix& p) { ASSERT_EQ(mkfifo(p.general_con("0002").c_str(), 0666), 0); },
       {"2", "-f"},
       general_con_missing,
       "0002/General.con",
       "not a regular file"},
      {"General.con is a device",
       [](const temp_prefix& p) { fs::create_symlink("/dev/zero", p.general_con("0002")); },
       {"2", "-f"},
       general_con_missing,
       "0002/General.con",
       "not a regular file"},
      {"General.con.tmp is a pipe",
       [con](const temp_prefix& p) {
         p.write_general_con("0002", con.text);
         ASSERT_EQ(mkfifo((p.general_con("0002") + ".tmp").c_str(), 0666), 0);
       },
       {"2", "-f"},
       temporary_not_created,
       "0002/General.con.tmp",
       "not a regular file"},
      // Emptying General.con.tmp must never empty General.con through it.
      {"General.con.tmp is a link to General.con",
       [con](const temp_prefix& p) {
         p.write_general_con("0002", con.text);
         fs::create_symlink("General.con", p.general_con("0002") + ".tmp");
       },
       {"2", "-f"},
       temporary_not_created,
       "0002/General.con.tmp",
       "a symbolic link, which is never emptied"},
      {"General.con.tmp is a link to nothing",
       [con](const temp_prefix& p) {
         p.write_general_con("0002", con.text);
         fs::create_symlink("gone.con", p.general_con("0002") + ".tmp");
       },
       {"2", "-f"},
       temporary_not_created,
       "0002/General.con.tmp",
       "a symbolic link, which is never emptied"},
      {"General.con.tmp is another name of General.con",
       [con](const temp_prefix& p) {
         p.write_general_con("0002", con.text);
         fs::create_hard_link(p.general_con("0002"), p.general_con("0002") + ".tmp");
       },
       {"2", "-f"},
       temporary_not_created},
      {"Global.con is a pipe",
       [](const temp_prefix& p) {
         ASSERT_EQ(mkfifo((p.profiles() + "Global.con").c_str(), 0666), 0);
       },
       {"-d", "-f"},
       global_con_missing,
       "Global.con",
       "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0000", con.text);
    c.lay_out(wine());
    const tree before = files();
    const tool_run result = run_telling(c.arguments);
    expect_refused(result, banner + c.out, before);
    EXPECT_EQ(result.err, c.refused == nullptr ? "" : real_reason(c.refused, c.reason));
  }
}

// A General.con of over 4 GiB, nearly all of it one history line in a hole of the file: the
// cleaning reads every byte of it but writes a few hundred, so the test costs no disk space.
// Loading the file would need gigabytes; the tool must get by with a small address space.
TEST_F(QuorvaneTest, HugeGeneralConIsStreamedInLittleMemory) {
  constexpr std::uint64_t size = (4ull << 30) + 4096;
  const std::string path = wine().general_con("0002");
  {
    const std::string start = head + "GeneralSettings.addServerHistory \"";
    const std::string end = "\" 29900 \"x\" 0\r\n" + tail;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const bool written =
        pwrite(fd, start.data(), start.size(), 0) == static_cast<ssize_t>(start.size()) &&
        pwrite(fd, end.data(), end.size(), static_cast<off_t>(size - end.size())) ==
            static_cast<ssize_t>(end.size());
    struct stat info;
    const bool sparse = fstat(fd, &info) == 0 && info.st_blocks * 512 < (64 << 20);
    close(fd);
    ASSERT_TRUE(written);
    if (!sparse) GTEST_SKIP() << "the file system here stores no holes; 4 GiB would be written";
  }
  const tool_run result = run({"2", "-f"}, "", {}, [] {
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer reserves terabytes of address space for itself.)
    const rlimit limit{256 << 20, 256 << 20};
    setrlimit(RLIMIT_AS, &limit);
#endif
  });
  EXPECT_EQ(result.out, banner + done(1));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(path), head + tail);
  EXPECT_FALSE(file_exists(tmp_of(path)));
}

TEST_F(QuorvaneTest, MangledRegistryIsReportedOrReadAsWineReadsIt) {
  const std::string key =
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders";
  const std::string documents = R"("Personal"="C:\\users\\bob\\Documents)";
  const std::string start = "WINE REGISTRY Version 2\n\n#arch=win64\n\n";
  const std::string rest = "\n\"Desktop\"=\"C:\\\\users\\\\bob\\\\Desktop\"\n\n";
  const struct {
    const char* what;
    std::string registry;
    std::string documents;  // cleaned below this folder of the temporary root, when not empty
    const char* reason;     // otherwise, why the folder was not found (nullptr: no General.con)
    const char* refused = nullptr;  // the end of the system's reason on standard error, if any
  } cases[] = {
      {"truncated in the middle of the value", start + key + "] 1797941470\n" + documents, "",
       "the value is not a REG_SZ"},
      {"truncated in the middle of the key", start + key.substr(0, 40), "", "no such key"},
      {"a key without its closing bracket", start + key + " 1797941470\n" + documents + "\"" + rest,
       "", "no such key"},
      {"a value with an unterminated quote", start + key + "] 1797941470\n" + documents + rest, "",
       "the value is not a REG_SZ"},
      {"an escape at the very end", start + key + "] 1797941470\n" + documents + "\\", "",
       "the value is not a REG_SZ"},
      {"an escape before the closing quote", start + key + "] 1797941470\n" + documents + "\\\"",
       "", "the value is not a REG_SZ"},
      {"a value of 1 MiB",
       start + key + "] 1797941470\n" + documents + "\\\\" + std::string(1 << 20, 'd') + "\"" +
           rest,
       "", nullptr, "...\": File name too long\n"},
      {"invalid \\x escapes", start + key + "] 1797941470\n" + documents + "\\xq\\x\"" + rest,
       "prefix/drive_c/users/bob/Documentsxqx", nullptr},
      {"a lone high surrogate", start + key + "] 1797941470\n" + documents + "\\xd800\"" + rest,
       "prefix/drive_c/users/bob/Documents\xEF\xBF\xBD", nullptr},
      {"a lone low surrogate", start + key + "] 1797941470\n" + documents + "\\xdc00x\"" + rest,
       "prefix/drive_c/users/bob/Documents\xEF\xBF\xBDx", nullptr},
      {"a high surrogate at the very end", start + key + "] 1797941470\n" + documents + "\\xd83d",
       "", "the value is not a REG_SZ"},
      // The value ends at a zero byte, as at a \0: were the rest kept, every path built on it
      // would name the file before the zero, and General.con.tmp would be General.con itself.
      {"a zero byte inside the value",
       start + key + "] 1797941470\n" + documents +
           R"(\\Battlefield 2\\Profiles\\0002\\General.con)" + "\0\""s + rest,
       "", nullptr, "/General.con\": Not a directory\n"},
      {"zero bytes in the file", start + key + "] 1797941470\n\0\0"s + documents + "\"" + rest, "",
       "no such value"},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0002", con.text);  // the usual place, which must stay as it is
    write_file(registry(), c.registry);
    std::string path;
    if (!c.documents.empty()) {
      const std::string folder = wine().root() + "/" + c.documents + "/Battlefield 2/Profiles/0002";
      make_dirs(folder);
      path = folder + "/General.con";
      write_file(path, con.text);
    }
    const tree before = files();
    const tool_run result = run_telling({"2", "-f"});
    // A documents folder that leads nowhere a file can be is the system's to tell, a name that
    // long cut to what a screen holds.
    EXPECT_EQ(result.err.empty(), c.refused == nullptr) << result.err.substr(0, 200);
    if (c.refused != nullptr) {
      EXPECT_LT(result.err.size(), 4200u);
      EXPECT_TRUE(result.err.ends_with(c.refused)) << result.err.substr(0, 200);
    }
    if (!path.empty()) {
      expect_cleaned(result, banner + done(con.removed), before, path, con.cleaned);
    } else {
      EXPECT_EQ(result.out,
                banner + (c.reason != nullptr ? documents_not_found(registry(), c.reason)
                                              : general_con_missing));
      EXPECT_EQ(result.status, failed);
      EXPECT_EQ(files(), before);
    }
  }
}

}  // namespace
}  // namespace quorvane_test
