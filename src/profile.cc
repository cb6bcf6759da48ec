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

bool join_profile_folder(std::string* path, std::string_view profiles_root,
                         const profile_folder_name& name) {
  return unless_out_of_memory(false, [&] {
    *path = profile_folder_path(profiles_root, name);
    return true;
  });
}
