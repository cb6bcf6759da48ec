#include "status.h"

#include <cstdio>

// Classic texts, both spellings kept byte for byte (status.h).
int fail_out_of_memory(out_of_memory_text spelling) {
  std::fputs(spelling == out_of_memory_text::copy_path ? "Error! Out of memory!\n"
                                                       : "Error! Out of memory\n",
             stdout);
  return status_failed;
}
