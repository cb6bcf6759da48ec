// A stand-in for BF2.exe, for the test of the README's batch file that cleans the profile before
// the game starts: writes started.txt into its working folder, with its arguments one a line and
// then the bytes of the file that QUORVANE_GAME_FILE names, as the game would have found them.
// The text appears whole, under its name only once it is complete.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  std::FILE* out = std::fopen("started.tmp", "wb");
  if (out == nullptr) return 1;
  for (int i = 0; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  const char* name = std::getenv("QUORVANE_GAME_FILE");
  std::FILE* in = name != nullptr ? std::fopen(name, "rb") : nullptr;
  if (in != nullptr) {
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;) {
      std::fwrite(block, 1, got, out);
    }
    std::fclose(in);
  }
  if (std::fclose(out) != 0) return 1;
  return std::rename("started.tmp", "started.txt") == 0 ? 0 : 1;
}
