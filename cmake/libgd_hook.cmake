# Run as a script at build time: makes a copy of Debian's static libgd in which the library's own
# drawing reaches the program's gdImageSetPixel (the blending writer).
#
# libgd's gd.o defines gdImageSetPixel and calls it from every primitive through relocations
# against the symbol. In the copy the definition is weak, so a program's own gdImageSetPixel takes
# all those calls at link time, and the original writer stays reachable under a second name,
# libgd_gdImageSetPixel, which the blending writer's plain mode calls. Programs that define no
# gdImageSetPixel get the library's own.
#
# MODE bound makes the opposite copy for a test: the definition and every call renamed to
# libgd_gdImageSetPixel, so libgd draws without ever calling gdImageSetPixel, as a library bound
# to its own writer does.
#
# Variables: LIBGD (the static library), OUT (the archive to write), WORK (a scratch folder), AR,
# NM, OBJCOPY (the tools), MODE (hooked or bound).
foreach(v LIBGD OUT WORK AR NM OBJCOPY MODE)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "libgd_hook: ${v} is not set")
  endif()
endforeach()
set(writer gdImageSetPixel)
set(own libgd_gdImageSetPixel)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${AR} x ${LIBGD} gd.o WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/gd.o)
  message(FATAL_ERROR "libgd_hook: ${LIBGD} has no gd.o")
endif()

if(MODE STREQUAL "bound")
  set(args --redefine-sym ${writer}=${own})
else()
  # The alias needs the writer's section and offset: "<value> g F <section> <size> <name>".
  execute_process(COMMAND ${NM} --defined-only --format=sysv ${WORK}/gd.o
                  OUTPUT_VARIABLE table RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "libgd_hook: ${NM} failed on gd.o")
  endif()
  # sysv lines: name |value |class |type |size |line |section
  string(REGEX MATCH "\n${writer} *\\|([0-9a-fA-F]+)\\|[ ]*T[ ]*\\|[^|]*\\|[^|]*\\|[^|]*\\|([^\n]*)"
         line "\n${table}")
  if(NOT line)
    message(FATAL_ERROR "libgd_hook: gd.o does not define ${writer} in its code")
  endif()
  set(value ${CMAKE_MATCH_1})
  string(STRIP "${CMAKE_MATCH_2}" section)
  set(args --weaken-symbol=${writer} --add-symbol ${own}=${section}:0x${value},global,function)
endif()
execute_process(COMMAND ${OBJCOPY} ${args} ${WORK}/gd.o ${WORK}/gd.hooked.o RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "libgd_hook: ${OBJCOPY} failed on gd.o")
endif()
file(RENAME ${WORK}/gd.hooked.o ${WORK}/gd.o)

file(COPY_FILE ${LIBGD} ${OUT}.tmp)
execute_process(COMMAND ${AR} rs ${OUT}.tmp gd.o WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "libgd_hook: ${AR} could not replace gd.o")
endif()
file(RENAME ${OUT}.tmp ${OUT})
