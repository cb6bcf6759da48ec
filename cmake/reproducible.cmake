# The same sources give the same packages, byte for byte, wherever and whenever they are built,
# so that anyone can check that a published package comes from them. What would differ between
# two builds: the folder they are built in, the time of the build, and the umask of whoever
# packs them.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Paths in the binaries (__FILE__, debugging information) name the sources relative to their
  # top folder, as Debian's builds do. -Wdate-time refuses the macros that hold the build time.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -Wdate-time)
endif()
if(MINGW)
  # ld writes the link time into the exe's header unless told not to.
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# The time that CPack gives every file, folder and archive member: SOURCE_DATE_EPOCH when the
# environment of the packing sets it, else the time of the newest entry of the changelog, which
# travels with the sources (a tarball has no git history).
function(quorvane_changelog_epoch changelog out_var)
  file(READ ${changelog} text)
  set(date_pattern "([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([+-])([0-9]+)")
  string(REGEX MATCH "\n -- [^\n]*  [A-Z][a-z][a-z], ${date_pattern}" trailer "${text}")
  if(NOT trailer)
    message(FATAL_ERROR "${changelog} has no trailer line with a date")
  endif()
  set(parts "")
  foreach(group RANGE 1 8)
    list(APPEND parts "${CMAKE_MATCH_${group}}")
  endforeach()
  list(POP_FRONT parts day month_name year hour minute second sign offset)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${month_name} month)
  if(month LESS 0)
    message(FATAL_ERROR "${changelog}: no month is called ${month_name}")
  endif()
  # Days since 1970-01-01 in the proleptic Gregorian calendar, counted in years that begin on
  # 1 March so that the leap day comes last.
  if(month LESS 2)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR month_from_march "(${month} + 10) % 12")
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month_from_march} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
    "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR offset_seconds "(${offset} / 100 * 60 + ${offset} % 100) * 60")
  math(EXPR local_seconds "${days} * 86400 + ${hour} * 3600 + ${minute} * 60 + ${second}")
  math(EXPR epoch "${local_seconds} - (${sign}${offset_seconds})")
  set(${out_var} ${epoch} PARENT_SCOPE)
endfunction()

# cmake/cpack_project_config.cmake puts it in SOURCE_DATE_EPOCH for the packing.
quorvane_changelog_epoch(${PROJECT_SOURCE_DIR}/packaging/deb/changelog.in
  CPACK_QUORVANE_SOURCE_DATE_EPOCH)

# Folders get 0755, files theirs from the install rules. CPack makes the folders with these
# permissions less the umask's, so cmake/staged_files.cmake sets them again before packing, and
# dates every staged file.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/staged_files.cmake)
# The members of a .deb take the umask's permissions from the files CPack writes them from, and
# a tarball is written in the file system's order and owned by whoever packs it.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_member_modes.cmake
  ${PROJECT_SOURCE_DIR}/cmake/tarball_members.cmake)
