# What `cmake --install` puts beside the programs, and the Debian package that
# `cpack -G DEB` makes of exactly those files. Each program installs itself
# (pbrain-quorna in the top CMakeLists.txt, quorna-analyse and quorna-board in
# their own folders); this file adds their manual pages, the documents (the
# users' README, the copyright file and the changelog), and the package's
# description and dependencies.
#
# The Windows build ships as the tournament zip instead (tools/build_zip.sh),
# the engine beside a short text in Windows line ends.
if(WIN32)
  configure_file(packaging/README.txt.in "${PROJECT_BINARY_DIR}/README.txt" @ONLY NEWLINE_STYLE CRLF)
  return()
endif()

# Every program has a page; the programs beside the engine come with their
# folders (the board installs a script, so it is known by its folder).
set(QUORNA_PROGRAMS pbrain-quorna)
if(TARGET quorna-analyse)
  list(APPEND QUORNA_PROGRAMS quorna-analyse)
endif()
if(EXISTS "${PROJECT_SOURCE_DIR}/board/CMakeLists.txt")
  list(APPEND QUORNA_PROGRAMS quorna-board quorna-match quorna-review)
  set(QUORNA_HAS_BOARD ON)
endif()

# Manual pages and the changelog take the project's version, and are
# compressed as Debian wants them (-n: no name or time stamp, so the same bytes
# every build).
find_program(QUORNA_GZIP gzip REQUIRED)
set(doc_build_dir "${PROJECT_BINARY_DIR}/packaging")
set(compressed "")
foreach(program IN LISTS QUORNA_PROGRAMS)
  configure_file(man/${program}.6 "${doc_build_dir}/${program}.6" @ONLY)
  list(APPEND compressed "${doc_build_dir}/${program}.6.gz")
endforeach()
configure_file(packaging/changelog.in "${doc_build_dir}/changelog" @ONLY)
list(APPEND compressed "${doc_build_dir}/changelog.gz")
foreach(gz IN LISTS compressed)
  string(REGEX REPLACE "\\.gz$" "" plain "${gz}")
  add_custom_command(OUTPUT "${gz}"
    COMMAND "${QUORNA_GZIP}" -9nkf "${plain}"
    DEPENDS "${plain}" VERBATIM)
endforeach()
add_custom_target(quorna_docs ALL DEPENDS ${compressed})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
foreach(program IN LISTS QUORNA_PROGRAMS)
  install(FILES "${doc_build_dir}/${program}.6.gz" DESTINATION share/man/man6)
endforeach()
# The users' README says what each program is and how to start it; the
# developers' notes (the tree's README.md and docs/) stay with the source.
install(FILES packaging/README.user.md DESTINATION share/doc/quorna RENAME README.md)
install(FILES packaging/copyright "${doc_build_dir}/changelog.gz"
        DESTINATION share/doc/quorna)

# The package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorna)
set(CPACK_PACKAGE_VENDOR Pellivan)
# Debian wants an address here and the author has given none: the .invalid
# domain is reserved for names that can never be real.
set(CPACK_PACKAGE_CONTACT "Pellivan <pellivan@quorna.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gomoku engine for Gomocup game managers")
# The long description, one paragraph per program in the package; CPack puts
# the summary line in front.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorna plays Gomoku (five in a row) on a 20x20 board under a game manager,\n"
    "speaking the Gomocup text protocol on standard input and output: the engine\n"
    "is pbrain-quorna. It chooses each move by a one-ply search over every empty\n"
    "cell, scoring positions by their shapes.")
if("quorna-analyse" IN_LIST QUORNA_PROGRAMS)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "\n\nquorna-analyse writes the engine's view of positions (shape counts, score,\n"
    "the value of every empty cell, its choice) as JSON lines.")
endif()
if(QUORNA_HAS_BOARD)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "\n\nquorna-board serves a board in the browser to play and watch engines, with\n"
    "the engine's view of each cell.\n\nquorna-match plays whole games between two engines and checks every\n"
    "reply; quorna-review reviews an archive of games with quorna-analyse.\n"
    "Both run under node.")
endif()
# Not "games": Debian keeps that section for programs in /usr/games, which is
# on neither root's PATH nor that of most containers; these live in /usr/bin.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries that the binaries link, found by dpkg-shlibdeps; the board's
# relay is a Python program on aiohttp.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(QUORNA_HAS_BOARD)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-aiohttp")
  # The match driver and the archive review run under node; the engine, the
  # analyser and the board do not, so node is not forced on those who want them.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "nodejs")
  # GNU parallel shares an archive's review among hosts (quorna-review --shard).
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "parallel")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Clears bytecode caches that an earlier version may have left in share/quorna.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/packaging/deb/prerm")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
configure_file(cmake/CPackProjectConfig.cmake.in "${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake")
include(CPack)
