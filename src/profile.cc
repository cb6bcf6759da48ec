#include "profile.h"

#include "out_of_memory.h"

bool join_path(std::string* joined, std::string_view head, std::string_view tail) {
  return unless_out_of_memory(false, [&] {
    joined->reserve(head.size() + tail.size());
    joined->assign(head);
    joined->append(tail);
    return true;
  });
}
