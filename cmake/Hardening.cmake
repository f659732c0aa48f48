# Debian's usual hardening for the Linux builds, as dpkg-buildflags gives it
# with bindnow: fortified C library calls, stack protector, read-only
# relocations resolved at load. None of it touches arithmetic, so renders keep
# their bits. The sanitizer builds have checks of their own; fortified calls
# need an optimised build.
if(NOT WIN32 AND NOT QUORVEL_SANITIZE AND NOT QUORVEL_SANITIZE_THREAD AND NOT QUORVEL_FUZZ)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
