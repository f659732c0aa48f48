# The LV2 edition, Linux only. Each product's bundle folder holds its plug-in
# library, its user interface's library and the Turtle written at build time
# from its parameter table.
set(QUORVEL_LV2_PRODUCTS QuorvelMono QuorvelPoly)
foreach(product ${QUORVEL_LV2_PRODUCTS})
  set(QUORVEL_LV2_BUNDLE_DIR_${product} ${QUORVEL_OUTPUT_DIR}/${product}.lv2)
endforeach()

quorvel_layer(quorvel_lv2plugin formats/lv2 SOURCES Lv2Plugin.cpp Lv2Turtle.cpp DEPENDS quorvel_instrument)

add_executable(quorvel_lv2_turtle buildtools/Lv2TurtleMain.cpp)
target_link_libraries(quorvel_lv2_turtle PRIVATE quorvel_lv2plugin quorvel_mono quorvel_poly)
# LV2 hosts take an odd minor or micro version for a development release:
# the plug-ins publish twice the project's, which keeps the order.
math(EXPR QUORVEL_LV2_MINOR_VERSION "2 * ${PROJECT_VERSION_MINOR}")
math(EXPR QUORVEL_LV2_MICRO_VERSION "2 * ${PROJECT_VERSION_PATCH}")
target_compile_definitions(quorvel_lv2_turtle PRIVATE QUORVEL_LV2_MINOR_VERSION=${QUORVEL_LV2_MINOR_VERSION}
  QUORVEL_LV2_MICRO_VERSION=${QUORVEL_LV2_MICRO_VERSION})
# A build tool, not a program of the release.
set_target_properties(quorvel_lv2_turtle PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/buildtools)

# The plug-in library of product (target <product>_lv2, <product>.so in its
# bundle) exporting only lv2_descriptor, with its Turtle. As needed: the
# instrument's layers reach the window system, which the plug-in never calls.
function(add_lv2_plugin product layer)
  set(bundle ${QUORVEL_LV2_BUNDLE_DIR_${product}})
  add_library(${product}_lv2 SHARED ${PROJECT_SOURCE_DIR}/src/formats/lv2/Lv2Entry.cpp ${ARGN})
  target_link_libraries(${product}_lv2 PRIVATE quorvel_lv2plugin ${layer})
  set_target_properties(${product}_lv2 PROPERTIES PREFIX "" OUTPUT_NAME ${product} LIBRARY_OUTPUT_DIRECTORY ${bundle})
  target_link_options(${product}_lv2 PRIVATE -Wl,--as-needed)
  set_plugin_exports(${product}_lv2 ${PROJECT_SOURCE_DIR}/src/formats/lv2/Lv2Exports.map)

  set(turtle ${bundle}/manifest.ttl ${bundle}/${product}.ttl)
  add_custom_command(OUTPUT ${turtle}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}
    COMMAND quorvel_lv2_turtle ${product} ${bundle}
    DEPENDS quorvel_lv2_turtle
    COMMENT "Writing the Turtle of ${product}.lv2")
  add_custom_target(${product}_lv2_turtle DEPENDS ${turtle})
  add_dependencies(${product}_lv2 ${product}_lv2_turtle)
endfunction()

add_lv2_plugin(QuorvelMono quorvel_mono src/products/mono/MonoLv2.cpp)
add_lv2_plugin(QuorvelPoly quorvel_poly src/products/poly/PolyLv2.cpp)
