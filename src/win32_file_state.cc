#include "win32_file_state.h"

#include <cstdint>

file_state file_state_of(const BY_HANDLE_FILE_INFORMATION& info) {
  const auto wide = [](DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
  };
  return {.volume = info.dwVolumeSerialNumber,
          .index = wide(info.nFileIndexHigh, info.nFileIndexLow),
          .size = wide(info.nFileSizeHigh, info.nFileSizeLow),
          .modified = static_cast<std::int64_t>(
              wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)),
          .changed = 0,
          .names = info.nNumberOfLinks};
}
