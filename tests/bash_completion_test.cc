// The bash completion script as bash runs it: sourced, and its function called with the words
// typed so far in COMP_WORDS and COMP_CWORD, with the built tool as the command.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "tool_runner.h"

namespace {

using words = std::vector<std::string>;

// What the completion offers for `typed` (after the command's name), the last word being the
// one completed, with `env` as the shell's environment.
words complete(const words& typed, const std::vector<std::string>& env) {
  std::vector<std::string> argv{
      "/bin/bash",
      "--norc",
      "-c",
      "source \"$1\" && COMP_WORDS=(\"${@:2}\") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && "
      "_quorvane && printf '%s\\n' \"${COMPREPLY[@]}\"",
      "bash",
      QUORVANE_BASH_COMPLETION,
      tool_path};
  argv.insert(argv.end(), typed.begin(), typed.end());
  const tool_run run = run_program(argv, "", env);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  words offered;
  std::size_t start = 0;
  for (std::size_t lf = run.out.find('\n'); lf != std::string::npos;
       lf = run.out.find('\n', start)) {
    if (lf > start) offered.push_back(run.out.substr(start, lf - start));
    start = lf + 1;
  }
  return offered;
}

class BashCompletion : public testing::Test {
 protected:
  void SetUp() override {
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash to run the script in";
    for (const char* folder : {"0000", "0002", "0010", "0999", "1000", "abcd", "00001"}) {
      make_dirs(wine_.profiles() + folder);
    }
  }
  std::vector<std::string> env() const {
    return {"WINEPREFIX=" + wine_.prefix(), "HOME=/nonexistent", "PATH=/usr/bin:/bin"};
  }

  temp_prefix wine_;
};

const words switches{"-d", "-def", "-h", "-help", "-?", "/?"};
// Every long option the tool knows, in the order the help lists them.
const words known_options = [] {
  words names;
  for (const long_option& option : long_options) names.emplace_back(option.name);
  return names;
}();

words cat(words a, const words& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Profiles as the tool lists them, but only those it takes as a profile number.
TEST_F(BashCompletion, FirstArgumentCompletesToTheListedProfilesAndTheSwitches) {
  const struct {
    words typed;
    words offered;
  } cases[] = {
      {{""}, cat({"0002", "0010", "0999"}, switches)},
      {{"00"}, {"0002", "0010"}},
      {{"001"}, {"0010"}},
      {{"-"}, {"-d", "-def", "-h", "-help", "-?"}},
      {{"-de"}, {"-def"}},
      {{"--keep-favourites", ""}, cat({"0002", "0010", "0999"}, switches)},
      {{"2", ""}, {"-f"}},
      {{"2", "--keep-favourites", ""}, {"-f"}},
      {{"2", "-f", ""}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    EXPECT_EQ(complete(c.typed, env()), c.offered);
  }
}

TEST_F(BashCompletion, DashedWordsCompleteToTheLongOptionsAnywhere) {
  const struct {
    words typed;
    words offered;
  } cases[] = {
      {{"--"}, known_options},
      {{"--k"}, {"--keep-favourites"}},
      {{"-d", "-f", "--n"}, {"--no-wait"}},
      {{"2", "--l"}, {"--list"}},
      {{"2", "--u"}, {"--undo"}},
      {{"2", "-f", "--ve"}, {"--version"}},
      {{"--x"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    EXPECT_EQ(complete(c.typed, env()), c.offered);
  }
}

// The tool finds the prefix, so a launcher's prefix counts as it does for a cleaning.
TEST_F(BashCompletion, ProfilesInALaunchersPrefixAreOffered) {
  const std::string home = wine_.root() + "/home";
  const std::string profiles = make_wine_prefix(home + "/Games/battlefield-2");
  make_dirs(profiles + "0007");
  EXPECT_EQ(complete({"0"}, {"HOME=" + home, "PATH=/usr/bin:/bin"}), words{"0007"});
  EXPECT_EQ(complete({"0"}, {"HOME=" + wine_.root() + "/nobody", "PATH=/usr/bin:/bin"}), words{});
}

}  // namespace
