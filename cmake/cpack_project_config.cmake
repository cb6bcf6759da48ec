# Read by CPack before it makes each package, with CPACK_GENERATOR naming the one it makes.

# Each Linux package holds what they all share and its own documents: the .deb Debian's copyright
# file and changelog, the RPM and the tarball the licence.
if(CPACK_GENERATOR MATCHES "^(DEB|RPM|TGZ)$")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_dir)
  if(CPACK_GENERATOR STREQUAL "DEB")
    set(docs debian_docs)
  else()
    set(docs licence)
  endif()
  set(CPACK_INSTALL_CMAKE_PROJECTS
    "${build_dir};${CPACK_PACKAGE_NAME};Unspecified;/;${build_dir};${CPACK_PACKAGE_NAME};${docs};/")
endif()

# Without SOURCE_DATE_EPOCH CPack would stamp every file and archive member with the time of the
# packing; with it, with that time. A ZIP holds that time also as a date and time of day in the
# local time zone, so the packing runs in UTC.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_QUORVANE_SOURCE_DATE_EPOCH})
endif()
set(ENV{TZ} UTC0)
