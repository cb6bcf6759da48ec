// The console on POSIX systems: the arguments as they come, and the key wait on the controlling
// terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console.h"

const char* const* arguments_in_utf8(int*, char** argv) {
  return argv;
}

int write_error() {
  return errno;
}

void fail_writes_to_closed_pipes() {
  signal(SIGPIPE, SIG_IGN);
}

namespace {

// How long the rest of a key's byte sequence may take to arrive after its first byte. Terminals
// send a sequence in one write, so this only matters on a slow remote line.
constexpr int sequence_wait_ms = 50;

bool read_byte(int fd, unsigned char* byte, int timeout_ms) {
  if (timeout_ms >= 0) {
    pollfd ready{fd, POLLIN, 0};
    int found = 0;
    while ((found = poll(&ready, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    if (found <= 0) return false;
  }
  ssize_t got = 0;
  while ((got = read(fd, byte, 1)) < 0 && errno == EINTR) {
  }
  return got == 1;
}

// Reads what is left of the key whose first byte was `first`: the rest of an escape sequence
// (ESC [ ... final, ESC O x, or ESC and a key with Alt, which may itself be a sequence, as rxvt
// sends Alt+Up as ESC ESC [ A) or of a UTF-8 character.
void read_rest_of_key(int fd, unsigned char first) {
  unsigned char byte = first;
  if (first == 0x1B) {
    if (!read_byte(fd, &byte, sequence_wait_ms)) return;                  // Esc alone
    if (byte == 0x1B && !read_byte(fd, &byte, sequence_wait_ms)) return;  // Alt+Esc
    if (byte == '[') {
      // The Linux console sends F1 to F5 as ESC [ [ letter.
      if (read_byte(fd, &byte, sequence_wait_ms) && byte == '[') {
        read_byte(fd, &byte, sequence_wait_ms);
        return;
      }
      while (!(byte >= 0x40 && byte <= 0x7E) && read_byte(fd, &byte, sequence_wait_ms)) {
      }
      return;
    }
    if (byte == 'O') {
      read_byte(fd, &byte, sequence_wait_ms);
      return;
    }
  }
  // `byte` is the key's first character now, after an Alt's ESC too; it may be UTF-8.
  int continuation = 0;
  if ((byte & 0xE0) == 0xC0) continuation = 1;
  if ((byte & 0xF0) == 0xE0) continuation = 2;
  if ((byte & 0xF8) == 0xF0) continuation = 3;
  while (continuation-- > 0 && read_byte(fd, &byte, sequence_wait_ms)) {
  }
}

// Whether the run may read the terminal `fd` now: only its foreground process group may. A run
// in the background (a launcher started with "&") has no player at the keyboard for it, and its
// read would stop the whole job.
bool in_foreground(int fd) {
  return tcgetpgrp(fd) == getpgrp();
}

// Whether standard output shows on the controlling terminal: tcgetpgrp answers only for that
// terminal. (A stat of /dev/tty names /dev/tty itself, not the terminal behind it.)
bool output_on_terminal() {
  return isatty(STDOUT_FILENO) != 0 && tcgetpgrp(STDOUT_FILENO) >= 0;
}

void write_to_terminal(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Whether the terminal still has the settings this wait gave it. Another program that changed
// them since (the shell, once the run was stopped and sent to the background) keeps its own.
bool still_set_by_wait(int fd, const termios& raw) {
  termios now;
  return tcgetattr(fd, &now) == 0 && now.c_lflag == raw.c_lflag && now.c_iflag == raw.c_iflag &&
         now.c_cc[VMIN] == raw.c_cc[VMIN] && now.c_cc[VTIME] == raw.c_cc[VTIME];
}

// Whether `key`, the first byte of a key, is one that the terminal's settings `saved` name for
// stopping a program: its interrupt, suspend or quit character, where one is set.
bool is_stop_key(const termios& saved, unsigned char key) {
  for (const int which : {VINTR, VSUSP, VQUIT}) {
    const cc_t character = saved.c_cc[which];
    if (character != _POSIX_VDISABLE && character == key) return true;
  }
  return false;
}

// Reads one key from the terminal `fd` of the foreground, pressed once the wait began: what was
// typed before is no key for it.
key_answer read_one_key(int fd) {
  termios saved;
  if (tcgetattr(fd, &saved) != 0) return key_answer::go_ahead;
  termios raw = saved;
  // No line input, no echo, no signal or flow-control keys: every key arrives as it is.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return key_answer::go_ahead;
  key_answer answer = key_answer::go_ahead;
  // A run stopped just before the change and resumed in the background has changed another's
  // terminal: it is put back at once.
  if (in_foreground(fd)) {
    tcflush(fd, TCIFLUSH);
    unsigned char key = 0;
    if (read_byte(fd, &key, -1)) {
      if (is_stop_key(saved, key)) answer = key_answer::stop;
      read_rest_of_key(fd, key);
    }
  }
  if (still_set_by_wait(fd, raw)) tcsetattr(fd, TCSANOW, &saved);
  return answer;
}

// Where a text for the player shows besides standard output.
enum class shown { unless_output_shows_it, also_beside_output };

// On the controlling terminal, when the run is in its foreground: shows `text` there unless
// standard output does (or, with also_beside_output, where a player answers, also then), then
// reads a key when `read_key` says so.
key_answer at_terminal(std::string_view text, shown where, bool read_key) {
  std::fflush(stdout);
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return key_answer::go_ahead;
  // While they are blocked, the terminal never stops the run with SIGTTIN or SIGTTOU, nor the
  // rest of its job: should the run be in the background after all, its read fails at once
  // (EIO), and a change of the terminal's settings goes through and is undone.
  sigset_t job_control;
  sigemptyset(&job_control);
  sigaddset(&job_control, SIGTTIN);
  sigaddset(&job_control, SIGTTOU);
  sigset_t saved_mask;
  sigprocmask(SIG_BLOCK, &job_control, &saved_mask);
  key_answer answer = key_answer::go_ahead;
  if (in_foreground(fd)) {
    // The player at the keyboard learns what is asked, though the text went to a log, and at a
    // wait whose words standard output lacks, also with the output on the terminal.
    if (!output_on_terminal() || (where == shown::also_beside_output && answer_is_typed())) {
      write_to_terminal(fd, text);
    }
    if (read_key) answer = read_one_key(fd);
  }
  sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
  close(fd);
  return answer;
}

}  // namespace

key_answer wait_for_key(std::string_view prompt) {
  return at_terminal(prompt, shown::also_beside_output, true);
}

key_answer wait_for_answer(std::string_view question) {
  return at_terminal(question, shown::unless_output_shows_it, true);
}

bool answer_is_typed() {
  return isatty(STDIN_FILENO) != 0;
}

void show_question(std::string_view question) {
  print_text(question);
  // tcgetpgrp answers only for the controlling terminal, the one that /dev/tty opens.
  if (tcgetpgrp(STDIN_FILENO) >= 0) at_terminal(question, shown::unless_output_shows_it, false);
}

void tell_at_keyboard(std::string_view text) {
  print_text(text);
  at_terminal(text, shown::unless_output_shows_it, false);
}

void show_on_screen(std::string_view text) {
  // Where the answers are typed, a text shown beside the output shows also with it there.
  if (answer_is_typed() && tcgetpgrp(STDIN_FILENO) >= 0) {
    at_terminal(text, shown::also_beside_output, false);
  }
}

void print_text(std::string_view text, std::FILE* stream) {
  std::fwrite(text.data(), 1, text.size(), stream);
}
