# The tool rewrites a player's settings, so every build that players get is hardened the way
# Debian hardens its own packages on amd64 (`DEB_BUILD_MAINT_OPTIONS=hardening=+all`). The list
# is written out rather than asked of dpkg-buildflags, so that the build does not depend on which
# dpkg, or which environment, it meets (Debian 12's dpkg-buildflags gives neither
# -fstack-clash-protection nor -fcf-protection yet), and builds where no dpkg exists get it too.
#
# The sanitizer and fuzz builds turn it off: they bring their own instrumentation, which
# _FORTIFY_SOURCE's checked copies of the C library functions would hide from them.
option(QUORVANE_HARDENING "Build with the compiler's and the linker's hardening flags" ON)

if(NOT QUORVANE_HARDENING)
  return()
endif()

if(WIN32)
  if(MINGW)
    # Address space layout randomisation with high entropy, and no execution of data (DEP).
    add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
  endif()
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # A compiler may define _FORTIFY_SOURCE itself (Ubuntu's does), and it only works when
  # optimising: an unoptimised build gets a warning and no checks.
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  set(quorvane_hardening_compile_options
    -fstack-protector-strong
    -fstack-clash-protection
    -Wformat -Werror=format-security
    $<${optimised}:-U_FORTIFY_SOURCE> $<${optimised}:-D_FORTIFY_SOURCE=2>)
  set(quorvane_hardening_link_options
    -Wl,-z,relro
    -Wl,-z,now)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
    list(APPEND quorvane_hardening_compile_options -fcf-protection)
  endif()
  add_compile_options(${quorvane_hardening_compile_options})
  add_link_options(${quorvane_hardening_link_options})

  # Position-independent executables, so that the tool loads at a random address.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
endif()
