// The Linux tarball as a player gets it: unpacked into ~/.local of a home of its own with the
// README's command, and run from there with nothing but ~/.local/bin on the PATH; its manual page
// as man reads it, its bash completion sourced, and the C library it needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "package_menu_entry.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace {

const std::string tarball = QUORVANE_TARBALL;
const std::string top_folder = QUORVANE_TARBALL_TOP_FOLDER;

// The newest version of glibc's symbols that the binary asks for, and so the oldest glibc it runs
// on: what the README names. A change of compiler or C library on the build machine can move it,
// and then the README has to say so.
const std::string newest_glibc = "2.35";

const std::vector<std::string> plain_env{"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=/nonexistent"};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Version numbers such as 2.3.4 compared part by part.
std::vector<int> version_parts(const std::string& version) {
  std::vector<int> parts;
  std::istringstream in(version);
  for (std::string part; std::getline(in, part, '.');) parts.push_back(std::stoi(part));
  return parts;
}

// A home with the tarball unpacked into its ~/.local, as the README says.
class Tarball : public testing::Test {
 protected:
  void SetUp() override {
    make_dirs(local());
    const tool_run unpacked = run_program(
        {QUORVANE_TAR, "-xzf", tarball, "--strip-components=1", "-C", local()}, "", plain_env);
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  }

  std::string local() const { return home.path + ".local/"; }
  // Only the tarball's bin folder on the PATH, so that nothing of the system's is found.
  std::vector<std::string> player_env() const {
    return {"PATH=" + local() + "bin", "HOME=" + home.path, "LC_ALL=C"};
  }
  // `command` run by sh, which finds the tool on the PATH as a player's shell does.
  tool_run run_command(const std::string& command,
                       const std::vector<std::string>& extra_env = {}) const {
    std::vector<std::string> env = player_env();
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return run_program({"/bin/sh", "-c", command}, "", env);
  }

  temp_dir home;
};

// One top folder, members in the order of their names and owned by root, so that the same
// files always make the same tarball; unpacked it holds the tool, its page, its completion and
// its documents.
TEST_F(Tarball, HoldsOneFolderInNameOrderWithTheToolItsPageCompletionAndDocuments) {
  const tool_run listing = run_program(
      {QUORVANE_TAR, "--list", "--verbose", "--numeric-owner", "-zf", tarball}, "", plain_env);
  ASSERT_EQ(listing.status, 0) << listing.err;
  std::vector<std::string> names;
  for (const std::string& line : lines_of(listing.out)) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, name;
    fields >> mode >> owner >> size >> date >> time >> name;
    EXPECT_EQ(owner, "0/0") << line;
    EXPECT_EQ(name.rfind(top_folder + "/", 0), 0u) << line;
    names.push_back(name);
  }
  EXPECT_FALSE(names.empty());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << listing.out;

  EXPECT_EQ(regular_files(home.path + ".local"),
            with_menu_files("share", {
                                         "bin/quorvane",
                                         "share/bash-completion/completions/quorvane",
                                         "share/doc/quorvane/LICENSE",
                                         "share/doc/quorvane/README.md",
                                         "share/man/man1/quorvane.1.gz",
                                     }));
}

// A desktop session's PATH often lacks ~/.local/bin, where the tool lies: the entry adds it.
TEST_F(Tarball, MenuEntryOpensTheToolInATerminalWithItsIcon) {
  expect_menu_entry(local() + "share/",
                    R"(sh -c "PATH=\\"\\$PATH:\\$HOME/.local/bin\\" exec quorvane")",
                    {"PATH=/usr/bin:/bin", "HOME=" + home.path, "LC_ALL=C"});
}

// Found on the PATH alone, it shows its version and lists the profiles of a Wine prefix.
TEST_F(Tarball, ToolRunsFromLocalBinAndListsAPrefix) {
  const tool_run version = run_command("quorvane --version");
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string(banner) + version_text);
  EXPECT_EQ(version.err, "");

  temp_prefix wine;
  const std::string lines = lay_out_listed_profiles(wine.profiles());
  const tool_run list = run_command("quorvane --list", {"WINEPREFIX=" + wine.prefix()});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, list_header(wine.prefix()) + lines);
}

