// The documents folder from the registry of the current user, and the profiles folder below it.
#include "game_location.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "profile_paths.h"
#include "tool_texts.h"

namespace {

const char* const shell_folders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The bytes of a UTF-16 text, as the registry stores it.
std::string stored(std::wstring_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// Runs each test against a "Personal" value of its own and puts the user's value back after it.
class DocumentsFolder : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, shell_folders, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                              nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key_, L"Personal", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      std::string data(size, '\0');
      RegQueryValueExW(key_, L"Personal", nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &size);
      saved_type_ = type;
      saved_ = data.substr(0, size);
    }
  }
  void TearDown() override {
    if (key_ == nullptr) {
      RegCreateKeyExA(HKEY_CURRENT_USER, shell_folders, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                      nullptr, &key_, nullptr);
    }
    if (saved_) {
      set(saved_type_, *saved_);
    } else {
      RegDeleteValueA(key_, "Personal");
    }
    RegCloseKey(key_);
  }

  // Stores `data` as it stands, as the bytes of the value.
  void set(DWORD type, const std::string& data) {
    ASSERT_EQ(RegSetValueExW(key_, L"Personal", 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }

  // The profiles root found, or "" with what was printed in `out`.
  std::string root(std::string* out) {
    std::string found;
    testing::internal::CaptureStdout();
    if (print_profiles_root_failure(locate_profiles_root(game_location{}, &found)) != status_ok) {
      found.clear();
    }
    *out = testing::internal::GetCapturedStdout();
    return found;
  }

  HKEY key_ = nullptr;
  DWORD saved_type_ = REG_SZ;
  std::optional<std::string> saved_;
};

TEST_F(DocumentsFolder, IsTheRegSzTextUpToItsFirstZeroInUtf8) {
  using namespace std::string_view_literals;
  const struct {
    const char* what;
    std::string data;  // as stored, zero code units and all
    const char* root;  // in UTF-8
  } cases[] = {
      {"as Windows stores it", stored(L"C:\\Users\\user\\Documents\0"sv),
       "C:\\Users\\user\\Documents\\Battlefield 2\\Profiles\\"},
      {"a final backslash is kept", stored(L"D:\\Docs\\\0"sv),
       "D:\\Docs\\\\Battlefield 2\\Profiles\\"},
      {"no final zero", stored(L"C:\\Docs"sv), "C:\\Docs\\Battlefield 2\\Profiles\\"},
      {"text after a zero", stored(L"C:\\Docs\0C:\\Other\0"sv),
       "C:\\Docs\\Battlefield 2\\Profiles\\"},
      {"an odd last byte, half a code unit", stored(L"C:\\Docs"sv) + "D",
       "C:\\Docs\\Battlefield 2\\Profiles\\"},
      {"empty", stored(L"\0"sv), "\\Battlefield 2\\Profiles\\"},
      {"no data at all", "", "\\Battlefield 2\\Profiles\\"},
      {"references are not expanded", stored(L"%USERPROFILE%\\Documents\0"sv),
       "%USERPROFILE%\\Documents\\Battlefield 2\\Profiles\\"},
      // Letters that no single ANSI code page holds together.
      {"a Cyrillic user name",
       stored(L"C:\\users\\\u0410\u043d\u0434\u0440\u0435\u0439\\Documents\0"sv),
       "C:\\users\\\xd0\x90\xd0\xbd\xd0\xb4\xd1\x80\xd0\xb5\xd0\xb9\\Documents\\Battlefield "
       "2\\Profiles\\"},
      {"German and CJK letters, one outside the BMP",
       stored(L"C:\\J\u00fcrgen Gro\u00df\\\u738b\u5c0f\u660e\U0001F600\0"sv),
       "C:\\J\xc3\xbcrgen "
       "Gro\xc3\x9f\\\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e\xf0\x9f\x98\x80\\Battlefield "
       "2\\Profiles\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set(REG_SZ, c.data);
    std::string out;
    EXPECT_EQ(root(&out), c.root);
    EXPECT_EQ(out, "");
  }
}

TEST_F(DocumentsFolder, ThatNoUtf8CanSpellIsAFailedRead) {
  // A lone surrogate: the registry takes any code units, UTF-8 has no form for this one.
  set(REG_SZ, stored(L"C:\\\xd800\\Documents"));
  std::string out;
  EXPECT_EQ(root(&out), "");
  EXPECT_EQ(out.rfind(registry_refused_text_start, 0), 0u) << out;
}

TEST_F(DocumentsFolder, OfAnyOtherTypeIsMissingAndSaysSo) {
  const struct {
    DWORD type;
    std::string data;
  } cases[] = {
      {REG_EXPAND_SZ, stored(L"%USERPROFILE%\\Documents")},
      {REG_MULTI_SZ, stored(std::wstring_view(L"C:\\Docs\0\0", 9))},
      {REG_BINARY, "C:\\Docs"},
      {REG_DWORD, std::string("\1\0\0\0", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    set(c.type, c.data);
    std::string out;
    EXPECT_EQ(root(&out), "");
    EXPECT_EQ(out, documents_not_found_on_windows("the value is not a REG_SZ"));
  }
}

TEST_F(DocumentsFolder, MissingValueOrKeyIsReported) {
  RegDeleteValueA(key_, "Personal");
  std::string out;
  EXPECT_EQ(root(&out), "");
  EXPECT_EQ(out, documents_not_found_on_windows("no such value"));

  // Wine keeps nothing else under this key that a test could lose.
  RegCloseKey(key_);
  key_ = nullptr;
  ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, shell_folders), ERROR_SUCCESS);
  EXPECT_EQ(root(&out), "");
  EXPECT_EQ(out, documents_not_found_on_windows("no such key"));
}

}  // namespace
