# Builds real-mode MS-DOS programs with the host g++ in 16-bit mode and GNU ld,
# which writes the whole MZ file itself (see frame/dos.ld).
#
#   add_dos_program(NAME HUSHBOX
#                   CONSOLE screen|dos      where console text goes
#                   STACK 2560              bytes of stack in the image
#                   TICK_WORK ClockUpdate   per-tick routine of the INT 1Ch handler
#                                           (SpeakerOff: the frame's own, frame/entry.S)
#                   TICK_WORK_CALLS_BIOS    the work calls the BIOS, which may enable
#                                           interrupts inside it
#                   ONE_PART                the whole program lies below its stack,
#                                           which the file does not hold: for a
#                                           program that never stays resident
#                   SOURCES file.cpp ...    start-up code
#                   RESIDENT tick.cpp ...)  what the handlers use
#
# The result is ${CMAKE_BINARY_DIR}/dos/NAME.EXE.


set(DOS_OUTPUT_DIR ${CMAKE_BINARY_DIR}/dos)
file(MAKE_DIRECTORY ${DOS_OUTPUT_DIR})

# Real mode on a 386: 32-bit code with operand-size prefixes. -march=i386 keeps
# out CMOV/BSWAP and -fcf-protection=none keeps out ENDBR32; DOSBox hangs on each.
set(DOS_CXX_FLAGS
  -m16 -march=i386 -Oz -mregparm=3 -mpreferred-stack-boundary=2 -malign-data=abi
  -mno-mmx -mno-sse -fomit-frame-pointer -fno-strict-aliasing
  -ffreestanding -nostdlib -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-pic -fno-pie
  -fno-stack-protector -fcf-protection=none -fno-jump-tables
  -fno-tree-loop-distribute-patterns -ffunction-sections -fdata-sections -std=gnu++17
  -Wall -Wextra -Wno-array-bounds -Werror=implicit-fallthrough)
set(DOS_ASM_FLAGS -m32 -fno-pic)

set(FRAME_DIR ${CMAKE_SOURCE_DIR}/frame)
# What stays in use once the program is resident; the rest runs only at
# start-up and lies above the stack (see frame/dos.ld.S).
set(FRAME_RESIDENT_SOURCES
  ${FRAME_DIR}/entry.S
  ${FRAME_DIR}/runtime.cpp
  ${FRAME_DIR}/resident.cpp)
set(FRAME_COMMON_SOURCES
  ${FRAME_DIR}/clock.cpp
  ${FRAME_DIR}/doorway.S
  ${FRAME_DIR}/install.cpp
  ${FRAME_DIR}/dos.cpp
  ${FRAME_DIR}/arena.cpp
  ${FRAME_DIR}/console.cpp
  ${FRAME_DIR}/banner.cpp
  ${FRAME_DIR}/words.cpp)

function(add_dos_program)
  cmake_parse_arguments(P "TICK_WORK_CALLS_BIOS;ONE_PART" "NAME;CONSOLE;STACK;TICK_WORK" "SOURCES;RESIDENT" ${ARGN})
  if(NOT P_STACK)
    set(P_STACK 2560)
  endif()
  set(resident ${FRAME_RESIDENT_SOURCES} ${P_RESIDENT})
  set(sources ${resident} ${FRAME_COMMON_SOURCES} ${FRAME_DIR}/${P_CONSOLE}_console.cpp ${P_SOURCES})
  set(onepart 0)
  if(P_ONE_PART)
    set(resident ${sources})
    set(onepart 1)
  endif()
  set(objdir ${CMAKE_BINARY_DIR}/dosobj/${P_NAME})
  file(MAKE_DIRECTORY ${objdir})
  set(defines -DSTACK_SIZE=${P_STACK})
  if(P_TICK_WORK)
    list(APPEND defines -DTICK_WORK=${P_TICK_WORK})
    # SpeakerOff is the work that the tick frame itself does (HUSHBOX).
    if(P_TICK_WORK STREQUAL "SpeakerOff")
      list(APPEND defines -DTICK_SPEAKER_OFF)
    endif()
    if(P_TICK_WORK_CALLS_BIOS)
      list(APPEND defines -DTICK_WORK_CALLS_BIOS)
    endif()
  endif()
  set(objects)
  foreach(src ${sources})
    get_filename_component(base ${src} NAME_WE)
    get_filename_component(ext ${src} EXT)
    get_filename_component(dir ${src} DIRECTORY)
    get_filename_component(dirname ${dir} NAME)
    set(obj ${objdir}/${dirname}_${base}.o)
    if(src IN_LIST resident)
      set(obj ${objdir}/resident_${dirname}_${base}.o)
    endif()
    if(ext STREQUAL ".S")
      set(flags ${DOS_ASM_FLAGS})
    else()
      set(flags ${DOS_CXX_FLAGS})
    endif()
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_CXX_COMPILER} ${flags} ${defines} -I${FRAME_DIR}
              -MD -MF ${obj}.d -c ${src} -o ${obj}
      DEPENDS ${src}
      DEPFILE ${obj}.d
      COMMENT "DOS compile ${P_NAME}: ${dirname}/${base}${ext}"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  set(tick -)
  if(P_TICK_WORK)
    set(tick ${P_TICK_WORK})
  endif()
  set(exe ${DOS_OUTPUT_DIR}/${P_NAME}.EXE)
  set(elf ${objdir}/${P_NAME}.elf)
  add_custom_command(OUTPUT ${exe} BYPRODUCTS ${elf}
    COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/link_dos.sh ${FRAME_DIR}/dos.ld.S ${P_STACK} ${tick} ${onepart}
            ${elf} ${exe} ${objdir}/${P_NAME}.map ${objects}
    DEPENDS ${objects} ${FRAME_DIR}/dos.ld.S ${CMAKE_SOURCE_DIR}/cmake/link_dos.sh
    COMMENT "DOS link ${P_NAME}.EXE"
    VERBATIM)
  add_custom_target(${P_NAME} ALL DEPENDS ${exe})
  set_property(GLOBAL APPEND PROPERTY DOS_PROGRAMS ${P_NAME})
endfunction()
