# Each layer of src/ is one library that sees only its own headers and those
# of the layers it declares, so an include that runs the wrong way does not
# compile. A layer's headers are reached through a folder of its own in the
# build tree holding one link to its source folder.
# BASE is the folder that holds the layer's folder: src/ unless given.
function(quorvel_layer target folder)
  cmake_parse_arguments(LAYER "" "BASE" "SOURCES;DEPENDS" ${ARGN})
  if(NOT LAYER_BASE)
    set(LAYER_BASE ${PROJECT_SOURCE_DIR}/src)
  endif()
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${LAYER_BASE}/${folder} ${root}/${folder} SYMBOLIC)
  if(LAYER_SOURCES)
    list(TRANSFORM LAYER_SOURCES PREPEND ${LAYER_BASE}/${folder}/)
    add_library(${target} STATIC ${LAYER_SOURCES})
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${LAYER_DEPENDS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${LAYER_DEPENDS})
  endif()
endfunction()
