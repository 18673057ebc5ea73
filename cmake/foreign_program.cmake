# Small foreign DOS programs the tests run beside the suite: resident
# neighbours written in assembly (nasm, flat .COM files), standing in for
# the other programs a user has loaded.
#
#   add_foreign_program(NAME NEIGHBOR SOURCE neighbor.asm)
#
# The result is ${CMAKE_BINARY_DIR}/dos/foreign/NAME.COM.

find_program(NASM nasm REQUIRED)
set(FOREIGN_OUTPUT_DIR ${CMAKE_BINARY_DIR}/dos/foreign)
file(MAKE_DIRECTORY ${FOREIGN_OUTPUT_DIR})

function(add_foreign_program)
  cmake_parse_arguments(P "" "NAME;SOURCE" "" ${ARGN})
  set(com ${FOREIGN_OUTPUT_DIR}/${P_NAME}.COM)
  add_custom_command(OUTPUT ${com}
    COMMAND ${NASM} -f bin -w+all -o ${com} ${P_SOURCE}
    DEPENDS ${P_SOURCE}
    COMMENT "nasm ${P_NAME}.COM"
    VERBATIM)
  add_custom_target(foreign_${P_NAME} ALL DEPENDS ${com})
  set_property(GLOBAL APPEND PROPERTY FOREIGN_PROGRAMS foreign_${P_NAME})
endfunction()
