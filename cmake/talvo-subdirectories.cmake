# The folders named, each added in turn: the test areas, the libraries'
# test folders and the benchmark areas.  A folder lost from the tree stops
# the configure (add_subdirectory of no folder), and so does a folder with a
# CMakeLists.txt that the list leaves out: no folder's targets are
# dropped without a word.
function(talvo_add_subdirectories)
  file(GLOB _lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_l ${_lists})
    get_filename_component(_d ${_l} DIRECTORY)
    if(NOT _d IN_LIST ARGN)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${_d} is not in the list of folders to build")
    endif()
  endforeach()
  foreach(_d ${ARGN})
    add_subdirectory(${_d})
  endforeach()
endfunction()
