# Run by cpack once the files are staged (CPACK_PRE_BUILD_SCRIPTS): gives the Debian package the
# layout Debian expects. The manual page is compressed with gzip -9n (no name or time stamp, so the
# package is reproducible), the licence becomes usr/share/doc/brellix/copyright, in the
# machine-readable copyright format (the README's link to it follows), and cmake/changelog.Debian
# becomes changelog.Debian.gz beside it, compressed the same way; cmake/lintian-overrides says which
# lintian tag does not apply.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(page "${root}/share/man/man1/brellix.1")
execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip -9n ${page} failed: ${status}")
endif()

# The MIT text after its title and copyright line, each line indented by one space and an empty
# line written " .", as the copyright format wants.
set(docs "${root}/share/doc/brellix")
file(READ "${docs}/LICENSE" body)
string(REGEX REPLACE "^MIT License\n+Copyright [^\n]*\n+" "" body "${body}")
string(STRIP "${body}" body)
string(REPLACE "\n\n" "\n.\n" body "${body}")
string(REPLACE "\n" "\n " body " ${body}\n")
file(WRITE "${docs}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: brellix\n"
  "\n"
  "Files: *\n"
  "Copyright: 2026 The Brellix developers\n"
  "License: Expat\n"
  "${body}")
file(REMOVE "${docs}/LICENSE")
# The README's link to the licence follows it.
file(READ "${docs}/README.md" readme)
string(REPLACE "[LICENSE](LICENSE)" "[copyright](copyright)" readme "${readme}")
file(WRITE "${docs}/README.md" "${readme}")

# The changelog's newest entry must name the version being packaged: a version raised in
# project() needs its entry here first.
set(changelog "${CMAKE_CURRENT_LIST_DIR}/changelog.Debian")
set(packageVersion "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(STRINGS "${changelog}" newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^brellix \\(([^)]*)\\) ")
  message(FATAL_ERROR "${changelog} does not start with a \"brellix (VERSION)\" entry")
elseif(NOT CMAKE_MATCH_1 STREQUAL packageVersion)
  message(FATAL_ERROR "${changelog} starts with version ${CMAKE_MATCH_1}, not ${packageVersion}")
endif()
configure_file("${changelog}" "${docs}/changelog.Debian" COPYONLY)
execute_process(COMMAND gzip -9nf "${docs}/changelog.Debian" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip -9n ${docs}/changelog.Debian failed: ${status}")
endif()

file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
configure_file("${CMAKE_CURRENT_LIST_DIR}/lintian-overrides" "${root}/share/lintian/overrides/brellix"
  COPYONLY)
