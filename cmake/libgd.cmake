# libgd, linked statically into every program. Debian's shared libgd brings some fifty shared
# libraries with it, and the initialisers of its image-format plugins cost each request far more
# than drawing a map; the static library pulls in only the objects a program calls (palette
# pictures, drawing, fonts, GIF), which need nothing beyond the C and mathematics libraries.
#
# The archive is a copy of libgd.a made by libgd_hook.cmake, in which libgd's own drawing reaches
# a program's gdImageSetPixel: see that script. Target gd is that copy; gd_bound, for the test of
# the blending writer's liveness check, a copy whose drawing never calls gdImageSetPixel.
# PkgConfig::GD, Debian's shared libgd as it is, serves only as a reference in the tests.
pkg_check_modules(GD REQUIRED IMPORTED_TARGET gdlib)
find_library(ZEL_LIBGD_STATIC NAMES libgd.a HINTS ${GD_LIBRARY_DIRS} REQUIRED)
foreach(tool CMAKE_AR CMAKE_NM CMAKE_OBJCOPY)
  if(NOT ${tool})
    message(FATAL_ERROR "${tool} not found: it is needed to make the static libgd")
  endif()
endforeach()

# zel_libgd(<target> <mode>): an imported static library made from libgd.a in the given mode.
function(zel_libgd target mode)
  set(dir ${CMAKE_BINARY_DIR}/libgd)
  set(out ${dir}/libgd_${mode}.a)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DLIBGD=${ZEL_LIBGD_STATIC} -DOUT=${out} -DWORK=${dir}/${mode}
            -DAR=${CMAKE_AR} -DNM=${CMAKE_NM} -DOBJCOPY=${CMAKE_OBJCOPY} -DMODE=${mode}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/libgd_hook.cmake
    DEPENDS ${ZEL_LIBGD_STATIC} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/libgd_hook.cmake
    COMMENT "Making ${out} from ${ZEL_LIBGD_STATIC}"
    VERBATIM)
  add_custom_target(${target}_archive DEPENDS ${out})
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${out}
                                             INTERFACE_INCLUDE_DIRECTORIES "${GD_INCLUDE_DIRS}"
                                             INTERFACE_LINK_LIBRARIES m)
  add_dependencies(${target} ${target}_archive)
endfunction()

zel_libgd(gd hooked)
zel_libgd(gd_bound bound)
