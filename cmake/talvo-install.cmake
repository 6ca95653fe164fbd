# Programs with an embedded heap image, in this build and once installed.
#
# runtime's main is also built as an archive of its own, talvo_main, so that
# a program is that archive, talvo_rt and an imagebind object: the C start-up
# file's reference to main pulls main in from the archive.  `cmake --install`
# puts runtime and imagebind in bin/, both archives in lib/, the LLVM
# archives that talvo_rt links in lib/talvo/llvm/ and the package talvo
# (talvo-config.cmake, talvo-embedded-program.cmake) in lib/cmake/talvo.
# No installed text file names a path outside the prefix but the system's
# libraries, and nothing installed, debug information included, names the
# checkout, the build or the LLVM cache (the top-level lists map them to
# relative names), so that the prefix works when moved, on another machine,
# and with the LLVM cache of the machine that built it gone.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(NOT TARGET runtime OR NOT TARGET talvo_rt)
  return()
endif()
get_target_property(_talvo_rt_type talvo_rt TYPE)
if(NOT _talvo_rt_type STREQUAL "STATIC_LIBRARY")
  return()
endif()

add_library(talvo_main STATIC ${PROJECT_SOURCE_DIR}/runtime/kernel/main.cpp)
target_link_libraries(talvo_main PUBLIC talvo_rt)
add_library(talvo::rt ALIAS talvo_rt)
add_library(talvo::main ALIAS talvo_main)
add_executable(talvo::runtime ALIAS runtime)
if(TARGET imagebind)
  add_executable(talvo::imagebind ALIAS imagebind)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/talvo-embedded-program.cmake)

# What a program links after libtalvo_rt.a: talvo_rt holds all of the
# project's own code, so that is LLVM's archives for the code generator's
# components (llvm-config gives their closure in link order), the system
# libraries they need, and talvo_rt's own system libraries.  The archives
# are installed; lib/talvo_rt.libs, for link lines written by hand, has one
# argument a line, an archive's path relative to the file's folder
# (talvo/llvm/NAME) in the installed file and, in this build's lib/, the
# archive's absolute path in the LLVM prefix that the build uses.
set(_talvo_llvm_files "")
set(_talvo_rt_system "")
get_target_property(_talvo_rt_deps talvo_rt INTERFACE_LINK_LIBRARIES)
foreach(_dep IN LISTS _talvo_rt_deps)
  if(_dep STREQUAL "talvo_codegen_llvm")
    get_target_property(_components talvo_codegen_llvm TALVO_LLVM_COMPONENTS)
    set(_llvm_config ${TALVO_LLVM_PREFIX}/bin/llvm-config)
    execute_process(COMMAND ${_llvm_config} --link-static --libfiles ${_components}
                    OUTPUT_VARIABLE _llvm_files OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${_llvm_config} --link-static --system-libs
                    OUTPUT_VARIABLE _llvm_system OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(_llvm_files UNIX_COMMAND "${_llvm_files}")
    separate_arguments(_llvm_system UNIX_COMMAND "${_llvm_system}")
    list(APPEND _talvo_llvm_files ${_llvm_files})
    list(APPEND _talvo_rt_system ${_llvm_system})
  elseif(TARGET ${_dep})
    message(FATAL_ERROR "talvo_rt links the target ${_dep}, which the package does not carry")
  elseif(_dep)
    list(APPEND _talvo_rt_system -l${_dep})
  endif()
endforeach()
# The archives' file names, which the package prefixes with the folder it
# finds them in.
set(_talvo_llvm_names ${_talvo_llvm_files})
list(TRANSFORM _talvo_llvm_names REPLACE "^.*/" "")
list(JOIN _talvo_llvm_names "\n    " _talvo_llvm_names_lines)
set(TALVO_INSTALL_LLVMDIR ${CMAKE_INSTALL_LIBDIR}/talvo/llvm)

function(_talvo_write_libs file)
  list(JOIN ARGN "\n" _lines)
  file(WRITE ${file} "${_lines}\n")
endfunction()
set(_talvo_llvm_relative ${_talvo_llvm_names})
list(TRANSFORM _talvo_llvm_relative PREPEND talvo/llvm/)
_talvo_write_libs(${CMAKE_BINARY_DIR}/lib/talvo_rt.libs ${_talvo_llvm_files} ${_talvo_rt_system})
_talvo_write_libs(${CMAKE_BINARY_DIR}/install/talvo_rt.libs ${_talvo_llvm_relative} ${_talvo_rt_system})

set(_talvo_rt_file ${CMAKE_STATIC_LIBRARY_PREFIX}talvo_rt${CMAKE_STATIC_LIBRARY_SUFFIX})
set(_talvo_main_file ${CMAKE_STATIC_LIBRARY_PREFIX}talvo_main${CMAKE_STATIC_LIBRARY_SUFFIX})
set(_talvo_pkg_dir ${CMAKE_INSTALL_LIBDIR}/cmake/talvo)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/talvo-config.cmake.in
  ${CMAKE_BINARY_DIR}/talvo-config.cmake
  INSTALL_DESTINATION ${_talvo_pkg_dir}
  PATH_VARS CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBDIR TALVO_INSTALL_LLVMDIR)

install(TARGETS runtime RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET imagebind)
  install(TARGETS imagebind RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS talvo_rt talvo_main ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${_talvo_llvm_files} DESTINATION ${TALVO_INSTALL_LLVMDIR})
install(FILES ${CMAKE_BINARY_DIR}/install/talvo_rt.libs DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_BINARY_DIR}/talvo-config.cmake
              ${CMAKE_CURRENT_LIST_DIR}/talvo-embedded-program.cmake
        DESTINATION ${_talvo_pkg_dir})
