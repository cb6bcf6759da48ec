// What the new General.con keeps of the old one on Windows: its attributes and its security.
#include "win32_kept_file_traits.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "general_con.h"
#include "replacement.h"
#include "resolved_path.h"
#include "status.h"
#include "temp_dir.h"
#include "win32_wine_host.h"

namespace {

// Replaces the General.con at `general` with "new" as a cleaning does.
void replace_general_con(const std::string& general) {
  replacement r;
  ASSERT_EQ(begin_replacement(&r, no_place, general), replacement_status::done)
      << "errno " << r.error;
  ASSERT_EQ(std::fwrite("new\r\n", 1, 5, r.copy), 5u);
  ASSERT_EQ(commit_replacement(&r), replacement_status::done) << "errno " << r.error;
}

TEST(KeptFileTraits, NewFileIsHiddenAndSystemAsTheOldOneWas) {
  temp_dir dir;
  const struct {
    const char* what;
    DWORD attributes;
  } cases[] = {
      {"hidden", FILE_ATTRIBUTE_HIDDEN},
      {"system", FILE_ATTRIBUTE_SYSTEM},
      {"hidden and system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
      {"neither", FILE_ATTRIBUTE_NORMAL},
  };
  constexpr DWORD shown = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string general = dir.write("General.con", "old\r\n");
    ASSERT_TRUE(SetFileAttributesA(general.c_str(), c.attributes));
    replace_general_con(general);
    EXPECT_EQ(dir.read("General.con"), "new\r\n");
    EXPECT_EQ(GetFileAttributesA(general.c_str()) & shown, c.attributes & shown);
    ASSERT_TRUE(SetFileAttributesA(general.c_str(), FILE_ATTRIBUTE_NORMAL));
  }
}

// The removed lines kept beside General.con take its hidden and system attributes at every
// cleaning, both ways: a player who hid the profile's files finds no new file shown beside them,
// and one who shows them again finds the kept lines shown too.
TEST(KeptFileTraits, RemovedLinesAreHiddenAndSystemAsGeneralConIs) {
  temp_dir dir;
  constexpr DWORD shown = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  for (const DWORD attributes : {shown, DWORD{FILE_ATTRIBUTE_NORMAL}}) {
    SCOPED_TRACE(attributes);
    const std::string general =
        dir.write("General.con",
                  "GeneralSettings.addServerHistory \"1.2.3.4\" 16567 \"A server\" 0\r\n"
                  "GeneralSettings.setSortOrder 0\r\n");
    ASSERT_TRUE(SetFileAttributesA(general.c_str(), attributes));
    ASSERT_EQ(clean_general_con(no_place, dir.path), status_ok);
    const std::string kept = dir.path + "RemovedServers.txt";
    EXPECT_EQ(GetFileAttributesA(kept.c_str()) & shown, attributes & shown);
    ASSERT_TRUE(SetFileAttributesA(general.c_str(), FILE_ATTRIBUTE_NORMAL));
  }
}

// The DACL of `path` in the security descriptor language, with its control flags (P: protected
// from inheritance, AI: inherited entries).
std::string dacl_of(const std::string& path) {
  PSECURITY_DESCRIPTOR security = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &security) != ERROR_SUCCESS) {
    return "(unreadable)";
  }
  char* text = nullptr;
  std::string dacl_text = "(unconvertible)";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorA(
          security, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    dacl_text = text;
    LocalFree(text);
  }
  LocalFree(security);
  return dacl_text;
}

// The player's own entries, protected from the folder's: the new file grants and denies exactly
// what the old one did, not what a new file in the folder would inherit.
TEST(KeptFileTraits, NewFileHasTheOldOnesOwnDacl) {
  if (under_wine()) {
    GTEST_SKIP() << "Wine keeps no DACL of a file beside its Unix mode, which the tests of "
                    "Quorvane.exe look at";
  }
  temp_dir dir;
  const std::string general = dir.write("General.con", "old\r\n");
  const char* const own = "D:P(A;;FA;;;SY)(A;;FA;;;OW)(A;;FR;;;WD)(D;;FW;;;AN)";
  PSECURITY_DESCRIPTOR security = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(own, SDDL_REVISION_1, &security,
                                                                   nullptr));
  const BOOL set = SetFileSecurityA(general.c_str(), DACL_SECURITY_INFORMATION, security);
  LocalFree(security);
  ASSERT_TRUE(set) << GetLastError();
  const std::string before = dacl_of(general);
  ASSERT_NE(before, dacl_of(dir.path)) << "the file's DACL is the folder's";
  replace_general_con(general);
  EXPECT_EQ(dir.read("General.con"), "new\r\n");
  EXPECT_EQ(dacl_of(general), before);
}

}  // namespace
