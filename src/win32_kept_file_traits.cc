#include "win32_kept_file_traits.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "out_of_memory.h"
#include "system_calls.h"
#include "win32_file_errors.h"
#include "win32_wine_host.h"

namespace {

bool failed_with_last_error() {
  set_errno_from(GetLastError());
  return false;
}

// The attributes that say how the file is to be shown and indexed, which a new file lacks.
constexpr DWORD kept_attributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool keep_attributes(HANDLE original, HANDLE copy) {
  FILE_BASIC_INFO basic;
  if (!system_call("GetFileInformationByHandleEx", FALSE, GetFileInformationByHandleEx, original,
                   FileBasicInfo, static_cast<void*>(&basic), DWORD{sizeof basic})) {
    return failed_with_last_error();
  }
  // Set also when the original has none of them: the file given them may be one that lines are
  // added to (removed_lines.h), which an earlier run made hidden while the original no longer is.
  FILE_BASIC_INFO kept = {};  // times of zero are left as they are
  kept.FileAttributes = (basic.FileAttributes & kept_attributes) | FILE_ATTRIBUTE_ARCHIVE;
  return system_call("SetFileInformationByHandle", FALSE, SetFileInformationByHandle, copy,
                     FileBasicInfo, static_cast<void*>(&kept), DWORD{sizeof kept}) ||
         failed_with_last_error();
}

// The security descriptor of `file` with the parts that `what` names; false (errno set) when it
// cannot be read. Memory that runs out throws, for unless_out_of_memory.
bool read_security(HANDLE file, SECURITY_INFORMATION what, std::vector<std::uint64_t>* buffer) {
  DWORD needed = 256;
  for (;;) {
    buffer->assign((needed + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
    const DWORD size = static_cast<DWORD>(buffer->size() * sizeof(std::uint64_t));
    if (system_call("GetKernelObjectSecurity", FALSE, GetKernelObjectSecurity, file, what,
                    static_cast<PSECURITY_DESCRIPTOR>(buffer->data()), size, &needed)) {
      return true;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= size) {
      return failed_with_last_error();
    }
  }
}

// Windows: the DACL as it stands, with its control bits (protected, inherited).
bool keep_dacl(HANDLE original, HANDLE copy) {
  return unless_out_of_memory(false, [&] {
    std::vector<std::uint64_t> security;
    if (!read_security(original, DACL_SECURITY_INFORMATION, &security)) return false;
    return system_call("SetKernelObjectSecurity", FALSE, SetKernelObjectSecurity, copy,
                       SECURITY_INFORMATION{DACL_SECURITY_INFORMATION},
                       static_cast<PSECURITY_DESCRIPTOR>(security.data())) ||
           failed_with_last_error();
  });
}

// The Unix permission bits (rwx as 4, 2, 1) that Wine's DACL entry with `mask` stands for.
DWORD unix_bits_of(ACCESS_MASK mask) {
  return ((mask & FILE_READ_DATA) != 0 ? 4 : 0) | ((mask & FILE_WRITE_DATA) != 0 ? 2 : 0);
}

ACCESS_MASK access_of(DWORD bits) {
  return ((bits & 4) != 0 ? FILE_GENERIC_READ : 0) | ((bits & 2) != 0 ? FILE_GENERIC_WRITE : 0);
}

// Under Wine: the owner's and the others' bits, as the DACL that Wine made from the original's
// mode shows them, set on the copy through a DACL that Wine turns into exactly those bits. Its
// entry for the owner gives the owner's bits alone only when the owner is no member of this
// process's token, so the descriptor names the system as the owner, which Wine only notes on the
// open handle (it changes no file's owner), and no later open sees.
bool keep_wine_mode(HANDLE original, HANDLE copy) {
  return unless_out_of_memory(false, [&] {
    std::vector<std::uint64_t> security;
    if (!read_security(original, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                       &security)) {
      return false;
    }
    const auto descriptor = static_cast<PSECURITY_DESCRIPTOR>(security.data());
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
      return failed_with_last_error();
    }
    if (!present || dacl == nullptr) return true;  // open to all, as a new file is
    SID_IDENTIFIER_AUTHORITY world_authority = SECURITY_WORLD_SID_AUTHORITY;
    SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
    PSID world = nullptr;
    PSID system = nullptr;
    if (!AllocateAndInitializeSid(&world_authority, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                                  &world)) {
      return failed_with_last_error();
    }
    if (!AllocateAndInitializeSid(&nt_authority, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0,
                                  &system)) {
      FreeSid(world);
      return failed_with_last_error();
    }
    DWORD owner_bits = 0;
    DWORD other_bits = 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* entry = nullptr;
      if (!GetAce(dacl, i, &entry)) continue;
      const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
      if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
      if (owner != nullptr && EqualSid(sid, owner)) owner_bits |= unix_bits_of(allowed->Mask);
      if (EqualSid(sid, world)) other_bits |= unix_bits_of(allowed->Mask);
    }
    std::vector<std::uint64_t> acl_room(64);
    const auto acl = reinterpret_cast<PACL>(acl_room.data());
    SECURITY_DESCRIPTOR kept;
    const bool made =
        InitializeAcl(acl, static_cast<DWORD>(acl_room.size() * sizeof(std::uint64_t)),
                      ACL_REVISION) &&
        (owner_bits == 0 ||
         AddAccessAllowedAce(acl, ACL_REVISION, access_of(owner_bits), system)) &&
        (other_bits == 0 || AddAccessAllowedAce(acl, ACL_REVISION, access_of(other_bits), world)) &&
        InitializeSecurityDescriptor(&kept, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorOwner(&kept, system, FALSE) &&
        SetSecurityDescriptorDacl(&kept, TRUE, acl, FALSE);
    const bool kept_it =
        made ? system_call(
                   "SetKernelObjectSecurity", FALSE, SetKernelObjectSecurity, copy,
                   SECURITY_INFORMATION{OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION},
                   static_cast<PSECURITY_DESCRIPTOR>(&kept)) != FALSE
             : false;
    if (!kept_it) set_errno_from(GetLastError());
    FreeSid(system);
    FreeSid(world);
    return kept_it;
  });
}

}  // namespace

DWORD kept_traits_access() {
  return under_wine() ? WRITE_DAC | WRITE_OWNER : WRITE_DAC;
}

bool keep_file_traits(HANDLE original, HANDLE copy) {
  return keep_attributes(original, copy) &&
         (under_wine() ? keep_wine_mode(original, copy) : keep_dacl(original, copy));
}
