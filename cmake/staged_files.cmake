# Run by CPack after it has installed the files into its staging folder and before it packs them
# (CPACK_PRE_BUILD_SCRIPTS). The install copies each source file's own date, which a checkout
# decides, and rpmbuild can only clamp dates later than SOURCE_DATE_EPOCH; and it makes folders
# with CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS less what the umask takes away. So every staged
# file and folder is dated SOURCE_DATE_EPOCH here, and every folder made 0755.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set for dating ${CPACK_TEMPORARY_DIRECTORY}")
endif()
find_program(QUORVANE_FIND find REQUIRED)
execute_process(
  COMMAND ${QUORVANE_FIND} ${CPACK_TEMPORARY_DIRECTORY} -type d -exec chmod 0755 {} +
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${QUORVANE_FIND} ${CPACK_TEMPORARY_DIRECTORY}
    -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
  COMMAND_ERROR_IS_FATAL ANY)
