# The RPM's changelog comes from the .deb's, so that the two never tell different histories.

# Writes the Debian changelog `debian_changelog` to `out_file` as the body of an RPM's %changelog:
# for each of its entries, newest first as there, a line "* Tue Dec 22 2026 Name <address> -
# <version>-<release>", then each "  * " item as "- " and its further lines indented by two. A
# line that fits none of Debian's forms stops the configuration.
function(quorvane_rpm_changelog debian_changelog release out_file)
  file(READ ${debian_changelog} text)
  # Lines become list elements, where a semicolon would split one.
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REGEX MATCHALL "[^\n]*\n" lines "${text}")
  set(entries "")
  set(items "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "\n$" "" line "${line}")
    if(line MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^)]+)\\)")
      set(version ${CMAKE_MATCH_1})
      set(items "")
    elseif(line MATCHES "^  \\* (.*)$")
      string(APPEND items "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)$")
      string(APPEND items "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES
        "^ -- (.+ <[^>]+>)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
      if(NOT DEFINED version OR items STREQUAL "")
        message(FATAL_ERROR "${debian_changelog}: an entry without a heading or items")
      endif()
      set(heading "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5}")
      if(NOT entries STREQUAL "")
        string(APPEND entries "\n")
      endif()
      string(APPEND entries "${heading} ${CMAKE_MATCH_1} - ${version}-${release}\n${items}")
      unset(version)
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${debian_changelog}: no changelog line: ${line}")
    endif()
  endforeach()
  string(REPLACE "<semicolon>" ";" entries "${entries}")
  file(WRITE ${out_file} "${entries}")
endfunction()
