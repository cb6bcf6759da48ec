// The platform layer on Windows: the documents folder from the registry, files through Win32
// handles wrapped in C streams, and the key wait on the console input device.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>

#include "console_keys.h"
#include "platform.h"

namespace {

// The system's own wording of an error, without its final period and line end.
void print_system_message(DWORD error) {
  char text[256] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    text[--length] = '\0';
  }
  if (length == 0) {
    std::printf("error %lu", static_cast<unsigned long>(error));
  } else {
    std::printf("%s", text);
  }
}

void print_not_found(const char* reason) {
  std::printf(
      "Error! Documents folder not found: no REG_SZ value \"%s\" under "
      "[HKEY_CURRENT_USER\\%s] (%s).\n",
      documents_value, shell_folders_key, reason);
}

void print_read_failed(LONG status) {
  std::printf("Error! READING the registry value \"%s\" under [HKEY_CURRENT_USER\\%s] FAILED (",
              documents_value, shell_folders_key);
  print_system_message(static_cast<DWORD>(status));
  std::printf(").\n");
}

// The C library's error numbers for what the file functions report, so that the tool's texts
// name the cause as on every other platform.
void set_errno_from(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_NOT_SAME_DEVICE:
      errno = EXDEV;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      errno = ENOMEM;
      break;
    default:
      errno = EIO;
      break;
  }
}

// Opens `path` with the given access and sharing as a binary C stream. Only a file on a disk is
// taken: a pipe or a device is refused before anything reads it. With `creating`, the file is
// made when missing and emptied when it exists, but only when it is a file of its own: a link, or
// a file with a second name, may hold another file's data (a link to General.con would empty
// it), so it is refused and left as it is.
std::FILE* open_stream(const std::string& path, DWORD access, DWORD sharing, bool creating,
                       const char* mode) {
  const HANDLE handle =
      CreateFileA(path.c_str(), access, sharing, nullptr, creating ? OPEN_ALWAYS : OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | (creating ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from(GetLastError());
    // A folder is refused as access denied; the reason told is that it is a folder.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (errno == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
    }
    return nullptr;
  }
  const bool made_here = creating && GetLastError() != ERROR_ALREADY_EXISTS;
  int error = 0;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    error = EINVAL;
  } else if (!GetFileInformationByHandle(handle, &info)) {
    set_errno_from(GetLastError());
    error = errno;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = EISDIR;
  } else if (creating && ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
                          info.nNumberOfLinks > 1)) {
    error = EEXIST;
  } else if (creating && !SetEndOfFile(handle)) {
    set_errno_from(GetLastError());
    error = errno;
  }
  std::FILE* file = nullptr;
  if (error == 0) {
    const int flags = (access & GENERIC_WRITE) != 0 ? _O_BINARY : _O_BINARY | _O_RDONLY;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
      error = errno != 0 ? errno : EMFILE;
      CloseHandle(handle);
    } else {
      file = _fdopen(fd, mode);
      if (file == nullptr) {
        error = errno != 0 ? errno : ENOMEM;
        _close(fd);
      }
    }
  } else {
    CloseHandle(handle);
  }
  if (file == nullptr) {
    // A file made here and then not used must not stay behind as if it held a copy.
    if (made_here) DeleteFileA(path.c_str());
    errno = error;
  }
  return file;
}

HANDLE handle_of(std::FILE* file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

}  // namespace

bool choose_game_location() {
  return true;
}

void print_game_location_hint() {}

void print_game_location() {}

void print_profile_places() {
  std::printf(
      "The profiles are looked for in \"Battlefield 2\\Profiles\" in the documents folder that "
      "the\n"
      "registry value \"%s\" under HKEY_CURRENT_USER\\%s names.\n",
      documents_value, shell_folders_key);
}

