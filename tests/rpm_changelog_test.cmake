# The .deb's changelog written as the RPM's, by cmake/rpm_changelog.cmake, for a changelog of two
# entries whose items run over lines and hold a semicolon; and a line of no Debian form refused.
# Run as cmake -DSOURCE_DIR=<sources> -DWORK_DIR=<a folder> -DCASE=<entries|bad line> -P <this>.
include(${SOURCE_DIR}/cmake/rpm_changelog.cmake)
file(MAKE_DIRECTORY ${WORK_DIR})
if(CASE STREQUAL "entries")
  file(WRITE ${WORK_DIR}/changelog "\
quorvane (0.2) unstable; urgency=medium

  * Second release; one item
    over two lines.
  * Another item.

 -- A Player <a@example.org>  Sun, 3 Jan 2027 09:30:00 +0100

quorvane (0.1) unstable; urgency=medium

  * First release.

 -- B Player <b@example.org>  Tue, 22 Dec 2026 12:00:00 +0000
")
  set(expected "\
* Sun Jan 3 2027 A Player <a@example.org> - 0.2-3
- Second release; one item
  over two lines.
- Another item.

* Tue Dec 22 2026 B Player <b@example.org> - 0.1-3
- First release.
")
elseif(CASE STREQUAL "bad line")
  file(WRITE ${WORK_DIR}/changelog "\
quorvane (0.1) unstable; urgency=medium

  - an item marked as in an RPM

 -- B Player <b@example.org>  Tue, 22 Dec 2026 12:00:00 +0000
")
else()
  message(FATAL_ERROR "no case ${CASE}")
endif()
quorvane_rpm_changelog(${WORK_DIR}/changelog 3 ${WORK_DIR}/rpm-changelog)
file(READ ${WORK_DIR}/rpm-changelog written)
if(NOT written STREQUAL expected)
  message(FATAL_ERROR "the RPM's changelog reads\n${written}\ninstead of\n${expected}")
endif()
