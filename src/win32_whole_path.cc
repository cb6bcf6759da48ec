// The whole path of the Windows calls, by GetFullPathNameW's rules.
#include "win32_whole_path.h"

#include <windows.h>

#include <string_view>
#include <utility>

#include "out_of_memory.h"
#include "system_calls.h"
#include "win32_file_errors.h"
#include "win32_wide_text.h"

bool wide_path(const std::string& path, std::wstring* wide) {
  std::wstring given;
  if (!to_utf16(path, MB_ERR_INVALID_CHARS, &given)) {
    set_errno_from(GetLastError());
    return false;
  }
  constexpr std::wstring_view verbatim = L"\\\\?\\";
  if (given.starts_with(verbatim) || given.starts_with(L"\\??\\")) {
    *wide = std::move(given);
    return true;
  }
  return unless_out_of_memory(false, [&] {
    std::wstring full;
    DWORD size = MAX_PATH;
    for (;;) {
      full.resize(size);
      const DWORD length = system_call("GetFullPathNameW", DWORD{0}, GetFullPathNameW,
                                       given.c_str(), size, full.data(), nullptr);
      if (length == 0) {
        set_errno_from(GetLastError());
        return false;
      }
      if (length < size) {
        full.resize(length);
        break;
      }
      size = length;
    }
    if (full.starts_with(L"\\\\.\\")) {
      // A device, such as a pipe, has no long form.
      *wide = std::move(full);
    } else if (full.starts_with(L"\\\\")) {
      *wide = L"\\\\?\\UNC\\";
      wide->append(full, 2);
    } else if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
      *wide = verbatim;
      wide->append(full);
    } else {
      *wide = std::move(full);
    }
    return true;
  });
}

std::wstring folder_of(const std::wstring& name) {
  const std::size_t slash = name.rfind(L'\\');
  if (slash == std::wstring::npos) return L".";
  std::wstring folder = name.substr(0, slash);
  if (!folder.empty() && folder.back() == L':') folder.push_back(L'\\');
  return folder;
}
