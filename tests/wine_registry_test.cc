#include "wine_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "wine_prefix_sample.h"

namespace {

using namespace std::string_literals;

// Single backslashes here, while the file's key lines double them, so the lookup has to allow for
// that escaping.
constexpr char shell_folders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

struct string_case {
  const char* what;
  // A std::string because one row holds a zero byte, at which a plain C string would end.
  std::string value_lines;
  std::string text;  // UTF-8
};

TEST(WineRegistry, DecodesTheStringOfAnSzValue) {
  const string_case cases[] = {
      {"plain", "\"Personal\"=\"C:\\\\users\\\\bob\\\\Documents\"", "C:\\users\\bob\\Documents"},
      {"empty", "\"Personal\"=\"\"", ""},
      {"value name in other case", "\"PERSONAL\"=\"D:\\\\Docs\"", "D:\\Docs"},
      {"quote, tab, line feed", "\"Personal\"=\"a\\\"b\\tc\\nd\\re\"", "a\"b\tc\nd\re"},
      {"Latin-1 code unit", "\"Personal\"=\"C:\\\\users\\\\J\\xfcrgen\"",
       "C:\\users\\J\xc3\xbcrgen"},
      {"four digits then a hex letter", "\"Personal\"=\"\\x00fcd\"",
       "\xc3\xbc"
       "d"},
      {"three-byte UTF-8", "\"Personal\"=\"\\x20ac\"", "\xe2\x82\xac"},
      {"surrogate pair", "\"Personal\"=\"\\xd83d\\xde00!\"", "\xf0\x9f\x98\x80!"},
      {"lone high surrogate", "\"Personal\"=\"\\xd83dx\"", "\xef\xbf\xbdx"},
      {"lone low surrogate", "\"Personal\"=\"\\xde00\"", "\xef\xbf\xbd"},
      {"text ends at \\0", "\"Personal\"=\"C:\\\\a\\0b\"", "C:\\a"},
      {"text ends at \\x0000", "\"Personal\"=\"ab\\x0000cd\"", "ab"},
      {"text ends at a zero byte of the file", "\"Personal\"=\"C:\\\\a\0b\""s, "C:\\a"},
      {"UTF-8 written into the file", "\"Personal\"=\"C:\\\\J\xc3\xbcrgen\"", "C:\\J\xc3\xbcrgen"},
      {"REG_SZ written as str(1)", "\"Personal\"=str(1):\"C:\\\\x\"", "C:\\x"},
      {"REG_SZ without its final zero, as hex(1)",
       "\"Personal\"=hex(1):43,00,3a,00,5c,00,fc,00,\\\n  3d,d8,00,de",
       "C:\\\xc3\xbc\xf0\x9f\x98\x80"},
      {"hex(1) with its zero", "\"Personal\"=hex(1):61,00,00,00,62,00", "a"},
      {"first of two values wins", "\"Personal\"=\"one\"\n\"Personal\"=\"two\"", "one"},
      {"a longer name is another value", "\"Personal2\"=\"no\"\n\"Personal\"=\"yes\"", "yes"},
  };
  for (const string_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "untouched";
    ASSERT_EQ(find_registry_string(wine_user_reg_with_shell_folders(c.value_lines), shell_folders,
                                   "Personal", &text),
              registry_lookup::found);
    EXPECT_EQ(text, c.text);
  }
}

TEST(WineRegistry, AnyOtherTypeCountsAsNoString) {
  const char* const values[] = {
      "\"Personal\"=str(2):\"%USERPROFILE%\\\\Documents\"",  // REG_EXPAND_SZ
      "\"Personal\"=str(7):\"a\\0b\\0\"",                    // REG_MULTI_SZ
      "\"Personal\"=dword:00000001",
      "\"Personal\"=hex:43,00,00,00",
      "\"Personal\"=hex(2):43,00,00,00",
      "\"Personal\"=hex(7):43,00,00,00,00,00",
  };
  for (const char* value : values) {
    SCOPED_TRACE(value);
    std::string text;
    EXPECT_EQ(find_registry_string(wine_user_reg_with_shell_folders(value), shell_folders,
                                   "Personal", &text),
              registry_lookup::not_a_string);
  }
}

TEST(WineRegistry, FindsTheKeyWithoutRegardToCaseAndOnlyThatKey) {
  // The subkey comes first and begins with the wanted key's whole name, so comparing only the
  // start of the line would return "in a subkey". Lines end in CR LF here, and the CR must not
  // reach the text.
  const std::string file =
      "WINE REGISTRY Version 2\r\n"
      "[software\\\\microsoft\\\\windows\\\\currentversion\\\\explorer\\\\shell folders\\\\Sub] "
      "1\r\n"
      "\"Personal\"=\"in a subkey\"\r\n"
      "[SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\SHELL FOLDERS] 2\r\n"
      "#time=1db5c1c1e8d7a2e\r\n"
      "\"Personal\"=\"C:\\\\x\"\r\n";
  std::string text;
  ASSERT_EQ(find_registry_string(file, shell_folders, "Personal", &text), registry_lookup::found);
  EXPECT_EQ(text, "C:\\x");
}

TEST(WineRegistry, TellsAMissingKeyFromAMissingValue) {
  std::string text;
  EXPECT_EQ(
      find_registry_string(wine_user_reg_with_shell_folders(""), shell_folders, "Personal", &text),
      registry_lookup::no_value);
  EXPECT_EQ(find_registry_string("WINE REGISTRY Version 2\n\n[Software\\\\Wine] 1\n"
                                 "\"Personal\"=\"x\"\n",
                                 shell_folders, "Personal", &text),
            registry_lookup::no_key);
  EXPECT_EQ(find_registry_string("", shell_folders, "Personal", &text),
            registry_lookup::not_a_registry);
  EXPECT_EQ(find_registry_string(
                "REGEDIT4\n" + wine_user_reg_with_shell_folders("\"Personal\"=\"x\"").substr(23),
                shell_folders, "Personal", &text),
            registry_lookup::not_a_registry);
}

}  // namespace
