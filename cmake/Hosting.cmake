# quorvel_hosting: a plug-in of any format opened and driven by the tools,
# the Python module, the test hosts and the benchmarks; the plug-ins never link it.
set(hosting_sources
  ByteStrings.cpp FileBytes.cpp HostCode.cpp HostOptions.cpp OpenPlugin.cpp PluginProxy.cpp PrintableText.cpp
  vst2/HostAnswers.cpp vst2/HostedPlugin.cpp vst2/PluginLibrary.cpp vst2/Vst2PresetState.cpp vst2/Vst2Proxy.cpp
  clap/ClapEvents.cpp clap/ClapHost.cpp clap/ClapLibrary.cpp clap/ClapPorts.cpp clap/ClapProxy.cpp
  clap/ClapStreams.cpp clap/ClapText.cpp)
if(NOT WIN32)
  # LV2 plug-ins through lilv, which the Windows builds do not have.
  list(APPEND hosting_sources
    lv2/Lv2Buffers.cpp lv2/Lv2Duplicates.cpp lv2/Lv2HostFeatures.cpp lv2/Lv2Ports.cpp lv2/Lv2Proxy.cpp
    lv2/Lv2Sequences.cpp lv2/Lv2State.cpp lv2/Lv2UiLibrary.cpp lv2/Lv2UridMap.cpp lv2/Lv2Worker.cpp lv2/Lv2World.cpp)
endif()
quorvel_layer(quorvel_hosting hosting SOURCES ${hosting_sources} DEPENDS quorvel_vst2 quorvel_clap)
target_compile_definitions(quorvel_hosting PRIVATE QUORVEL_VERSION="${PROJECT_VERSION}")
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LILV REQUIRED IMPORTED_TARGET GLOBAL lilv-0)
  find_package(Threads REQUIRED)
  target_link_libraries(quorvel_hosting PUBLIC PkgConfig::LILV ${CMAKE_DL_LIBS} Threads::Threads)
endif()
