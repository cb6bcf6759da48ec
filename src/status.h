// How the stations of a run report how an operation went, and the one failure that any of them
// can meet: memory running out.
#ifndef QUORVANE_STATUS_H_
#define QUORVANE_STATUS_H_

/// Results of the operations that can fail. The failing operation has already printed its one
/// "Error! " text when it returns status_failed; its caller adds nothing.
constexpr int status_ok = 0;
constexpr int status_failed = -1;

/// The spellings of the text for memory that ran out. Every station that meets it prints the one
/// spelling, but for the copy's path of a cleaning: there the text has had an exclamation mark
/// before its line end since the first version, and is kept byte for byte.
enum class out_of_memory_text {
  plain,      // "Error! Out of memory\n"
  copy_path,  // "Error! Out of memory!\n"
};

/// Prints the "Error! " text for memory that ran out, in `spelling`, and returns status_failed.
int fail_out_of_memory(out_of_memory_text spelling = out_of_memory_text::plain);

#endif  // QUORVANE_STATUS_H_
