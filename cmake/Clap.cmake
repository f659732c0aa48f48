# The CLAP edition, on every target: <product>.clap in out/, exporting only
# clap_entry. A module, not a shared library: no import library on Windows to
# collide with the VST 2 library's of the same name.
quorvel_layer(quorvel_clap clap)
quorvel_layer(quorvel_clapplugin formats/clap
  SOURCES ClapPlugin.cpp ClapGui.cpp ClapTables.cpp
  DEPENDS quorvel_clap quorvel_instrument)

function(add_clap_plugin product layer)
  set(target ${product}_clap)
  add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/src/formats/clap/ClapEntry.cpp ${ARGN})
  target_link_libraries(${target} PRIVATE quorvel_clapplugin ${layer})
  target_compile_definitions(${target} PRIVATE QUORVEL_VERSION="${PROJECT_VERSION}")
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".clap" OUTPUT_NAME ${product})
  if(WIN32)
    target_link_options(${target} PRIVATE -Wl,--exclude-all-symbols)
  else()
    set_plugin_exports(${target} ${PROJECT_SOURCE_DIR}/src/formats/clap/ClapExports.map)
  endif()
endfunction()

add_clap_plugin(QuorvelMono quorvel_mono src/products/mono/MonoClap.cpp)
add_clap_plugin(QuorvelPoly quorvel_poly src/products/poly/PolyClap.cpp)
