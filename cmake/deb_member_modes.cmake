# Run by CPack after it has made the packages (CPACK_PACKAGE_FILES). A .deb is an ar archive of
# debian-binary, control.tar.* and data.tar.*, and CPack copies each member's mode from the file
# it wrote it from, which the umask decides. Debian's own packages give every member 0644; this
# writes that into each member's header in place. Headers are fixed-width ASCII: 16 bytes of name,
# 12 of time, 6 of owner, 6 of group, 8 of octal mode, 10 of decimal size, then "`\n".
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(READ ${package} magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is no ar archive")
  endif()
  find_program(QUORVANE_DD dd REQUIRED)
  set(mode_file ${CPACK_TOPLEVEL_DIRECTORY}/deb_member_mode)
  file(WRITE ${mode_file} "100644  ")
  file(SIZE ${package} package_size)
  set(offset 8)
  while(offset LESS package_size)
    file(READ ${package} header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$" OR NOT header MATCHES "`\n$")
      message(FATAL_ERROR "${package}: a bad member header at byte ${offset}")
    endif()
    math(EXPR mode_offset "${offset} + 40")
    execute_process(
      COMMAND ${QUORVANE_DD} if=${mode_file} of=${package} bs=1 seek=${mode_offset} conv=notrunc
        status=none
      COMMAND_ERROR_IS_FATAL ANY)
    # Members start at even offsets.
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
