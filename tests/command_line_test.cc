#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct expected_line {
  run_kind run;
  int profile_number = 0;
  bool use_default = false;
  bool fast = false;
  const char* unknown_option = nullptr;
  bool keep_favourites = false;
  bool no_wait = false;
  bool undo = false;
};

struct command_line_case {
  std::vector<std::string> args;  // after the program's name
  expected_line expected;
};

void check(const std::vector<command_line_case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<const char*> argv{"quorvane"};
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
      EXPECT_EQ(line.undo, c.expected.undo);
    }
    EXPECT_EQ(line.no_wait, c.expected.no_wait);
    if (c.expected.unknown_option != nullptr) {
      ASSERT_NE(line.unknown_option, nullptr);
      EXPECT_STREQ(line.unknown_option, c.expected.unknown_option);
    } else {
      EXPECT_EQ(line.unknown_option, nullptr);
    }
  }
}

TEST(CommandLine, ClassicArgumentsKeepTheirRules) {
  check({
      {{}, {.run = run_kind::ask_profile}},
      {{"2"}, {.run = run_kind::clean, .profile_number = 2}},
      {{"0002", "-f"}, {.run = run_kind::clean, .profile_number = 2, .fast = true}},
      {{"2", "-f", "x"}, {.run = run_kind::clean, .profile_number = 2}},
      {{"2", "x", "-f"}, {.run = run_kind::clean, .profile_number = 2}},
      {{"2", "-F"}, {.run = run_kind::clean, .profile_number = 2}},
      {{"999", "-f"}, {.run = run_kind::clean, .profile_number = 999, .fast = true}},
      {{"-d"}, {.run = run_kind::clean, .use_default = true}},
      {{"-def", "-f"}, {.run = run_kind::clean, .use_default = true, .fast = true}},
      {{"-h"}, {.run = run_kind::usage}},
      {{"-help", "2", "-f"}, {.run = run_kind::usage}},
      {{"-?"}, {.run = run_kind::usage}},
      {{"/?", "-f"}, {.run = run_kind::usage}},
      {{"2", "-h"}, {.run = run_kind::clean, .profile_number = 2}},
      {{"-H"}, {.run = run_kind::invalid_profile}},
      {{"-D", "-f"}, {.run = run_kind::invalid_profile}},
      {{"-f"}, {.run = run_kind::invalid_profile}},
      {{"1000", "-f"}, {.run = run_kind::invalid_profile}},
      {{""}, {.run = run_kind::invalid_profile}},
  });
}

// What remains without the long options is read as if they had never been there.
TEST(CommandLine, LongOptionsAreTakenOutWhereverTheyStand) {
  check({
      {{"--help", "2", "-f"}, {.run = run_kind::help}},
      {{"2", "--help", "-f"}, {.run = run_kind::help}},
      {{"2", "-f", "--help"}, {.run = run_kind::help}},
      {{"--version"}, {.run = run_kind::version}},
      {{"-d", "-f", "--version"}, {.run = run_kind::version}},
      {{"--help", "-h"}, {.run = run_kind::help}},
      {{"--version", "-h"}, {.run = run_kind::version}},
      {{"1000", "--help"}, {.run = run_kind::help}},
      {{"--keep-favourites", "2", "-f"},
       {.run = run_kind::clean, .profile_number = 2, .fast = true, .keep_favourites = true}},
      {{"2", "--keep-favourites", "-f"},
       {.run = run_kind::clean, .profile_number = 2, .fast = true, .keep_favourites = true}},
      {{"-d", "-f", "--keep-favourites"},
       {.run = run_kind::clean, .use_default = true, .fast = true, .keep_favourites = true}},
      {{"--keep-favourites"}, {.run = run_kind::ask_profile}},
      {{"-d", "--no-wait", "-f"},
       {.run = run_kind::clean, .use_default = true, .fast = true, .no_wait = true}},
      {{"--no-wait", "abc"}, {.run = run_kind::invalid_profile, .no_wait = true}},
      {{"--no-wait"}, {.run = run_kind::ask_profile, .no_wait = true}},
      {{"2", "--undo"}, {.run = run_kind::clean, .profile_number = 2, .undo = true}},
      {{"--undo", "-d", "-f"},
       {.run = run_kind::clean, .use_default = true, .fast = true, .undo = true}},
      {{"2", "-f", "--undo", "--keep-favourites"},
       {.run = run_kind::clean,
        .profile_number = 2,
        .fast = true,
        .keep_favourites = true,
        .undo = true}},
      {{"--undo", "--list"}, {.run = run_kind::list}},
      {{"--list"}, {.run = run_kind::list}},
      {{"--list", "1000", "--keep-favourites"}, {.run = run_kind::list}},
      {{"2", "-f", "--list"}, {.run = run_kind::list}},
      {{"--list", "--version"}, {.run = run_kind::version}},
      {{"--list", "--help"}, {.run = run_kind::help}},
      {{"--list", "--lis"}, {.run = run_kind::unknown_option, .unknown_option = "--lis"}},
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
  check({
      {{"--nope"}, {.run = run_kind::unknown_option, .unknown_option = "--nope"}},
      {{"2", "-f", "--nope"}, {.run = run_kind::unknown_option, .unknown_option = "--nope"}},
      {{"2", "--f"}, {.run = run_kind::unknown_option, .unknown_option = "--f"}},
      {{"--help", "--a", "--b"}, {.run = run_kind::unknown_option, .unknown_option = "--a"}},
      {{"--version", "-h", "--"}, {.run = run_kind::unknown_option, .unknown_option = "--"}},
      {{"--HELP"}, {.run = run_kind::unknown_option, .unknown_option = "--HELP"}},
      {{"--help="}, {.run = run_kind::unknown_option, .unknown_option = "--help="}},
      {{"--versio"}, {.run = run_kind::unknown_option, .unknown_option = "--versio"}},
      {{"abc", "--x"}, {.run = run_kind::unknown_option, .unknown_option = "--x"}},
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
      {"--no-wait", &command_line::no_wait}, {"--undo", &command_line::undo},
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
    for (const auto& other : known) {
      EXPECT_EQ(line.*other.given, other.given == option.given) << other.name;
    }
    EXPECT_NE(help.find(std::string("\n  ") + option.name + " "), std::string::npos) << help;
  }
}

}  // namespace
