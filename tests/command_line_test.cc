/*
 * Feeds argument lists to read_command_line and compares the command_line it returns with what is
 * expected. Tables of cases go through check, which puts the program's name in front of each list
 * and compares the fields that matter for the expected run. One direct call looks at the help and
 * version flags, which check leaves alone. The last test ties long_options, the text of print_help
 * and the flags together.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tables fill this by position, so a member put in the middle would shift the values of the
// rows below. {run_kind::clean, 2, false, true} means profile 2, not the default one, with fast
// set; members left out keep the values given here.
struct expected_line {
  run_kind run;
  int profile_number = 0;
  bool use_default = false;
  bool fast = false;
  const char* unknown_option = nullptr;
  bool keep_favourites = false;
  bool no_wait = false;
};

struct command_line_case {
  std::vector<std::string> args;  // after the program's name
  expected_line expected;
};

// no_wait and unknown_option are compared for every run, the other options only for a clean one:
// the row for --list 1000 --keep-favourites leaves keep_favourites unset and claims nothing about
// it.
void check(const std::vector<command_line_case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<const char*> argv{"quorvane"};
    // The pointers lead into the case's own strings, which outlive the call and the comparisons.
    // No null pointer follows the last one, so the reader has to stop at the count.
    for (const std::string& arg : c.args) argv.push_back(arg.c_str());
    const command_line line = read_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.run, c.expected.run);
    if (c.expected.run == run_kind::clean) {
      EXPECT_EQ(line.use_default, c.expected.use_default);
      if (!c.expected.use_default) {
        EXPECT_EQ(line.profile_number, c.expected.profile_number);
      }
      EXPECT_EQ(line.fast, c.expected.fast);
      EXPECT_EQ(line.keep_favourites, c.expected.keep_favourites);
    }
    EXPECT_EQ(line.no_wait, c.expected.no_wait);
    if (c.expected.unknown_option != nullptr) {
      // A null pointer ends check here, so the table's later cases do not run.
      ASSERT_NE(line.unknown_option, nullptr);
      EXPECT_STREQ(line.unknown_option, c.expected.unknown_option);
    } else {
      EXPECT_EQ(line.unknown_option, nullptr);
    }
  }
}

TEST(CommandLine, ClassicArgumentsKeepTheirRules) {
  // -f counts only as the second of exactly two arguments: 2 -f x and 2 x -f both clean profile 2
  // without fast. The usage forms count only in first place, whatever follows them. Leading zeros
  // do not matter, so 0002 is 2, but letter case does.
  check({
      {{}, {run_kind::ask_profile}},
      {{"2"}, {run_kind::clean, 2}},
      {{"0002", "-f"}, {run_kind::clean, 2, false, true}},
      {{"2", "-f", "x"}, {run_kind::clean, 2}},
      {{"2", "x", "-f"}, {run_kind::clean, 2}},
      {{"2", "-F"}, {run_kind::clean, 2}},
      {{"999", "-f"}, {run_kind::clean, 999, false, true}},
      {{"-d"}, {run_kind::clean, 0, true}},
      {{"-def", "-f"}, {run_kind::clean, 0, true, true}},
      {{"-h"}, {run_kind::usage}},
      {{"-help", "2", "-f"}, {run_kind::usage}},
      {{"-?"}, {run_kind::usage}},
      {{"/?", "-f"}, {run_kind::usage}},
      {{"2", "-h"}, {run_kind::clean, 2}},
      {{"-H"}, {run_kind::invalid_profile}},
      {{"-D", "-f"}, {run_kind::invalid_profile}},
      {{"-f"}, {run_kind::invalid_profile}},
      {{"1000", "-f"}, {run_kind::invalid_profile}},
      {{""}, {run_kind::invalid_profile}},
  });
}

// What remains without the long options is read as if they had never been there.
TEST(CommandLine, LongOptionsAreTakenOutWhereverTheyStand) {
  // Help and version go before list, and list before the classic reading, so --list 1000 does not
  // end as an invalid profile. In 2 --keep-favourites -f, taking the option out leaves two
  // arguments, 2 -f, and fast is set.
  check({
      {{"--help", "2", "-f"}, {run_kind::help}},
      {{"2", "--help", "-f"}, {run_kind::help}},
      {{"2", "-f", "--help"}, {run_kind::help}},
      {{"--version"}, {run_kind::version}},
      {{"-d", "-f", "--version"}, {run_kind::version}},
      {{"--help", "-h"}, {run_kind::help}},
      {{"--version", "-h"}, {run_kind::version}},
      {{"1000", "--help"}, {run_kind::help}},
      {{"--keep-favourites", "2", "-f"}, {run_kind::clean, 2, false, true, nullptr, true}},
      {{"2", "--keep-favourites", "-f"}, {run_kind::clean, 2, false, true, nullptr, true}},
      {{"-d", "-f", "--keep-favourites"}, {run_kind::clean, 0, true, true, nullptr, true}},
      {{"--keep-favourites"}, {run_kind::ask_profile}},
      {{"-d", "--no-wait", "-f"}, {run_kind::clean, 0, true, true, nullptr, false, true}},
      {{"--no-wait", "abc"}, {run_kind::invalid_profile, 0, false, false, nullptr, false, true}},
      {{"--no-wait"}, {run_kind::ask_profile, 0, false, false, nullptr, false, true}},
      {{"--list"}, {run_kind::list}},
      {{"--list", "1000", "--keep-favourites"}, {run_kind::list}},
      {{"2", "-f", "--list"}, {run_kind::list}},
      {{"--list", "--version"}, {run_kind::version}},
      {{"--list", "--help"}, {run_kind::help}},
      {{"--list", "--lis"}, {run_kind::unknown_option, 0, false, false, "--lis"}},
  });
  // The classic reading of the rest is made all the same: "-f" is the second of two here.
  const char* argv[] = {"quorvane", "--help", "7", "--version", "-f", "--help"};
  const command_line line = read_command_line(6, argv);
  EXPECT_EQ(line.run, run_kind::help);
  EXPECT_TRUE(line.help);
  EXPECT_TRUE(line.version);
  EXPECT_EQ(line.profile_number, 7);
  EXPECT_TRUE(line.fast);
}

TEST(CommandLine, UnknownLongOptionWinsOverEverythingAndTheFirstIsNamed) {
  // Names must match whole and in the same letter case: --versio and --help= are both unknown. A
  // bare -- is unknown too, not a mark that ends the options.
  check({
      {{"--nope"}, {run_kind::unknown_option, 0, false, false, "--nope"}},
      {{"2", "-f", "--nope"}, {run_kind::unknown_option, 0, false, false, "--nope"}},
      {{"2", "--f"}, {run_kind::unknown_option, 0, false, false, "--f"}},
      {{"--help", "--a", "--b"}, {run_kind::unknown_option, 0, false, false, "--a"}},
      {{"--version", "-h", "--"}, {run_kind::unknown_option, 0, false, false, "--"}},
      {{"--HELP"}, {run_kind::unknown_option, 0, false, false, "--HELP"}},
      {{"--help="}, {run_kind::unknown_option, 0, false, false, "--help="}},
      {{"--versio"}, {run_kind::unknown_option, 0, false, false, "--versio"}},
      {{"abc", "--x"}, {run_kind::unknown_option, 0, false, false, "--x"}},
  });
}

// The options a player may give, each with what it asks for: a new option, or one that sets
// another flag, must be added here too.
TEST(CommandLine, TheKnownLongOptionsAreTheOnesTheHelpListsEachWithItsFlag) {
  const struct {
    const char* name;
    bool command_line::*given;
  } known[] = {
      {"--help", &command_line::help},       {"--version", &command_line::version},
      {"--list", &command_line::list},       {"--keep-favourites", &command_line::keep_favourites},
      {"--no-wait", &command_line::no_wait},
  };
  std::vector<std::string> names;
  for (const long_option& option : long_options) names.emplace_back(option.name);
  std::vector<std::string> expected;
  for (const auto& option : known) expected.emplace_back(option.name);
  EXPECT_EQ(names, expected) << "in the order the help lists them";

  testing::internal::CaptureStdout();
  print_help();
  const std::string help = testing::internal::GetCapturedStdout();
  for (const auto& option : known) {
    SCOPED_TRACE(option.name);
    const char* argv[] = {"quorvane", option.name};
    const command_line line = read_command_line(2, argv);
    EXPECT_EQ(line.unknown_option, nullptr);
    // With one option given alone, its own flag must be true and the other four false.
    for (const auto& other : known) {
      EXPECT_EQ(line.*other.given, other.given == option.given) << other.name;
    }
    // The line break and two spaces before the name, and the space after it, demand a help line
    // that starts with the option; a mention within a sentence does not count.
    EXPECT_NE(help.find(std::string("\n  ") + option.name + " "), std::string::npos) << help;
  }
}

}  // namespace
