// The RPM as a Fedora player gets it: installed by rpm into a root of its own with a fresh
// database, checked by rpm against its own header, and the installed tool run; and the header's
// name, licence, changelog and dependencies.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "package_menu_entry.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace {

const std::string rpm_package = QUORVANE_RPM_PACKAGE;
const std::string version = QUORVANE_VERSION;
// Where the database goes inside the root, named so that rpm does not make it under $HOME there,
// where Debian's rpm would.
const std::string database = "/var/lib/rpm";

const std::vector<std::string> plain_env{"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=/nonexistent"};

tool_run rpm(std::vector<std::string> args) {
  args.insert(args.begin(), QUORVANE_RPM);
  return run_program(args, "", plain_env);
}

// A query of the package file's header with rpm's --queryformat.
std::string header(const std::string& format) {
  const tool_run query = rpm({"--query", "--package", "--queryformat", format, rpm_package});
  EXPECT_EQ(query.status, 0) << query.err;
  return query.out;
}

// The package installed with rpm into a temporary root whose database was made just before.
class RpmPackage : public testing::Test {
 protected:
  void SetUp() override {
    const tool_run made = rpm({"--root", root_dir(), "--dbpath", database, "--initdb"});
    ASSERT_EQ(made.status, 0) << made.err;
    const tool_run installed =
        rpm({"--root", root_dir(), "--dbpath", database, "-i", "--nodeps", rpm_package});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  }

  std::string root_dir() const { return root.path.substr(0, root.path.size() - 1); }

  temp_dir root;
};

// The installed files are the package's and no others, rpm finds each as its header describes it
// (size, digest, mode, date, link), and the installed tool runs.
TEST_F(RpmPackage, InstallsTheToolItsManualPageAndItsDocuments) {
  std::vector<std::string> files = regular_files(root_dir());
  std::erase_if(
      files, [](const std::string& name) { return name.rfind(database.substr(1) + "/", 0) == 0; });
  EXPECT_EQ(files,
            with_menu_files("usr/share", {
                                             "usr/bin/quorvane",
                                             "usr/share/bash-completion/completions/quorvane",
                                             "usr/share/doc/quorvane/LICENSE",
                                             "usr/share/doc/quorvane/README.md",
                                             "usr/share/man/man1/quorvane.1.gz",
                                         }));

  // Owners are left out: a user who is not root installs the files as their own.
  const tool_run verified = rpm({"--root", root_dir(), "--dbpath", database, "--verify", "--nodeps",
                                 "--nouser", "--nogroup", "quorvane"});
  EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
  EXPECT_EQ(verified.out, "");

  const tool_run help = run_program({root.path + "usr/bin/quorvane", "-h"}, "", plain_env);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, std::string(banner) + usage_text);
  EXPECT_EQ(help.err, "");
}

TEST_F(RpmPackage, MenuEntryOpensTheToolInATerminalWithItsIcon) {
  expect_menu_entry(
      root.path + "usr/share/", "quorvane",
      {"PATH=" + root.path + "usr/bin:/usr/bin:/bin", "HOME=/nonexistent", "LC_ALL=C"});
}

// The header names the package, its MIT licence, the licence file as one, the libraries the
// binary links (as rpmbuild found them), and has the changelog of the .deb in RPM's form. The
// package owns its documents' folder and no folder of the system's.
TEST(RpmHeader, NamesThePackageItsLicenceItsLibrariesAndItsChangelog) {
  EXPECT_EQ(header("%{NAME} %{VERSION} %{RELEASE} %{ARCH} %{LICENSE}"),
            "quorvane " + version + " 1 " + QUORVANE_RPM_ARCHITECTURE + " MIT");
  EXPECT_EQ(header("%{SUMMARY}"),
            "Remove the server history and favourites from Battlefield 2 profiles");
  EXPECT_EQ(header("%{BUILDHOST}"), "reproducible");

  const std::string flags = header("[%{FILEFLAGS:fflags} %{FILENAMES}\n]");
  EXPECT_NE(flags.find("l /usr/share/doc/quorvane/LICENSE\n"), std::string::npos) << flags;
  const std::string modes = header("[%{FILEMODES:perms} %{FILENAMES}\n]");
  EXPECT_NE(modes.find("-rwxr-xr-x /usr/bin/quorvane\n"), std::string::npos) << modes;
  std::vector<std::string> folders;
  std::istringstream lines(modes);
  for (std::string line; std::getline(lines, line);) {
    if (line[0] == 'd') folders.push_back(line.substr(line.find(' ') + 1));
  }
  EXPECT_EQ(folders, std::vector<std::string>{"/usr/share/doc/quorvane"}) << modes;

  const tool_run requires_ = rpm({"--query", "--package", "--requires", rpm_package});
  EXPECT_EQ(requires_.status, 0) << requires_.err;
  EXPECT_NE(requires_.out.find("libc.so.6()(64bit)\n"), std::string::npos) << requires_.out;
  EXPECT_NE(requires_.out.find("libstdc++.so.6()(64bit)\n"), std::string::npos) << requires_.out;

  // The newest entry first: its date, who made it, the version and release, then its items.
  const std::string changelog =
      header("[* %{CHANGELOGTIME:day} %{CHANGELOGNAME}\n%{CHANGELOGTEXT}\n\n]");
  const std::regex heading(
      "\\* (Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z][a-z] [0-9]{2} [0-9]{4} "
      "The Quorvane developers <quorvane@example.org> - " +
      std::regex_replace(version, std::regex("\\."), "\\.") + "-1");
  EXPECT_TRUE(std::regex_match(changelog.substr(0, changelog.find('\n')), heading)) << changelog;
  EXPECT_NE(changelog.find("\n- First release: removes the server history and favourite servers "
                           "from one\n  Battlefield 2 profile,"),
            std::string::npos)
      << changelog;
}

}  // namespace
