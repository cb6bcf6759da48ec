#include "printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A well-formed C1 control gives one question mark for its two bytes, while a malformed sequence
// gives one for each byte.
TEST(Printable, ShownTextKeepsUtf8AndShowsControlsAndBrokenBytesAsQuestionMarks) {
  const struct {
    const char* what;
    std::string text;
    // The C1 text is written in pieces because a hex escape would take a following b or c as
    // another digit.
    std::string shown;
  } cases[] = {
      {"plain", "Bravo", "Bravo"},
      {"UTF-8 of two, three and four bytes", "Zo\xc3\xab \xe5\x90\x8d \xf0\x9f\x8e\xae",
       "Zo\xc3\xab \xe5\x90\x8d \xf0\x9f\x8e\xae"},
      {"C0 controls and DEL", "\x1b[2J\x07\t\r\n\x7f", "?[2J?????"},
      {"C1 controls, first and last",
       "a\xc2\x80"
       "b\xc2\x9f"
       "c\xc2\xa0",
       "a?b?c\xc2\xa0"},
      {"a Latin-1 byte", "Caf\xe9", "Caf?"},
      {"a lead byte without its continuation", "\xc3(", "?("},
      {"a lone continuation byte", "\x80x", "?x"},
      {"an overlong form", "\xc0\xaf\xe0\x80\xaf", "?????"},
      {"a surrogate", "\xed\xa0\x80", "???"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "????"},
      {"a sequence cut by the end", "ok\xe5\x90", "ok??"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shown_text(c.text, 64), c.shown);
  }
}

// The cut counts characters, not bytes, and a text of exactly the limit is not cut.
TEST(Printable, ShownTextIsCutAfterTheLimitWithAMark) {
  const std::string e_acute = "\xc3\xa9";
  std::string four;
  for (int i = 0; i < 4; ++i) four += e_acute;
  EXPECT_EQ(shown_text(four, 4), four);
  EXPECT_EQ(shown_text(four + "x", 4), four + cut_mark);
  // A replaced control counts as one character, so \x01 fills the fourth place and \x02 brings the
  // cut.
  EXPECT_EQ(shown_text("abc\x01\x02", 4), std::string("abc?") + cut_mark);
  EXPECT_EQ(shown_text("", 4), "");
}

// Only the control bytes go: UTF-8, broken or not, passes as it is, as print_printable prints it.
TEST(Printable, PrintableShowsEachControlByteAsAQuestionMarkAndKeepsTheRest) {
  EXPECT_EQ(printable("0x10"), "0x10");
  EXPECT_EQ(printable("\x1b[2J\x07"
                      "a\x7f"),
            "?[2J?a?");
  EXPECT_EQ(printable("Caf\xe9 \xc3\xa9\n"), "Caf\xe9 \xc3\xa9?");
  EXPECT_EQ(printable(""), "");
}

}  // namespace
