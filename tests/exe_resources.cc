// Reads back, through Windows's own calls, what an exe says of itself: its icon, image by image
// as Explorer picks one of them and makes it an icon; its version information as the file's
// Properties show it under Details; and its application manifest as the loader takes it into an
// activation context (the run level it asks for, the systems it names, the settings it makes).
// Prints one line for each, then the manifest's own text.
//
// Usage: exe_resources.exe <path of the exe>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void print_wide(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size() - 1, stdout);
}

// The bytes of the resource of `type` and `id` in `module` (an exe loaded as data), or none, with
// the reason in GetLastError.
struct resource_bytes {
  const BYTE* data = nullptr;
  DWORD size = 0;
};
resource_bytes find_resource(HMODULE module, WORD id, WORD type) {
  const HRSRC found = module != nullptr
                          ? FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type))
                          : nullptr;
  const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  if (loaded == nullptr) return {};
  return {static_cast<const BYTE*>(LockResource(loaded)), SizeofResource(module, found)};
}

// The images of the exe's first icon group, the one Explorer shows: each image's size and depth,
// and whether Windows makes an icon of it.
void print_icon(HMODULE module) {
  const resource_bytes group = find_resource(module, 1, 14);  // RT_GROUP_ICON
  if (group.data == nullptr) {
    std::printf("no icon (error %lu)\n", GetLastError());
    return;
  }
  // A group's directory: reserved, type and count as three WORDs, then 14 bytes per image.
  const auto word = [&](DWORD at) {
    return static_cast<unsigned>(group.data[at] | group.data[at + 1] << 8);
  };
  const unsigned count = group.size >= 6 ? word(4) : 0;
  for (unsigned i = 0; i < count && 6 + 14 * (i + 1) <= group.size; ++i) {
    const DWORD entry = 6 + 14 * i;
    const unsigned width = group.data[entry] == 0 ? 256 : group.data[entry];
    const unsigned height = group.data[entry + 1] == 0 ? 256 : group.data[entry + 1];
    const resource_bytes image = find_resource(module, static_cast<WORD>(word(entry + 12)), 3);
    const HICON icon = image.data != nullptr
                           ? CreateIconFromResourceEx(const_cast<BYTE*>(image.data), image.size,
                                                      TRUE, 0x00030000, static_cast<int>(width),
                                                      static_cast<int>(height), LR_DEFAULTCOLOR)
                           : nullptr;
    std::printf("icon %ux%u, %u bits: %s\n", width, height, word(entry + 6),
                icon != nullptr ? "made an icon" : "no icon made of it");
    if (icon != nullptr) DestroyIcon(icon);
  }
}

void print_version_information(const wchar_t* exe) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe, &ignored);
  std::vector<char> data(size);
  if (size == 0 || !GetFileVersionInfoW(exe, 0, size, data.data())) {
    std::printf("no version information (error %lu)\n", GetLastError());
    return;
  }
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    std::printf("file version %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                LOWORD(fixed->dwFileVersionLS));
    std::printf("product version %u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
                LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                LOWORD(fixed->dwProductVersionLS));
    std::printf("file type %s\n", fixed->dwFileType == VFT_APP ? "application" : "other");
  }
  struct translation {
    WORD language;
    WORD code_page;
  };
  // The Details show the strings of the first language that the file names.
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
      length < sizeof(translation)) {
    std::printf("no language\n");
    return;
  }
  const translation first = *static_cast<const translation*>(value);
  std::printf("language %04x, code page %u\n", first.language, first.code_page);
  wchar_t block[32];
  swprintf(block, sizeof block / sizeof block[0], L"\\StringFileInfo\\%04x%04x\\", first.language,
           first.code_page);
  for (const wchar_t* name :
       {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription", L"LegalCopyright",
        L"CompanyName", L"OriginalFilename", L"InternalName"}) {
    const std::wstring key = std::wstring(block) + name;
    if (!VerQueryValueW(data.data(), key.c_str(), &value, &length)) continue;
    print_wide(name);
    std::printf(": ");
    print_wide(static_cast<const wchar_t*>(value));
    std::printf("\n");
  }
}

void print_activation_context(const wchar_t* exe) {
  ACTCTXW request{};
  request.cbSize = sizeof request;
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = exe;
  request.lpResourceName = MAKEINTRESOURCEW(1);
  const HANDLE context = CreateActCtxW(&request);
  if (context == INVALID_HANDLE_VALUE) {
    std::printf("no activation context (error %lu)\n", GetLastError());
    return;
  }
  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
  if (QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &level,
                   sizeof level, nullptr)) {
    std::printf("run level %s, UI access %lu\n",
                level.RunLevel == ACTCTX_RUN_LEVEL_AS_INVOKER ? "as invoker" : "other",
                level.UiAccess);
  }
  // The systems the manifest names, in the layout of Windows 10 and of Wine, which have added the
  // version last tested to each element of the older headers' COMPATIBILITY_CONTEXT_ELEMENT.
  struct compatibility_element {
    GUID id;
    ACTCTX_COMPATIBILITY_ELEMENT_TYPE type;
    ULONGLONG max_version_tested;
  };
  struct compatibility_information {
    DWORD count;
    compatibility_element elements[16];
  } compatibility{};
  if (!QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext,
                    &compatibility, sizeof compatibility, nullptr)) {
    std::printf("no compatibility information (error %lu)\n", GetLastError());
  } else {
    for (DWORD i = 0; i < compatibility.count && i < 16; ++i) {
      const compatibility_element& element = compatibility.elements[i];
      if (element.type != ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) continue;
      const GUID& id = element.id;
      std::printf("supported OS {%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}\n", id.Data1,
                  id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3],
                  id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    }
  }
  wchar_t setting[64] = {};
  SIZE_T written = 0;
  if (QueryActCtxSettingsW(0, context, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                           L"longPathAware", setting, sizeof setting / sizeof setting[0],
                           &written)) {
    std::printf("longPathAware ");
    print_wide(setting);
    std::printf("\n");
  } else {
    std::printf("no longPathAware (error %lu)\n", GetLastError());
  }
  ReleaseActCtx(context);
}

void print_manifest(HMODULE module) {
  const resource_bytes manifest = find_resource(module, 1, 24);  // RT_MANIFEST
  if (manifest.data == nullptr) {
    std::printf("no manifest (error %lu)\n", GetLastError());
    return;
  }
  std::printf("manifest:\n");
  std::fwrite(manifest.data, 1, manifest.size, stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: exe_resources <exe>\n");
    return 2;
  }
  // The manifest's bytes as they are, line ends too.
  _setmode(_fileno(stdout), _O_BINARY);
  // The path is the build folder's, in ASCII.
  std::wstring exe;
  for (const char* c = argv[1]; *c != '\0'; ++c) exe += static_cast<wchar_t>(*c);
  const HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  print_icon(module);
  print_version_information(exe.c_str());
  print_activation_context(exe.c_str());
  print_manifest(module);
  if (module != nullptr) FreeLibrary(module);
  return 0;
}
