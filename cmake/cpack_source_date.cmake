# Read by CPack before it packs. Without SOURCE_DATE_EPOCH CPack would stamp every file and
# archive member with the time of the packing; with it, with that time. A ZIP holds that time
# also as a date and time of day in the local time zone, so the packing runs in UTC.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_QUORVANE_SOURCE_DATE_EPOCH})
endif()
set(ENV{TZ} UTC0)
