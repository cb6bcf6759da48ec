#include "wine_case.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Where Wine's packages install its national-language files.
constexpr const char* nls_places[] = {
    "/usr/share/wine/nls/l_intl.nls",
    "/usr/lib/x86_64-linux-gnu/wine/nls/l_intl.nls",
    "/usr/lib/wine/nls/l_intl.nls",
    "/opt/wine-stable/share/wine/nls/l_intl.nls",
};

// The UTF-16 units of the l_intl.nls at `path`; empty when it cannot be read.
std::vector<std::uint16_t> read_nls(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::uint16_t> units(bytes.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return units;
}

// Every unit of the plane, made capital as Wine's own file says: after two header units, its
// upper-case table in three levels of offsets, the last one adding to the unit.
TEST(WineCase, UpcaseIsThatOfTheInstalledWine) {
  std::vector<std::uint16_t> nls;
  const char* found = nullptr;
  for (const char* place : nls_places) {
    nls = read_nls(place);
    if (nls.size() > 2) {
      found = place;
      break;
    }
  }
  if (found == nullptr) GTEST_SKIP() << "Wine's l_intl.nls is not installed (wine64)";
  SCOPED_TRACE(found);
  const std::uint16_t* const table = nls.data() + 2;
  const auto entry = [&](std::size_t at) {
    if (at + 2 >= nls.size()) throw std::out_of_range("not an l_intl.nls");
    return table[at];
  };
  int differing = 0;
  for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
    const std::uint16_t wine = static_cast<std::uint16_t>(
        unit + entry(entry(entry(unit >> 8) + ((unit >> 4) & 0x0F)) + (unit & 0x0F)));
    if (wine_upcase(static_cast<std::uint16_t>(unit)) != wine && ++differing <= 10) {
      ADD_FAILURE() << std::hex << "U+" << unit << ": Wine makes it U+" << wine << ", the tool U+"
                    << wine_upcase(static_cast<std::uint16_t>(unit));
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(WineCase, NamesAreOneWhenWineTakesThemForOne) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Documents", "DOCUMENTS", true},
      {"BJ\xc3\x96RN", "bj\xc3\xb6rn", true},                      // BJÖRN, björn
      {"\xd0\x90\xd0\xbd\xd0\xb4\xd1\x80\xd0\xb5\xd0\xb9",         // Андрей
       "\xd0\xb0\xd0\x9d\xd0\x94\xd0\xa0\xd0\x95\xd0\x99", true},  // аНДРЕЙ
      {"\xc7\x84", "\xc7\x86", true},                              // DŽ, dž
      // The C library's towupper takes these for one; Wine does not.
      {"\xc7\x85", "\xc7\x86", false},                 // the title-case Dž, dž
      {"\xcf\x82", "\xcf\x83", false},                 // ς, σ
      {"\xc4\xb1", "i", false},                        // dotless ı
      {"\xc3\x9f", "SS", false},                       // ß is one unit, never two
      {"\xf0\x9f\x8e\xae", "\xf0\x9f\x8e\xae", true},  // beyond the plane, unit for unit
      {"\xf0\x9f\x8e\xae", "\xf0\x9f\x8e\xaf", false},
      {"a\xff", "A\xff", true},  // a byte that is no UTF-8 matches itself
      {"a\xff", "A\xfe", false},
      {"\xc3", "\xc3\x83", false},  // a character cut short
      {"\xc0\xa1", "!", false},     // an overlong form is no character
      {"ab", "abc", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(same_name_to_wine(c.a, c.b), c.same);
    EXPECT_EQ(same_name_to_wine(c.b, c.a), c.same);
  }
}

}  // namespace
