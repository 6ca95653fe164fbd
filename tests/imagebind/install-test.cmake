# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER=... -DHEAP_IMAGE=... -DGENERATOR=...
#       [-DLINK_FLAGS=...] -P install-test.cmake
#
# Installs the build into WORK_DIR/prefix, checks that runtime, imagebind,
# the archives and the package are there, builds the consumer project
# against that prefix alone and runs its program, which must run the
# embedded image and exit 0.  LINK_FLAGS, when given, are the flags that
# programs linked with the build's archives need (those of a sanitizer).
file(REMOVE_RECURSE ${WORK_DIR})
set(_prefix ${WORK_DIR}/prefix)

function(_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${_rc}):\n${_out}\n${_err}")
  endif()
endfunction()

_run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${_prefix})
foreach(_f bin/runtime bin/imagebind lib/libtalvo_rt.a lib/libtalvo_main.a
           lib/cmake/talvo/talvo-config.cmake lib/cmake/talvo/talvo-embedded-program.cmake)
  if(NOT EXISTS ${_prefix}/${_f})
    message(FATAL_ERROR "not installed: ${_f}")
  endif()
endforeach()

_run("configuring the consumer" ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK_DIR}/consumer
     -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${_prefix} -DHEAP_IMAGE=${HEAP_IMAGE}
     "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
_run("building the consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
_run("the consumer's embedded program" ${WORK_DIR}/consumer/embedded)
message(STATUS "installed talvo made a program that ran its embedded image")