// man formats the page without a warning, and finds it for `man quorvane` too: man-db looks in
// ../share/man beside every folder on the PATH, so ~/.local/bin brings ~/.local/share/man.
TEST_F(Tarball, ManualPageReadsWithoutWarningsAndIsFoundThroughThePath) {
  const std::string page_path = local() + "share/man/man1/quorvane.1.gz";
  std::vector<std::string> env = plain_env;
  env.push_back("MANWIDTH=80");
  const tool_run page = run_program({QUORVANE_MAN, "--warnings", "-l", page_path}, "", env);
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(page.err, "") << "man warned about the page";
  EXPECT_NE(page.out.find("Quorvane " + std::string(QUORVANE_VERSION)), std::string::npos)
      << page.out;

  const tool_run found =
      run_program({QUORVANE_MAN, "-w", "quorvane"}, "",
                  {"PATH=" + local() + "bin:/usr/bin:/bin", "HOME=" + home.path, "LC_ALL=C"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, page_path + "\n");
}

// The completion script, sourced from ~/.local as bash-completion would load it, completes
// `quorvane ` to the profiles that the tarball's tool lists. The script reads the list with sed,
// so the system's folders follow ~/.local/bin on the PATH here, as in a player's shell.
TEST_F(Tarball, CompletionSourcedFromLocalOffersTheListedProfiles) {
  temp_prefix wine;
  for (const char* folder : {"0002", "0010"}) make_dirs(wine.profiles() + folder);
  const std::vector<std::string> env{"PATH=" + local() + "bin:/usr/bin:/bin", "HOME=" + home.path,
                                     "LC_ALL=C", "WINEPREFIX=" + wine.prefix()};
  const tool_run offered =
      run_program({QUORVANE_BASH, "--norc", "-c",
                   "source \"$1\" && COMP_WORDS=(quorvane '') && COMP_CWORD=1 && _quorvane && "
                   "printf '%s\\n' \"${COMPREPLY[@]}\"",
                   "bash", local() + "share/bash-completion/completions/quorvane"},
                  "", env);
  EXPECT_EQ(offered.status, 0) << offered.err;
  EXPECT_EQ(offered.err, "");
  EXPECT_EQ(offered.out, "0002\n0010\n-d\n-def\n-h\n-help\n-?\n/?\n");
}

// libstdc++ and libgcc are linked in, so the binary needs only glibc's libraries, and of glibc
// no symbol newer than the version the README names.
TEST_F(Tarball, ToolNeedsOnlyGlibcAndNoNewerThanTheReadmeSays) {
  const tool_run headers =
      run_program({QUORVANE_OBJDUMP, "-p", local() + "bin/quorvane"}, "", plain_env);
  ASSERT_EQ(headers.status, 0) << headers.err;
  const std::vector<std::string> glibc_libraries{"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"};
  std::vector<std::string> needed;
  std::string newest;
  for (const std::string& line : lines_of(headers.out)) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.size() == 2 && words[0] == "NEEDED") {
      needed.push_back(words[1]);
      EXPECT_NE(std::find(glibc_libraries.begin(), glibc_libraries.end(), words[1]),
                glibc_libraries.end())
          << words[1] << " is not glibc's";
    }
    // A version reference reads "0x0d696914 0x00 08 GLIBC_2.4".
    if (words.size() == 4 && words[3].rfind("GLIBC_", 0) == 0 && words[3].size() > 6 &&
        std::isdigit(static_cast<unsigned char>(words[3][6]))) {
      const std::string version = words[3].substr(6);
      if (newest.empty() || version_parts(version) > version_parts(newest)) newest = version;
    }
  }
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end()) << headers.out;
  EXPECT_EQ(newest, newest_glibc) << headers.out;
}

}  // namespace
