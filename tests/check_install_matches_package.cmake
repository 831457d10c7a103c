# `cmake --install` and the Debian package hold the same files: installs the
# build into WORK_DIR/prefix, packs it with cpack, unpacks the package and
# compares the two trees' lists of files.
#   cmake -DBUILD_DIR=DIR -DWORK_DIR=DIR -P check_install_matches_package.cmake
cmake_minimum_required(VERSION 3.16)
file(REMOVE_RECURSE "${WORK_DIR}")
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}:\n${out}")
  endif()
endfunction()
find_program(CPACK cpack PATHS "${CMAKE_COMMAND}/.." REQUIRED)
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix")
run("${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/package")
file(GLOB deb "${WORK_DIR}/package/quorna_*.deb")
list(LENGTH deb count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${WORK_DIR}/package, found: ${deb}")
endif()
run(dpkg-deb -x "${deb}" "${WORK_DIR}/unpacked")

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${WORK_DIR}/prefix" "${WORK_DIR}/prefix/*")
file(GLOB_RECURSE packaged LIST_DIRECTORIES false RELATIVE "${WORK_DIR}/unpacked/usr" "${WORK_DIR}/unpacked/*")
list(SORT installed)
list(SORT packaged)
if(NOT installed STREQUAL packaged)
  string(REPLACE ";" "\n  " installed "${installed}")
  string(REPLACE ";" "\n  " packaged "${packaged}")
  message(FATAL_ERROR "cmake --install:\n  ${installed}\nthe package:\n  ${packaged}")
endif()
foreach(file IN ITEMS bin/pbrain-quorna bin/quorna-analyse bin/quorna-board
                      share/man/man6/pbrain-quorna.6.gz share/man/man6/quorna-analyse.6.gz
                      share/man/man6/quorna-board.6.gz share/quorna/board/web/index.html
                      share/doc/quorna/copyright share/doc/quorna/changelog.gz)
  if(NOT file IN_LIST packaged)
    message(SEND_ERROR "the package lacks ${file}")
  endif()
endforeach()
