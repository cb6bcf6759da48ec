// Another Windows program that uses General.con while Quorvane.exe cleans it, for the exe's
// tests. It ends when its standard input ends, so that it never outlives the test.
//   other_program hold PATH SHARING  opens PATH for reading and writing, letting others read
//                                    (SHARING "r") or read and write ("rw", as the C library's
//                                    fopen does), says "holding", and holds it;
//   other_program save PATH REPORT   saves PATH over and over as fopen does (its "wb"), says
//                                    "saving" after the first save, and at the end writes to
//                                    REPORT how many saves it began and how many were refused.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

const char save_text[] =
    "GeneralSettings.setSortOrder 0\r\n"
    "GeneralSettings.addServerHistory \"135.125.56.26\" 29940 \"=DOG= No Explosives\" 1025\r\n"
    "GeneralSettings.setMaxBots 16\r\n";

void wait_for_the_end_of_input() {
  while (std::getchar() != EOF) {
  }
}

int hold(const char* path, const std::string& sharing) {
  const DWORD share = sharing == "rw" ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("not held: error %lu\n", GetLastError());
    return 1;
  }
  std::printf("holding\n");
  std::fflush(stdout);
  wait_for_the_end_of_input();
  CloseHandle(file);
  return 0;
}

int save(const char* path, const char* report) {
  std::atomic<bool> input_ended{false};
  std::thread input([&] {
    wait_for_the_end_of_input();
    input_ended = true;
  });
  long saves = 0;
  long refused = 0;
  do {
    ++saves;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
      ++refused;
    } else {
      std::fwrite(save_text, 1, sizeof save_text - 1, file);
      std::fclose(file);
    }
    if (saves == 1) {
      std::printf("saving\n");
      std::fflush(stdout);
    }
  } while (!input_ended);
  input.join();
  std::FILE* out = std::fopen(report, "wb");
  if (out == nullptr) return 1;
  std::fprintf(out, "%ld saves, %ld refused\n", saves, refused);
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // its lines end in LF alone, as the tests read them
  if (argc == 4 && std::strcmp(argv[1], "hold") == 0) return hold(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "save") == 0) return save(argv[2], argv[3]);
  std::fprintf(stderr, "usage: other_program hold PATH r|rw, or save PATH REPORT\n");
  return 2;
}
