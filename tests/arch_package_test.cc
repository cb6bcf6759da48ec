// The Arch package as makepkg made it (arch_package.sh): its fields and files as pacman reads them
// from the package, the .SRCINFO beside the PKGBUILD as makepkg prints it, and the package
// installed by pacman into a scratch root of its own, run there, and removed again.
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "package_menu_entry.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace {

const std::string package = QUORVANE_ARCH_PACKAGE;
const std::string version = QUORVANE_VERSION;

const std::vector<std::string> plain_env{"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=/nonexistent"};

tool_run pacman(std::vector<std::string> args) {
  args.insert(args.begin(), QUORVANE_PACMAN);
  return run_program(args, "", plain_env);
}

// The value of `field` in what `pacman -Qip` shows ("Name            : quorvane").
std::string info_field(const std::string& info, const std::string& field) {
  std::istringstream lines(info);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(field + " ", 0) == 0 && line.find(" : ") != std::string::npos) {
      return line.substr(line.find(" : ") + 3);
    }
  }
  return "(missing)";
}

// The fields that pacman shows of the package file, and the files it lists in it: the .deb's,
// with the licence where Arch keeps licences.
TEST(ArchPackageFile, PacmanShowsItsFieldsAndFiles) {
  const tool_run info = pacman({"--query", "--info", "--file", package});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info_field(info.out, "Name"), "quorvane");
  EXPECT_EQ(info_field(info.out, "Version"), version + "-1");
  EXPECT_EQ(info_field(info.out, "Architecture"), "x86_64");
  EXPECT_EQ(info_field(info.out, "Licenses"), "MIT");
  EXPECT_EQ(info_field(info.out, "Depends On"), "gcc-libs  glibc");
  EXPECT_EQ(info_field(info.out, "Description"),
            "Remove the server history and favourites from Battlefield 2 profiles");
  EXPECT_EQ(info_field(info.out, "Packager"), "The Quorvane developers <quorvane@example.org>");

  const tool_run listed = pacman({"--query", "--list", "--file", package});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> files;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.rfind("quorvane /", 0), 0u) << line;
    if (line.back() != '/') files.push_back(line.substr(std::string("quorvane /").size()));
  }
  EXPECT_EQ(files,
            with_menu_files("usr/share", {
                                             "usr/bin/quorvane",
                                             "usr/share/bash-completion/completions/quorvane",
                                             "usr/share/doc/quorvane/README.md",
                                             "usr/share/licenses/quorvane/LICENSE",
                                             "usr/share/man/man1/quorvane.1.gz",
                                         }));
}

// What an AUR submission carries beside the PKGBUILD: the .SRCINFO that the build made from its
// template is the one that makepkg --printsrcinfo prints for that PKGBUILD.
TEST(ArchPackageFile, SrcinfoIsWhatMakepkgPrints) {
  const std::string made = read_file(QUORVANE_ARCH_SOURCES "/.SRCINFO");
  EXPECT_NE(made, "");
  EXPECT_EQ(made, read_file(QUORVANE_ARCH_PRINTED_SRCINFO));
}

// The package installed by pacman into a scratch root with a database of its own, as a player's
// `makepkg -si` installs it (its dependencies are not pulled: no Arch repository is at hand).
class ArchPackage : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "pacman installs packages only as root";
    make_dirs(root.path + "var/lib/pacman");
    const tool_run installed =
        pacman(with_root({"--upgrade", "--noconfirm", "--nodeps", "--nodeps", package}));
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  }

  // `args` for pacman with the scratch root, its database, and the log and cache inside it.
  std::vector<std::string> with_root(std::vector<std::string> args) const {
    for (const std::string& option :
         {"--root=" + root.path, "--dbpath=" + root.path + "var/lib/pacman",
          "--logfile=" + root.path + "var/log/pacman.log",
          "--cachedir=" + root.path + "var/cache/pacman/pkg"}) {
      args.insert(args.begin(), option);
    }
    return args;
  }
  std::string root_dir() const { return root.path.substr(0, root.path.size() - 1); }

  temp_dir root;
};

// The installed tool runs, man finds its page and reads it without a warning, bash loads its
// completion, and the menu entry and the icons are in place.
TEST_F(ArchPackage, InstalledToolRunsWithItsPageCompletionAndMenuEntry) {
  const tool_run shown = run_program({root.path + "usr/bin/quorvane", "--version"}, "", plain_env);
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, std::string(banner) + version_text);

  const std::string page = root.path + "usr/share/man/man1/quorvane.1.gz";
  const tool_run found = run_program({QUORVANE_MAN, "-w", "quorvane"}, "",
                                     {"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=/nonexistent",
                                      "MANPATH=" + root.path + "usr/share/man"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, page + "\n");
  std::vector<std::string> env = plain_env;
  env.push_back("MANWIDTH=80");
  const tool_run read = run_program({QUORVANE_MAN, "--warnings", "-l", page}, "", env);
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.err, "") << "man warned about the page";
  EXPECT_NE(read.out.find("Quorvane " + version), std::string::npos) << read.out;

  const tool_run completion =
      run_program({QUORVANE_BASH, "--norc", "-c", "source \"$1\" && complete -p quorvane", "bash",
                   root.path + "usr/share/bash-completion/completions/quorvane"},
                  "", plain_env);
  EXPECT_EQ(completion.status, 0) << completion.err;
  EXPECT_EQ(completion.out, "complete -F _quorvane quorvane\n");

  expect_menu_entry(
      root.path + "usr/share/", "quorvane",
      {"PATH=" + root.path + "usr/bin:/usr/bin:/bin", "HOME=/nonexistent", "LC_ALL=C"});
}

// pacman -R takes away every file and folder that the package brought, and leaves only pacman's
// own database.
TEST_F(ArchPackage, RemovalLeavesNothingBehind) {
  const tool_run removed = pacman(with_root({"--remove", "--noconfirm", "quorvane"}));
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  for (const auto& [name, content] : snapshot(root_dir())) {
    EXPECT_TRUE(name.rfind("var", 0) == 0) << name << " is left behind";
  }
  EXPECT_EQ(regular_files(root_dir()),
            std::vector<std::string>{"var/lib/pacman/local/ALPM_DB_VERSION"});
}

}  // namespace
