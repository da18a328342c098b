# corvane_line_tables(<variable>): every debug-information flag in the
# variable's compiler flags (-g, -g2, -g3, -ggdb, ...) becomes -g1, line tables
# only. Whole flags are matched, so a -g1 stays -g1 and -g0 or -gsplit-dwarf
# keep their meaning.
function(corvane_line_tables variable)
    string(REGEX MATCHALL "[^ \t]+" flags "${${variable}}")
    set(result "")
    foreach(flag IN LISTS flags)
        if(flag MATCHES "^-g(gdb)?[1-3]?$")
            set(flag "-g1")
        endif()
        list(APPEND result "${flag}")
    endforeach()
    list(JOIN result " " result)
    set(${variable} "${result}" PARENT_SCOPE)
endfunction()

# cmake "-DFLAGS=<flags>" -P LineTables.cmake prints what the flags become.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    corvane_line_tables(FLAGS)
    message("${FLAGS}")
endif()
