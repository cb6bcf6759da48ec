# Makes what makepkg builds the Arch package from, in OUT_DIR: the source tarball
# quorvane-<version>.tar.gz of the sources in SOURCE_DIR, and the PKGBUILD and .SRCINFO made from
# packaging/arch/ with the version and the tarball's checksum. Run as a script (cmake -P) by the
# `pkgbuild` target and by the Arch tests, with SOURCE_DIR, OUT_DIR, LEAVE_OUT (a folder below
# SOURCE_DIR that is no source, such as the build), VERSION, EPOCH (the time of every member
# unless SOURCE_DATE_EPOCH is set), SUMMARY and MAINTAINER.
#
# The tarball holds what a fresh clone holds: every file but git's and the builds', below one
# folder quorvane-<version>, in the order of their names, owned by 0:0, dated alike, writable by
# their owner alone, and compressed without a name or a time; the same sources give the same
# bytes.
foreach(variable SOURCE_DIR OUT_DIR VERSION EPOCH SUMMARY MAINTAINER)
  if("${${variable}}" STREQUAL "")
    message(FATAL_ERROR "arch_sources.cmake needs ${variable}")
  endif()
endforeach()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(EPOCH $ENV{SOURCE_DATE_EPOCH})
endif()
find_program(QUORVANE_TAR tar REQUIRED)
find_program(QUORVANE_GZIP gzip REQUIRED)

# The top folder's entries first, so that the builds below it are never walked.
set(leave_out .git build)
if(NOT "${LEAVE_OUT}" STREQUAL "")
  file(RELATIVE_PATH outer ${SOURCE_DIR} ${LEAVE_OUT})
  string(REGEX REPLACE "/.*" "" outer "${outer}")
  list(APPEND leave_out ${outer})
endif()
file(GLOB entries RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES true ${SOURCE_DIR}/* ${SOURCE_DIR}/.*)
list(REMOVE_ITEM entries ${leave_out})
set(files "")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${SOURCE_DIR}/${entry} AND NOT IS_SYMLINK ${SOURCE_DIR}/${entry})
    file(GLOB_RECURSE below RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES false
      ${SOURCE_DIR}/${entry}/*)
    list(APPEND files ${below})
  else()
    list(APPEND files ${entry})
  endif()
endforeach()
list(SORT files)
list(JOIN files "\n" file_list)

set(name quorvane-${VERSION})
set(tarball ${OUT_DIR}/${name}.tar.gz)
file(MAKE_DIRECTORY ${OUT_DIR})
file(WRITE ${OUT_DIR}/${name}.files "${file_list}\n")
execute_process(
  COMMAND ${QUORVANE_TAR} --create --file=- --directory=${SOURCE_DIR}
    --transform=s,^,${name}/, --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
    --mtime=@${EPOCH} --mode=u+rw,go-w,a+rX
    --verbatim-files-from --files-from=${OUT_DIR}/${name}.files
  COMMAND ${QUORVANE_GZIP} -9n
  OUTPUT_FILE ${tarball}.part
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${OUT_DIR}/${name}.files)
file(RENAME ${tarball}.part ${tarball})
file(SHA256 ${tarball} quorvane_source_sha256)

set(PROJECT_VERSION ${VERSION})
set(QUORVANE_PACKAGE_MAINTAINER "${MAINTAINER}")
set(quorvane_summary "${SUMMARY}")
configure_file(${SOURCE_DIR}/packaging/arch/PKGBUILD.in ${OUT_DIR}/PKGBUILD @ONLY)
configure_file(${SOURCE_DIR}/packaging/arch/SRCINFO.in ${OUT_DIR}/.SRCINFO @ONLY)
