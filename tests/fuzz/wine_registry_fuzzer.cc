// Feeds arbitrary user.reg contents to the Wine registry reader, and whatever folder it finds to
// the path mapping and case matching, in a small prefix of its own. Nothing may crash or read out
// of bounds (the sanitizers see to that), and the results must keep their promises.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "temp_dir.h"
#include "wine_paths.h"
#include "wine_prefix_sample.h"
#include "wine_registry.h"

namespace {

// The tests' prefix, whose user folder is spelt "Bob" with documents2 beside Documents, so that
// the case matching of a registry's "bob" has a name to find.
std::string prefix;

void check(bool promise, const char* what) {
  if (!promise) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Removed with all below it when the fuzzer exits.
  static const temp_dir dir("quorvane-fuzz-");
  prefix = dir.path + "prefix";
  lay_out_wine_prefix(prefix, "users/Bob/Documents");
  std::filesystem::create_directories(prefix + "/drive_c/users/Bob/documents2");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const struct {
    const char* key;
    const char* value;
  } lookups[] = {
      {"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Personal"},
      {"software\\wine", "version"},
  };
  for (const auto& lookup : lookups) {
    std::string text = "untouched";
    const registry_lookup found = find_registry_string(file, lookup.key, lookup.value, &text);
    if (found != registry_lookup::found) continue;
    check(text.find('\0') == std::string::npos, "the text ends at its first zero");

    std::size_t matched_from = 0;
    const std::string unix_path = unix_path_for(prefix, text, &matched_from);
    check(matched_from <= unix_path.size(), "the part taken as it is lies within the path");
    check(unix_path.find('\\') == std::string::npos, "every backslash becomes a slash");
    const std::string matched = match_case(unix_path, matched_from);
    check(matched.compare(0, matched_from, unix_path, 0, matched_from) == 0,
          "case matching keeps the drive link as it is");
    // The prefix's own names are ASCII, whose capitals Wine never spells in other lengths.
    check(matched.size() == unix_path.size(), "case matching keeps every name's length");
    if (drive_path_refusal(text) == nullptr) {
      check(unix_path.starts_with(prefix + "/dosdevices/"), "a drive path stays in the prefix");
      check(unix_path.find("/../") == std::string::npos && !unix_path.ends_with("/.."),
            "a drive path keeps no \"..\" for the system to climb by");
    }
  }
  return 0;
}
