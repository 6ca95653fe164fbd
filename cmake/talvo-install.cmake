# Programs with an embedded heap image, in this build and once installed.
#
# runtime's main is also built as an archive of its own, talvo_main, so that
# a program is that archive, talvo_rt and an imagebind object: the C start-up
# file's reference to main pulls main in from the archive.  `cmake --install`
# puts runtime and imagebind in bin/, both archives in lib/ and the package
# talvo (talvo-config.cmake, talvo_add_embedded_program) in lib/cmake/talvo.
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

# talvo_rt links system libraries only (m, dl); they go into the package
# as they are.
get_target_property(_talvo_rt_links talvo_rt INTERFACE_LINK_LIBRARIES)
if(NOT _talvo_rt_links)
  set(_talvo_rt_links "")
endif()
set(_talvo_rt_file ${CMAKE_STATIC_LIBRARY_PREFIX}talvo_rt${CMAKE_STATIC_LIBRARY_SUFFIX})
set(_talvo_main_file ${CMAKE_STATIC_LIBRARY_PREFIX}talvo_main${CMAKE_STATIC_LIBRARY_SUFFIX})
set(_talvo_pkg_dir ${CMAKE_INSTALL_LIBDIR}/cmake/talvo)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/talvo-config.cmake.in
  ${CMAKE_BINARY_DIR}/talvo-config.cmake
  INSTALL_DESTINATION ${_talvo_pkg_dir}
  PATH_VARS CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBDIR)

install(TARGETS runtime RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET imagebind)
  install(TARGETS imagebind RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS talvo_rt talvo_main ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_BINARY_DIR}/talvo-config.cmake
              ${CMAKE_CURRENT_LIST_DIR}/talvo-embedded-program.cmake
        DESTINATION ${_talvo_pkg_dir})
