# Run by CPack after it has made the packages (CPACK_PACKAGE_FILES). CPack writes a tarball's
# members in the order in which the file system lists them, owned by whoever packs, and leaves
# out the top folder, which unpacks with the umask's permissions. This packs each tarball again
# from what CPack packed: sorted by name, owned by 0:0, every member dated SOURCE_DATE_EPOCH, the
# top folder 0755, and compressed without a file name or a time in the gzip header.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.tar\\.gz$")
    continue()
  endif()
  if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set for repacking ${package}")
  endif()
  find_program(QUORVANE_TAR tar REQUIRED)
  find_program(QUORVANE_GZIP gzip REQUIRED)
  set(unpacked ${CPACK_TOPLEVEL_DIRECTORY}/tarball_members)
  file(REMOVE_RECURSE ${unpacked})
  file(MAKE_DIRECTORY ${unpacked})
  # GNU tar's -p keeps the members' modes, also for a user who is not root.
  execute_process(COMMAND ${QUORVANE_TAR} -xzpf ${package} -C ${unpacked}
    COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB top RELATIVE ${unpacked} ${unpacked}/*)
  list(LENGTH top folders)
  if(NOT folders EQUAL 1 OR NOT IS_DIRECTORY ${unpacked}/${top})
    message(FATAL_ERROR "${package} holds more than one top folder: ${top}")
  endif()
  file(CHMOD ${unpacked}/${top} DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  execute_process(
    COMMAND ${QUORVANE_TAR} --create --file=- --directory=${unpacked} --format=gnu --sort=name
      --owner=0 --group=0 --numeric-owner --mtime=@$ENV{SOURCE_DATE_EPOCH} ${top}
    COMMAND ${QUORVANE_GZIP} -9n
    OUTPUT_FILE ${package}
    COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${unpacked})
endforeach()
