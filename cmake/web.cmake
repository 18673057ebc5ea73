# The web page: build/web/ runs the programs in DOSBox compiled to
# WebAssembly (cmake/make_web.sh).  MORE.COM is the page's pager, as
# DOSBox's own DOS has none.
get_property(web_dos_programs GLOBAL PROPERTY DOS_PROGRAMS)
find_program(NASM nasm REQUIRED)
set(web_more ${CMAKE_BINARY_DIR}/dos/MORE.COM)
add_custom_command(OUTPUT ${web_more}
  COMMAND ${NASM} -f bin -w+all -o ${web_more} ${CMAKE_SOURCE_DIR}/web/more.asm
  DEPENDS ${CMAKE_SOURCE_DIR}/web/more.asm
  COMMENT "nasm MORE.COM"
  VERBATIM)
add_custom_target(web_more ALL DEPENDS ${web_more})
add_custom_target(web
  COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/make_web.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
  DEPENDS ${web_dos_programs} web_more
  COMMENT "Web page with the demo bundle"
  VERBATIM)
