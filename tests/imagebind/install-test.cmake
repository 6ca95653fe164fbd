# cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER=...
#       -DHEAP_IMAGE=... -DGENERATOR=... [-DLLVM_PREFIX=...]
#       [-DDEBUG_INFO=ON] [-DSANITIZED=ON] [-DLINK_FLAGS=...] -P install-test.cmake
#
# Installs the build into WORK_DIR/installed and moves that folder to
# WORK_DIR/prefix, so that only a relocatable prefix can work.  Checks that
# runtime, imagebind, the archives and the package are there, that the
# prefix holds exactly the LLVM archives that lib/talvo_rt.libs names, that
# no installed file, programs and archives with their debug information
# included, names the checkout (SOURCE_DIR), the build or the LLVM cache
# (the folder of LLVM_PREFIX), and that no installed text file names a path
# outside the prefix other than a system library's.  DEBUG_INFO says that
# the build has debug information, which the scan must then be seen to
# read; SANITIZED, a sanitizer's build, whose programs are not scanned:
# the sanitizers' reports name each source by the path that the compiler
# was given, unmapped.  Then builds the consumer project against the prefix
# alone and runs its program, which must run the embedded image and exit 0;
# where a private mount namespace can be had (unshare, as a user
# namespace's root where a plain one is refused), LLVM_PREFIX and the
# build's lib/ and bin/ are hidden under empty file systems meanwhile.
# LINK_FLAGS, when given, are the flags that programs linked with the
# build's archives need (those of a sanitizer).
file(REMOVE_RECURSE ${WORK_DIR})
set(_installed ${WORK_DIR}/installed)
set(_prefix ${WORK_DIR}/prefix)

function(_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${_rc}):\n${_out}\n${_err}")
  endif()
endfunction()

_run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${_installed})
file(RENAME ${_installed} ${_prefix})
foreach(_f bin/runtime bin/imagebind lib/libtalvo_rt.a lib/libtalvo_main.a lib/talvo_rt.libs
           lib/cmake/talvo/talvo-config.cmake lib/cmake/talvo/talvo-embedded-program.cmake)
  if(NOT EXISTS ${_prefix}/${_f})
    message(FATAL_ERROR "not installed: ${_f}")
  endif()
endforeach()

# --- lib/talvo_rt.libs and the LLVM archives -----------------------------
# Each line that is no option is a file relative to lib/; the archives of
# lib/talvo/llvm are those lines, no more.
file(STRINGS ${_prefix}/lib/talvo_rt.libs _lines)
set(_named "")
foreach(_l IN LISTS _lines)
  if(_l MATCHES "^-")
    continue()
  endif()
  if(IS_ABSOLUTE "${_l}")
    if(NOT _l MATCHES "^/(usr/)?lib(32|64|x32)?/")
      message(FATAL_ERROR "talvo_rt.libs names ${_l}, which is neither relative nor a system library")
    endif()
    continue()
  endif()
  if(NOT EXISTS ${_prefix}/lib/${_l})
    message(FATAL_ERROR "talvo_rt.libs names ${_l}, which is not in ${_prefix}/lib")
  endif()
  list(APPEND _named ${_l})
