# zp_widl(<name> <idl file> [DEPENDS files...])
# Compiles an IDL file with widl into <name>.h (C/C++ declarations), <name>_i.c (GUID
# definitions) and <name>.tlb (type library), all in the current binary directory.
set(ZP_WINE_IDL_DIR /usr/include/wine/wine/windows)
set(ZP_WINE_TLB_DIR /usr/lib/i386-linux-gnu/wine/i386-windows)

function(zp_widl name idl)
    cmake_parse_arguments(ARG "" "" "DEPENDS;INCLUDES" ${ARGN})
    set(out ${CMAKE_CURRENT_BINARY_DIR})
    set(includes -I${CMAKE_CURRENT_SOURCE_DIR} -I${ZP_WINE_IDL_DIR})
    foreach(dir ${ARG_INCLUDES})
        list(APPEND includes -I${dir})
    endforeach()
    set(widl ${ZP_WIDL} --win32 ${includes} -L ${ZP_WINE_TLB_DIR} -L ${out})
    add_custom_command(
        OUTPUT ${out}/${name}.h ${out}/${name}_i.c ${out}/${name}.tlb
        COMMAND ${widl} -h -o ${out}/${name}.h ${idl}
        COMMAND ${widl} -u -o ${out}/${name}_i.c ${idl}
        COMMAND ${widl} -t -o ${out}/${name}.tlb ${idl}
        DEPENDS ${idl} ${ARG_DEPENDS}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        COMMENT "widl ${name}"
        VERBATIM)
endfunction()
