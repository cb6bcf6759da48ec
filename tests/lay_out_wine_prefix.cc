// lay_out_wine_prefix PREFIX: lays out the tests' Wine prefix (make_wine_prefix) in the folder
// PREFIX, for the scripts that run the tool, and prints its profiles folder on a line of its own.
// Exits 1, saying why on standard error, when the layout cannot be made.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "wine_prefix_sample.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lay_out_wine_prefix PREFIX\n");
    return 1;
  }
  try {
    const std::string profiles = make_wine_prefix(argv[1]);
    if (std::filesystem::file_size(std::string(argv[1]) + "/user.reg") == 0) {
      std::fprintf(stderr, "lay_out_wine_prefix: user.reg was not written\n");
      return 1;
    }
    std::printf("%s\n", profiles.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lay_out_wine_prefix: %s\n", error.what());
    return 1;
  }
  return 0;
}
