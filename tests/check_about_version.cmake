# The engine's ABOUT reply names the CMake project's version, so that the two
# cannot drift apart:
#   cmake -DENGINE=FILE -DVERSION=X.Y.Z -DWORK_DIR=DIR -P check_about_version.cmake
cmake_minimum_required(VERSION 3.16)
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/about.in" "ABOUT\nEND\n")
execute_process(COMMAND "${ENGINE}" INPUT_FILE "${WORK_DIR}/about.in"
                OUTPUT_VARIABLE reply RESULT_VARIABLE status)
set(expected "name=\"Quorna\", version=\"${VERSION}\", author=\"Pellivan\", country=\"China\"\n")
if(NOT status EQUAL 0 OR NOT reply STREQUAL expected)
  message(FATAL_ERROR "ABOUT answered (status ${status}):\n${reply}expected:\n${expected}")
endif()