bool read_documents_folder(std::string* folder) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(HKEY_CURRENT_USER, shell_folders_key, 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) {
    if (status == ERROR_FILE_NOT_FOUND) {
      print_not_found("no such key");
    } else {
      print_read_failed(status);
    }
    return false;
  }
  bool found = false;
  try {
    DWORD type = 0;
    DWORD size = 0;
    status = RegQueryValueExA(key, documents_value, nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) {
      print_not_found("no such value");
    } else if (status != ERROR_SUCCESS) {
      print_read_failed(status);
    } else if (type != REG_SZ) {
      print_not_found("the value is not a REG_SZ");
    } else {
      std::string data(size, '\0');
      status = RegQueryValueExA(key, documents_value, nullptr, &type,
                                reinterpret_cast<BYTE*>(data.data()), &size);
      if (status != ERROR_SUCCESS) {
        print_read_failed(status);
      } else if (type != REG_SZ) {
        print_not_found("the value is not a REG_SZ");
      } else {
        // The text ends at its first zero byte, and never runs past what the read reported,
        // also when the stored data lacks its zero.
        data.resize(size < data.size() ? size : data.size());
        const std::size_t zero = data.find('\0');
        if (zero != std::string::npos) data.resize(zero);
        *folder = data;
        found = true;
      }
    }
  } catch (const std::bad_alloc&) {
    std::printf("Error! Out of memory\n");
  }
  RegCloseKey(key);
  return found;
}

std::FILE* open_file_for_update(const std::string& path) {
  // The game may keep General.con open, and other programs may read it meanwhile.
  return open_stream(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false,
                     "r+b");
}

std::FILE* open_file_for_reading(const std::string& path) {
  return open_stream(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false, "rb");
}

std::FILE* create_file_for_writing(const std::string& path) {
  // No sharing but for deletion: while this run writes the copy and puts it in place, another run
  // on the profile cannot open it, and this run can still rename or delete it by its path. A copy
  // left by a run that has ended has no handle open and is reused.
  return open_stream(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, true, "wb");
}

bool get_file_size(std::FILE* file, std::uint64_t* size) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(handle_of(file), &length)) {
    set_errno_from(GetLastError());
    return false;
  }
  *size = static_cast<std::uint64_t>(length.QuadPart);
  return true;
}

bool truncate_file(std::FILE* file, std::uint64_t size) {
  if (std::fflush(file) != 0) return false;
  const HANDLE handle = handle_of(file);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    set_errno_from(GetLastError());
    return false;
  }
  return true;
}

bool flush_file_to_disk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  if (!FlushFileBuffers(handle_of(file))) {
    set_errno_from(GetLastError());
    return false;
  }
  return true;
}

bool replace_file(const std::string& from, const std::string& to) {
  // Fails, and changes nothing, while a program holds `to` open without allowing its deletion.
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    set_errno_from(GetLastError());
    return false;
  }
  return true;
}

bool remove_file(const std::string& path) {
  if (!DeleteFileA(path.c_str())) {
    set_errno_from(GetLastError());
    return false;
  }
  return true;
}

bool list_folders(const std::string& path, std::vector<std::string>* names) {
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA((path + "*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    set_errno_from(GetLastError());
    return false;
  }
  bool listed = true;
  try {
    do {
      const std::string name = entry.cFileName;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != "." && name != "..") {
        names->push_back(name);
      }
    } while (FindNextFileA(search, &entry));
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    listed = false;
  }
  FindClose(search);
  return listed;
}

bool path_exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// The console input, opened on the first wait; INVALID_HANDLE_VALUE when there is none.
HANDLE console_input() {
  static const HANDLE input =
      CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  return input;
}

// A key that gives two codes leaves its second one here for the next wait.
bool second_code_pending = false;

}  // namespace

void wait_for_key() {
  std::fflush(stdout);
  if (second_code_pending) {
    second_code_pending = false;
    return;
  }
  const HANDLE input = console_input();
  if (input == INVALID_HANDLE_VALUE) return;
  DWORD saved = 0;
  if (!GetConsoleMode(input, &saved) || !SetConsoleMode(input, 0)) return;
  INPUT_RECORD event;
  DWORD count = 0;
  while (ReadConsoleInputA(input, &event, 1, &count) && count == 1) {
    const int codes = codes_of_key_event(event);
    if (codes == 0) continue;
    second_code_pending = codes == 2;
    break;
  }
  SetConsoleMode(input, saved);
}
