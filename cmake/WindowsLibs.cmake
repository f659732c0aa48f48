# The libraries quorvel-render needs, for the Windows presets: libsndfile (WAV
# only), nettle and single-precision FFTW, cross-built once from Debian's source
# packages into the build tree by scripts/windows-libs.sh (a rerun finds them
# built and returns at once); the header-only ones from the host's packages,
# each folder on its own so nothing else of /usr/include reaches the cross compiler.
set(QUORVEL_WINDOWS_LIBS ${CMAKE_BINARY_DIR}/windows-libs)
execute_process(
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/windows-libs.sh ${CMAKE_SYSTEM_PROCESSOR} ${QUORVEL_WINDOWS_LIBS}
  RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "The Windows libraries for quorvel-render could not be built (see above)")
endif()

function(quorvel_windows_library name file)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION ${QUORVEL_WINDOWS_LIBS}/lib/${file}
    INTERFACE_INCLUDE_DIRECTORIES ${QUORVEL_WINDOWS_LIBS}/include)
endfunction()
quorvel_windows_library(windows::sndfile libsndfile.a)
quorvel_windows_library(windows::nettle libnettle.a)
quorvel_windows_library(windows::fftw libfftw3f.a)

set(headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${headers})
foreach(folder CLI nlohmann stb)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing (run scripts/setup.sh)")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${headers}/${folder} SYMBOLIC)
endforeach()
add_library(windows::headers INTERFACE IMPORTED GLOBAL)
# stb's headers are included by their own names, as its pkg-config file says on Linux.
set_target_properties(windows::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${headers};${headers}/stb")
