# What the program installs besides itself, and its packages:
#   cpack -G DEB   series_<version>_<arch>.deb   (a Release build on Debian)
#   cpack -G ZIP   series-<version>-win64.zip    (a Release build for Windows)
# The version everywhere is the project's; the manual's header and the
# changelog take it when they are configured.
include(GNUInstallDirs)

if(WIN32)
  # A folder to unpack and run from: the program beside two texts for
  # Windows users, with the line ends every Windows editor shows.
  install(TARGETS series RUNTIME DESTINATION .)
  configure_file(packaging/README-windows.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)
else()
  install(TARGETS series RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (cpack, cmake --install --strip) strips as Debian
  # does (dh_strip): the symbols, and the .comment and .note sections too.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/series\" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"strip failed\")
      endif()
    endif()")

  # Debian's form of the licence: LICENSE's permission notice as a
  # machine-readable copyright file, with its blank lines as " .".
  file(READ LICENSE licence)
  string(FIND "${licence}" "Permission is hereby granted" notice)
  string(SUBSTRING "${licence}" ${notice} -1 licence)
  string(STRIP "${licence}" licence)
  string(REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REPLACE "\n" "\n " licence "${licence}")
  file(WRITE ${CMAKE_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: series

Files: *
Copyright: 2026 the series authors
License: Expat
 ${licence}
")

  # The manual and the changelog as Debian installs them: gzip without a
  # name or a time stamp, so the same sources give the same bytes.
  configure_file(man/series.1 ${CMAKE_BINARY_DIR}/doc/series.1 @ONLY)
  configure_file(packaging/changelog ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
  find_program(GZIP gzip REQUIRED)
  set(compressed)
  foreach(name series.1 changelog)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy doc/${name} ${name}
      COMMAND ${GZIP} -9nf ${name}
      DEPENDS ${CMAKE_BINARY_DIR}/doc/${name}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    list(APPEND compressed ${CMAKE_BINARY_DIR}/${name}.gz)
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${compressed})
  install(FILES ${CMAKE_BINARY_DIR}/series.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # For the Debian package only: cpack -G DEB installs every component.
  # The overrides are the POSIX host's: another host's program (the generic
  # one) makes none of the calls they are about, and lintian would call
  # them unused.
  if(SERIES_HOST STREQUAL posix)
    install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
      RENAME series COMPONENT debian EXCLUDE_FROM_ALL)
  endif()
endif()

set(CPACK_PACKAGE_CONTACT "the series authors <series@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "partial sum of the series 2/9 - 5/13 + 8/17 - ...")
set(CPACK_PACKAGE_DESCRIPTION "A small interactive console program: it clears the screen, asks for a
number of terms, adds up that many terms of the alternating series
2/9 - 5/13 + 8/17 - 11/21 + ... in single precision, shows the sum and
waits for a key. Its results and output are the same on every CPU.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies come from the binary's libraries, through dpkg-shlibdeps,
# which looks them up for the binary's architecture: a cross build's need
# the target's libraries installed (libstdc++6:ARCH and so on). The
# package's architecture is that of the compiler's multiarch tuple.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
# Debian's way of saying that a program needs SSE2 (on 32-bit x86).
if(series_needs_sse2)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS sse2-support)
endif()
# One package of every component, the lintian overrides' included.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
include(CPack)
