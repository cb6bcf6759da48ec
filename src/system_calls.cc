// The hook of system_calls.h, one for both platforms.
#include "system_calls.h"

namespace {

system_call_hook call_hook = nullptr;

}  // namespace

void set_system_call_hook(system_call_hook hook) {
  call_hook = hook;
}

bool failed_by_hook(const char* name) {
  if (call_hook == nullptr || !call_hook(name)) return false;
  set_broken_disk_error();
  return true;
}
