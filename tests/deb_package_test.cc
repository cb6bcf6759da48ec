// The .deb as a player gets it: unpacked with dpkg -x into a folder of its own, as dpkg would
// install it, with its control fields, its manual page read by man, and the installed tool run.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "package_menu_entry.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace {

const std::string deb = QUORVANE_DEB;
const std::string version = QUORVANE_VERSION;

const std::vector<std::string> plain_env{"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=/nonexistent"};

// The package unpacked into a temporary root, as dpkg installs it under /.
class DebPackage : public testing::Test {
 protected:
  void SetUp() override {
    const tool_run unpacked = run_program({QUORVANE_DPKG_DEB, "-x", deb, root.path}, "", plain_env);
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  }

  temp_dir root;
};

TEST_F(DebPackage, InstallsTheToolItsManualPageAndItsDocuments) {
  const std::string root_dir = root.path.substr(0, root.path.size() - 1);  // without its '/'
  EXPECT_EQ(regular_files(root_dir),
            with_menu_files("usr/share", {
                                             "usr/bin/quorvane",
                                             "usr/share/bash-completion/completions/quorvane",
                                             "usr/share/doc/quorvane/README.md",
                                             "usr/share/doc/quorvane/changelog.gz",
                                             "usr/share/doc/quorvane/copyright",
                                             "usr/share/man/man1/quorvane.1.gz",
                                         }));

  const tool_run help = run_program({root.path + "usr/bin/quorvane", "-h"}, "", plain_env);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, std::string(banner) + usage_text);
  EXPECT_EQ(help.err, "");
}

TEST_F(DebPackage, MenuEntryOpensTheToolInATerminalWithItsIcon) {
  expect_menu_entry(
      root.path + "usr/share/", "quorvane",
      {"PATH=" + root.path + "usr/bin:/usr/bin:/bin", "HOME=/nonexistent", "LC_ALL=C"});
}

TEST_F(DebPackage, ControlFieldsNameThePackageAndWhatItNeeds) {
  const auto field = [](const std::string& name) {
    const tool_run run = run_program({QUORVANE_DPKG_DEB, "--field", deb, name}, "", plain_env);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  };
  EXPECT_EQ(field("Package"), "quorvane\n");
  EXPECT_EQ(field("Version"), version + "\n");
  EXPECT_EQ(field("Architecture"), std::string(QUORVANE_DEB_ARCHITECTURE) + "\n");
  const std::string depends = field("Depends");
  EXPECT_NE(depends.find("libc6 (>= "), std::string::npos) << depends;
  EXPECT_NE(depends.find("libstdc++6 (>= "), std::string::npos) << depends;
  const std::string description = field("Description");
  EXPECT_EQ(description.substr(0, description.find('\n')),
            "remove the server history and favourites from Battlefield 2 profiles");
  EXPECT_NE(description.find("\n Battlefield 2 keeps"), std::string::npos) << description;
}

// man formats the installed, compressed page without a warning, and the page names every
// argument that the usage text names, and what the tool leaves on the disk.
TEST_F(DebPackage, ManualPageReadsWithoutWarningsAndNamesEveryArgument) {
  std::vector<std::string> env = plain_env;
  env.push_back("MANWIDTH=80");
  const tool_run page = run_program(
      {QUORVANE_MAN, "--warnings", "-l", root.path + "usr/share/man/man1/quorvane.1.gz"}, "", env);
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(page.err, "") << "man warned about the page";
  EXPECT_NE(page.out.find("Quorvane " + version), std::string::npos) << page.out;
  for (const char* text :
       {"quorvane [profile [-f]]", "-d, -def", "-f", "-h, -help, -?, /?", "--help", "--version",
        "--list", "--keep-favourites", "--no-wait", "--undo", "WINEPREFIX", "$HOME/.wine",
        "~/Games/*", "General.con.tmp", "255"}) {
    EXPECT_NE(page.out.find(text), std::string::npos) << text << " is missing from\n" << page.out;
  }
}

// The installed tool carries what Debian's hardened builds give a program, as hardening-check
// reads it back: position-independent, stack protectors, fortified C library calls, relocations
// read-only and bound at start, and control-flow protection where the system can mark it. GCC's
// stack-clash probes are a loop that hardening-check does not recognise, so on amd64 the test
// finds the probe itself, and the branch targets that -fcf-protection marks.
TEST_F(DebPackage, InstalledToolIsHardened) {
  if (std::string(QUORVANE_HARDENING_SKIP) != "") GTEST_SKIP() << QUORVANE_HARDENING_SKIP;
  const std::string tool = root.path + "usr/bin/quorvane";
  std::vector<std::string> check{QUORVANE_HARDENING_CHECK};
  const std::string cet_marking_missing = QUORVANE_CET_MARKING_MISSING;
  if (!cet_marking_missing.empty()) {
    check.push_back("--nocfprotection");
    std::cout << "hardening-check without its control-flow check: " << cet_marking_missing << ".\n";
  }
  check.push_back(tool);
  const tool_run hardening = run_program(check, "", plain_env);
  EXPECT_EQ(hardening.status, 0) << hardening.out << hardening.err;

  if (std::string(QUORVANE_DEB_ARCHITECTURE) != "amd64") return;
  const tool_run code = run_program({QUORVANE_OBJDUMP, "-d", tool}, "", plain_env);
  ASSERT_EQ(code.status, 0) << code.err;
  EXPECT_NE(code.out.find("orq    $0x0,(%rsp)"), std::string::npos) << "no stack-clash probe";
  EXPECT_NE(code.out.find("endbr64"), std::string::npos) << "no branch target marked";
}

}  // namespace
