# quorna_package_version(OUT SOURCE_DIR VERSION): the version that a package
# built from SOURCE_DIR carries. It is VERSION when the git tree there has no
# uncommitted change, and VERSION+dirty when it has one (a changed, staged,
# deleted or new file outside .gitignore), so that such a package never looks
# like a release. A tree that is not a git checkout, or a machine without git,
# gets VERSION: there is nothing to compare with.
#
# Also a script, for the tests:
#   cmake -DSOURCE_DIR=DIR -DVERSION=X.Y.Z -P cmake/package_version.cmake
# prints the version on standard output.
function(quorna_package_version out source_dir version)
  set(result "${version}")
  find_program(QUORNA_GIT git)
  if(QUORNA_GIT AND EXISTS "${source_dir}/.git")
    # safe.directory: a clone owned by another user (a CI checkout) must still
    # be read, or every tree there would pass for a clean one.
    execute_process(
      COMMAND "${QUORNA_GIT}" -c "safe.directory=*" -C "${source_dir}" status --porcelain
      RESULT_VARIABLE status OUTPUT_VARIABLE changes ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "git status failed in ${source_dir}: ${error}")
    endif()
    if(NOT changes STREQUAL "")
      set(result "${version}+dirty")
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quorna_package_version(v "${SOURCE_DIR}" "${VERSION}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${v}")
endif()
