// The Windows console layer, in-process: the error of a write to a pipe whose reader has gone,
// and the texts that show names the ANSI code page cannot spell.
#include "console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "printable.h"

namespace {

// A write to a pipe whose reader has gone is a broken pipe, as on every system: the C library
// says EINVAL and keeps the system's own code. Windows gives ERROR_NO_DATA (232), and so does
// Wine for a pipe of its own as made here; Wine gives ERROR_PIPE_NOT_CONNECTED (233) for a pipe of
// the Linux side.
TEST(WriteError, OfAPipeWhoseReaderHasGoneIsABrokenPipe) {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
  CloseHandle(reader);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writer), _O_BINARY);
  ASSERT_GE(fd, 0);
  std::FILE* pipe = _fdopen(fd, "wb");
  ASSERT_NE(pipe, nullptr);
  std::setvbuf(pipe, nullptr, _IONBF, 0);
  errno = 0;
  EXPECT_EQ(std::fwrite("x", 1, 1, pipe), 0u);
  EXPECT_EQ(write_error(), EPIPE) << "errno " << errno << ", system code " << _doserrno;
  std::fclose(pipe);

  const struct {
    unsigned long code;
    int error;  // what write_error gives with errno EINVAL
  } cases[] = {
      {ERROR_NO_DATA, EPIPE},
      {ERROR_PIPE_NOT_CONNECTED, EPIPE},
      {ERROR_BROKEN_PIPE, EPIPE},
      {ERROR_INVALID_PARAMETER, EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    _doserrno = c.code;
    errno = EINVAL;
    EXPECT_EQ(write_error(), c.error);
  }
  _doserrno = ERROR_NO_DATA;
  errno = ENOSPC;
  EXPECT_EQ(write_error(), ENOSPC) << "a full disk is no broken pipe";
}

const std::string names_utf8 =
    "C:\\users\\\xd0\x90\xd0\xbd\xd0\xb4\xd1\x80\xd0\xb5\xd0\xb9 J\xc3\xbcrgen Gro\xc3\x9f "
    "\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e";
const std::wstring names_utf16 =
    L"C:\\users\\\u0410\u043d\u0434\u0440\u0435\u0439 J\u00fcrgen Gro\u00df \u738b\u5c0f\u660e";

TEST(PrintText, ReachesAFileOrAPipeAsItsUtf8BytesWithControlBytesShownAsQuestionMarks) {
  testing::internal::CaptureStdout();
  std::printf("before ");
  print_printable(names_utf8 + "\x1b[2J\x7f");
  std::printf(" after");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "before " + names_utf8 + "?[2J? after");
}

// Run on a console by QuorvaneExeNamedUsers.PathsAndNamesShowTheirRealCharactersOnAConsole.
TEST(PrintText, ShowsTheRealCharactersOnAConsoleWhateverItsCodePage) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO before;
  if (!GetConsoleScreenBufferInfo(output, &before)) {
    GTEST_SKIP() << "standard output is no console here";
  }
  EXPECT_NE(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8)) << "a code page that lacks them";
  // On a line of its own, which is then read back from the console's screen.
  std::printf("\n");
  print_printable(names_utf8);
  CONSOLE_SCREEN_BUFFER_INFO after;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(output, &after));
  std::vector<wchar_t> shown(after.dwSize.X);
  DWORD got = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(output, shown.data(), static_cast<DWORD>(shown.size()),
                                          {0, after.dwCursorPosition.Y}, &got));
  while (got > 0 && shown[got - 1] == L' ') --got;
  EXPECT_EQ(std::wstring(shown.data(), got), names_utf16);
  std::printf("\n");
}

}  // namespace