endforeach()
file(GLOB _archives RELATIVE ${_prefix}/lib ${_prefix}/lib/talvo/llvm/*)
list(SORT _archives)
list(SORT _named)
if(NOT _archives)
  message(FATAL_ERROR "no LLVM archive is installed in lib/talvo/llvm")
endif()
if(NOT _archives STREQUAL _named)
  message(FATAL_ERROR "lib/talvo/llvm holds\n  ${_archives}\nbut talvo_rt.libs names\n  ${_named}")
endif()

# --- No installed file names the checkout, the build or the LLVM cache ---
# Compared as bytes, so that the programs' and archives' debug information
# counts.  Where the build has debug information, the name that it gives
# one of the runtime's sources, relative to the checkout, must be found
# there: the scan reads that information, uncompressed.
set(_machine_dirs ${SOURCE_DIR} ${BUILD_DIR})
if(LLVM_PREFIX)
  get_filename_component(_llvm_cache ${LLVM_PREFIX} DIRECTORY)
  list(APPEND _machine_dirs ${_llvm_cache})
endif()
set(_scanned ${_prefix})
if(SANITIZED)
  set(_scanned ${_prefix}/lib/cmake ${_prefix}/lib/talvo_rt.libs)
  message(STATUS "a sanitizer's build: its programs and archives are not scanned")
endif()
set(_grep_patterns "")
foreach(_d IN LISTS _machine_dirs)
  list(APPEND _grep_patterns -e ${_d})
endforeach()
execute_process(COMMAND grep -rlaF ${_grep_patterns} ${_scanned}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _naming ERROR_VARIABLE _err)
if(_rc EQUAL 0)
  list(JOIN _machine_dirs ", " _dirs)
  message(FATAL_ERROR "installed files name one of ${_dirs}:\n${_naming}")
elseif(NOT _rc EQUAL 1)
  message(FATAL_ERROR "grep over the prefix failed (${_rc}): ${_err}")
endif()
if(DEBUG_INFO)
  execute_process(COMMAND grep -qaF ./runtime/heap/heap-params.cpp ${_prefix}/lib/libtalvo_rt.a
                  RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "lib/libtalvo_rt.a shows no debug information naming "
                        "./runtime/heap/heap-params.cpp (compressed?), so the scan above saw none")
  endif()
endif()

# --- No installed text file points outside the prefix --------------------
# An absolute path begins a file, a line or a word, or follows a quote, =,
# ; or (.  Executables and archives are not looked at.
file(GLOB_RECURSE _files LIST_DIRECTORIES false ${_prefix}/*)
foreach(_f IN LISTS _files)
  file(READ ${_f} _magic LIMIT 8 HEX)
  if(_magic MATCHES "^7f454c46" OR _magic STREQUAL "213c617263683e0a")
    continue()
  endif()
  file(READ ${_f} _text)
  string(REGEX MATCHALL "(^|[ \t\r\n\"'=;(])/[^ \t\r\n\"';)]+" _paths "${_text}")
  foreach(_p IN LISTS _paths)
    string(REGEX REPLACE "^[^/]" "" _p "${_p}")
    cmake_path(IS_PREFIX _prefix "${_p}" NORMALIZE _inside)
    if(NOT _inside AND NOT _p MATCHES "^/(usr/)?lib(32|64|x32)?/")
      file(RELATIVE_PATH _rel ${_prefix} ${_f})
      message(FATAL_ERROR "the installed ${_rel} names ${_p}, outside the prefix")
    endif()
  endforeach()
endforeach()

# --- The consumer, from the prefix alone ---------------------------------
set(_hidden "")
foreach(_d ${LLVM_PREFIX} ${BUILD_DIR}/lib ${BUILD_DIR}/bin)
  if(IS_DIRECTORY ${_d})
    list(APPEND _hidden ${_d})
  endif()
endforeach()
# Mounts an empty read-only file system on each folder before "--", then
# runs the command after it, in a mount namespace of its own.  No ";": the
# script is an element of the CMake list _hide.
set(_hide_sh [=[
while [ "$1" != "--" ]
do
  mount -t tmpfs -o ro talvo-hidden "$1" || exit 97
  shift
done
shift
exec "$@"]=])
# A user who may not make a mount namespace may still make one in a user
# namespace of its own, as its root.
set(_hide "")
find_program(_unshare unshare)
if(_unshare AND _hidden)
  foreach(_way "--mount" "--map-root-user --mount")
    separate_arguments(_flags UNIX_COMMAND "${_way}")
    execute_process(COMMAND ${_unshare} ${_flags} -- sh -c "${_hide_sh}" hide ${_hidden} -- true
                    RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    if(_rc EQUAL 0)
      set(_hide ${_unshare} ${_flags} -- sh -c "${_hide_sh}" hide ${_hidden} --)
      message(STATUS "hidden (unshare ${_way}) while the consumer is built and run: ${_hidden}")
      break()
    endif()
  endforeach()
endif()
if(NOT _hide)
  message(STATUS "no private mount namespace: the LLVM prefix and the build stay visible")
endif()

_run("configuring the consumer" ${_hide} ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK_DIR}/consumer
     -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${_prefix} -DHEAP_IMAGE=${HEAP_IMAGE}
     "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
_run("building the consumer" ${_hide} ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
_run("the consumer's embedded program" ${_hide} ${WORK_DIR}/consumer/embedded)
message(STATUS "installed talvo, moved, made a program that ran its embedded image")
