# Where `cmake --install` puts things. Linux: the plug-ins in lib/vst under the
# prefix (/usr/lib/vst for a system package; ~/.vst for one user), the CLAP
# plug-ins in lib/clap, the LV2 bundles in lib/lv2, the tools in
# bin with their manual pages, the README, changelog, copyright and demo songs
# in share/doc. Windows: a folder to unpack, the plug-ins in VstPlugins and
# CLAP, the tools in bin, the licence and copyright as text files at the top.
if(WIN32)
  set(QUORVEL_PLUGIN_DIR VstPlugins)
  set(QUORVEL_CLAP_DIR CLAP)
  set(QUORVEL_DOC_DIR .)
else()
  set(QUORVEL_PLUGIN_DIR lib/vst)
  set(QUORVEL_CLAP_DIR lib/clap)
  set(QUORVEL_DOC_DIR share/doc/quorvel)
endif()

install(TARGETS QuorvelMono QuorvelPoly
  LIBRARY DESTINATION ${QUORVEL_PLUGIN_DIR}
  RUNTIME DESTINATION ${QUORVEL_PLUGIN_DIR})
install(TARGETS QuorvelMono_clap QuorvelPoly_clap LIBRARY DESTINATION ${QUORVEL_CLAP_DIR})
if(NOT WIN32)
  foreach(product ${QUORVEL_LV2_PRODUCTS})
    set(bundle lib/lv2/${product}.lv2)
    install(TARGETS ${product}_lv2 ${product}_ui LIBRARY DESTINATION ${bundle})
    install(FILES ${QUORVEL_LV2_BUNDLE_DIR_${product}}/manifest.ttl ${QUORVEL_LV2_BUNDLE_DIR_${product}}/${product}.ttl
      DESTINATION ${bundle})
  endforeach()
endif()
foreach(tool quorvel-render quorvel-validate)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION bin)
  endif()
endforeach()
install(FILES README.md CHANGELOG.md DESTINATION ${QUORVEL_DOC_DIR})
install(FILES demo/bassline.mid demo/chords.mid DESTINATION ${QUORVEL_DOC_DIR}/demo)
if(WIN32)
  install(FILES packaging/INSTALL-Windows.txt DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES packaging/copyright DESTINATION . RENAME COPYRIGHT.txt)
else()
  install(FILES packaging/copyright DESTINATION ${QUORVEL_DOC_DIR})
  include(cmake/ManPages.cmake)
endif()
