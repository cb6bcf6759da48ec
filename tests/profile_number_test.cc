#include "profile_number.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct number_case {
  const char* text;
  int number;  // 0: refused
};

TEST(ProfileNumber, ReadsTheLeadingDecimalNumberAndTruncatesIt) {
  const number_case cases[] = {
      {"2", 2},
      {"0002", 2},
      {"12abc", 12},
      {"7.9", 7},
      {"1e2", 100},
      {"1d2", 100},
      {"1D2", 100},
      {"1E+2", 100},
      {"5e", 5},
      {"5e+", 5},
      {"5d-", 5},
      {"12+3", 12},
      {"999", 999},
      {"1", 1},
      {"+5", 5},
      {" \t\n5", 5},
      {"5.", 5},
      // The nearest double decides, not the digits as written.
      {"999.9999999999999", 999},
      {"0.99999999999999999999", 1},
      {"2.99999999999999999", 3},
      {"0.9999999999999999999999", 1},
      {"4.99999999999999999999e2", 500},
      {"1000e-1", 100},
      {"0.5e1", 5},
      {".5e1", 5},
      {"12.5e-1", 1},
      {"0000000000000000000000000000000000000000000000000000000000000000000042", 42},
      {"2e0x", 2},
      {"3 4", 3},
  };
  for (const number_case& c : cases) {
    SCOPED_TRACE(c.text);
    int number = -7;
    EXPECT_TRUE(parse_profile_number(c.text, &number));
    EXPECT_EQ(number, c.number);
  }
}

TEST(ProfileNumber, RefusesEverythingOutsideOneTo999) {
  const char* const refused[] = {
      "0",
      "0.5",
      ".5",
      "-3",
      "-0",
      "-0.5",
      "1000",
      "999.9e1",
      "1e3",
      "0x10",
      "abc",
      "",
      " ",
      ".",
      "+",
      "-",
      "e5",
      "inf",
      "nan",
      "INFINITY",
      "-d",
      "-h",
      "/?",
      "-f",
      "999.99999999999999",                // its nearest double is 1000
      "999.999999999999999999999",         // likewise
      "99999999999999999999999999999999",  // far beyond an int and a long
      "1e400",                             // beyond a double
      "-1e400",
      "1e-400",  // below a double
      "1e999999999999999999999",
      "1e-999999999999999999999",
      "1d400",
      "0x1p3",
      "infinity5",
      "5e-1",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    int number = -7;
    EXPECT_FALSE(parse_profile_number(text, &number));
    EXPECT_EQ(number, -7) << "a refused number must not be stored";
  }
}

TEST(ProfileName, PutsTheDigitsRightAlignedOverTheZeros) {
  const struct {
    int number;
    const char* name;
  } cases[] = {{1, "0001\\"},   {7, "0007\\"},   {10, "0010\\"},  {42, "0042\\"},  {99, "0099\\"},
               {100, "0100\\"}, {365, "0365\\"}, {999, "0999\\"}, {1000, "0000\\"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    profile_folder_name name;
    format_profile_name(c.number, name);
    EXPECT_EQ(name.joined(), c.name);
  }
}

// The folders that a number chooses are exactly the names that the numbers give.
TEST(ProfileName, NamesAFolderThatANumberChoosesAndNoOther) {
  for (int number = first_profile_number; number <= last_profile_number; ++number) {
    profile_folder_name name;
    format_profile_name(number, name);
    EXPECT_TRUE(is_numbered_profile(name.characters())) << name.characters();
  }
  for (const char* folder : {"0000", "1000", "9999", "abcd", "0x10", "00a1", "001", "00001", "",
                             " 001", "0-01", "+001", "0001\\"}) {
    SCOPED_TRACE(folder);
    EXPECT_FALSE(is_numbered_profile(folder));
  }
}

}  // namespace
