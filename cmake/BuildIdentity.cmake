# The build's identity read from the source tree at configure time: the
# commit HEAD names (seven hexadecimal digits) and that commit's date, both
# from git when the tree is a checkout. HEAD's file and the ref it points to
# are configure dependencies, so a commit or a checkout reconfigures; the
# identity lives in one generated source in the build folder, written only
# when it changes, so nothing else recompiles.
include_guard(GLOBAL)

# Where no revision can be read (no git, or no checkout): the release's own.
set(DUSK_FALLBACK_COMMIT "98a98c7")
set(DUSK_FALLBACK_DATE "2026-11-13")

# Runs git in the source tree; out is empty when it fails.
function(_dusk_git out)
  execute_process(COMMAND ${GIT_EXECUTABLE} ${ARGN} WORKING_DIRECTORY ${DUSK_ROOT} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE text ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    set(text "")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The files whose change moves HEAD: HEAD itself, the branch's loose ref and
# the packed refs (those that exist).
function(_dusk_watch_head)
  set(paths HEAD packed-refs)
  _dusk_git(ref symbolic-ref -q HEAD)
  if(ref)
    list(APPEND paths ${ref})
  endif()
  foreach(p IN LISTS paths)
    _dusk_git(file rev-parse --git-path ${p})
    if(file)
      get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${DUSK_ROOT})
      if(EXISTS "${file}")
        set_property(DIRECTORY ${DUSK_ROOT} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
      endif()
    endif()
  endforeach()
endfunction()

# Sets out_source to the generated source that defines kBuildCommit and
# kBuildDate (src/app/build_identity.h).
function(dusk_build_identity out_source)
  set(commit ${DUSK_FALLBACK_COMMIT})
  set(date ${DUSK_FALLBACK_DATE})
  find_package(Git QUIET)
  if(GIT_FOUND)
    _dusk_git(head log -1 --format=%H%n%cd --date=short)
    if(head MATCHES "^([0-9a-f]+)\n([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
      string(SUBSTRING "${CMAKE_MATCH_1}" 0 7 commit)
      set(date "${CMAKE_MATCH_2}")
      _dusk_watch_head()
    endif()
  endif()
  set(DUSK_BUILD_COMMIT ${commit})
  set(DUSK_BUILD_DATE ${date})
  set(source ${CMAKE_BINARY_DIR}/generated/build_identity.cpp)
  configure_file(${DUSK_ROOT}/cmake/build_identity.cpp.in ${source} @ONLY)
  message(STATUS "Build identity: ${commit} ${date}")
  set(${out_source} ${source} PARENT_SCOPE)
endfunction()
