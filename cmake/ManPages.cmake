# Manual pages of the Linux tools, made by help2man from what the built tool
# prints for --help and --version, so a page never says other than the tool.
# Not in the sanitizer trees, which are for tests, not for installing.
if(QUORVEL_SANITIZE OR QUORVEL_SANITIZE_THREAD OR QUORVEL_FUZZ)
  return()
endif()
find_program(QUORVEL_HELP2MAN help2man)
if(NOT QUORVEL_HELP2MAN)
  message(STATUS "help2man is missing: no manual pages (scripts/setup.sh installs it)")
  return()
endif()

function(quorvel_man_page tool summary)
  set(page ${CMAKE_BINARY_DIR}/man/${tool}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${QUORVEL_HELP2MAN} --no-info --name=${summary} --output=${page}
            $<TARGET_FILE:${tool}>
    COMMAND gzip -9nf ${page}
    DEPENDS ${tool}
    COMMENT "Writing the manual page of ${tool}"
    VERBATIM)
  add_custom_target(${tool}-man-page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION share/man/man1)
endfunction()

quorvel_man_page(quorvel-render "render MIDI files through a VST 2 instrument into audio files")
quorvel_man_page(quorvel-validate "check a VST 2 plug-in the way hosts use it")
