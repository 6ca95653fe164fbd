# talvo_add_embedded_program(<name> IMAGE <heap-file>)
# talvo_add_embedded_program(<name> IMAGE_OBJECT <object-file>)
#
# Makes the executable <name>: runtime's main and libraries linked with an
# object that defines talvo_heap_image, so that the program, started with
# neither "@SMLboot" nor "@SMLload", runs the embedded image.  IMAGE binds a
# heap file with imagebind at build time (rebinding when the file changes; a
# relative name is taken from the current source directory); IMAGE_OBJECT
# takes an object that imagebind already wrote.
#
# The object's strong definition of talvo_heap_image replaces the runtime's
# weak one-word zero definition at link time.  Needs the targets
# talvo::main, talvo::rt and, for IMAGE, talvo::imagebind, which talvo's own
# build and find_package(talvo) both define.
function(talvo_add_embedded_program name)
  cmake_parse_arguments(PARSE_ARGV 1 _E "" "IMAGE;IMAGE_OBJECT" "")
  if(_E_UNPARSED_ARGUMENTS OR (_E_IMAGE AND _E_IMAGE_OBJECT)
     OR NOT (_E_IMAGE OR _E_IMAGE_OBJECT))
    message(FATAL_ERROR
      "talvo_add_embedded_program(${name}): give either IMAGE <heap-file> or IMAGE_OBJECT <object-file>")
  endif()

  if(_E_IMAGE)
    get_filename_component(_heap "${_E_IMAGE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(_obj "${CMAKE_CURRENT_BINARY_DIR}/${name}-image.o")
    add_custom_command(
      OUTPUT "${_obj}"
      COMMAND talvo::imagebind -o "${_obj}" "${_heap}"
      DEPENDS "${_heap}" talvo::imagebind
      COMMENT "Binding the heap image ${_E_IMAGE} for ${name}"
      VERBATIM)
  else()
    set(_obj "${_E_IMAGE_OBJECT}")
  endif()
  set_source_files_properties("${_obj}" PROPERTIES EXTERNAL_OBJECT TRUE)

  add_executable(${name} "${_obj}")
  # The only source is an object, from which CMake cannot tell the language.
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  target_link_libraries(${name} PRIVATE talvo::main talvo::rt)
endfunction()
