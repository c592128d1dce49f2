# Writes README.md, or a page of docs/, as the packages ship it (the README with docs/ beside it):
#   cmake -DREADME=README.md -DOUT=shipped/README.md -DPLATFORM=windows|posix -P ShippedReadme.cmake
# A link to a file that is not shipped becomes its text (CONTRIBUTING.md, which is about the
# source, also as ../CONTRIBUTING.md from docs/), or a link to what is shipped in its place: the
# manual page is brellix.html in the Windows zip and `man brellix` elsewhere, the licence
# LICENSE.txt in the zip. (The Debian package
# renames LICENSE to copyright, and its layout step rewrites that link.)
file(READ "${README}" text)
string(REGEX REPLACE "\\[([^]]*)\\]\\((\\.\\./)?CONTRIBUTING\\.md(#[^)]*)?\\)" "\\1" text "${text}")
if(PLATFORM STREQUAL "windows")
  string(REPLACE "[man/brellix.1](man/brellix.1)" "[brellix.html](brellix.html)" text "${text}")
  string(REPLACE "[LICENSE](LICENSE)" "[LICENSE.txt](LICENSE.txt)" text "${text}")
else()
  string(REPLACE "[man/brellix.1](man/brellix.1)" "`man brellix`" text "${text}")
endif()
file(WRITE "${OUT}.part" "${text}")
file(RENAME "${OUT}.part" "${OUT}")
