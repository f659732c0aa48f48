# The LV2 user interface: the editor on the window layer, for the host's X11
# window, in a library of its own in each bundle so the plug-in needs no X11.
# It links the products' tables, the editor and the window layer, nothing of VST 2.
quorvel_layer(quorvel_lv2ui formats/lv2 SOURCES Lv2Ui.cpp DEPENDS quorvel_editor quorvel_instrument)

# <product>_ui.so in <product>.lv2/, exporting exactly lv2ui_descriptor.
function(add_lv2_ui product layer)
  set(target ${product}_ui)
  add_library(${target} SHARED ${ARGN} ${PROJECT_SOURCE_DIR}/src/formats/lv2/Lv2UiEntry.cpp)
  target_link_libraries(${target} PRIVATE quorvel_lv2ui ${layer})
  set_plugin_exports(${target} ${PROJECT_SOURCE_DIR}/src/formats/lv2/Lv2UiExports.map)
  set_target_properties(${target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${QUORVEL_LV2_BUNDLE_DIR_${product}})
  # Building a bundle builds all of it.
  add_dependencies(${product}_lv2 ${target})
endfunction()

add_lv2_ui(QuorvelMono quorvel_mono ${PROJECT_SOURCE_DIR}/src/products/mono/MonoLv2Ui.cpp)
add_lv2_ui(QuorvelPoly quorvel_poly ${PROJECT_SOURCE_DIR}/src/products/poly/PolyLv2Ui.cpp)
