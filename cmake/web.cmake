# The web page: build/web/ boots the demo floppy in v86 (cmake/make_web.sh).
# It makes its own copy of the floppy, so that it never rewrites the
# release's files while something reads them.
get_property(web_dos_programs GLOBAL PROPERTY DOS_PROGRAMS)
add_custom_target(web
  COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/make_web.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
  DEPENDS ${web_dos_programs}
  COMMENT "Web page with the demo floppy"
  VERBATIM)
