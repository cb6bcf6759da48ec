// A stand-in for the game's process under Wine, built as BF2.exe: it tells its process id as the
// system's process list has it, then lives until its standard input ends, so that it never
// outlives the test that started it.
#include <windows.h>

#include <cstdio>

int main() {
  std::printf("running as process %lu\n", GetCurrentProcessId());
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
