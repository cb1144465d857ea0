cmake_minimum_required(VERSION 3.25)
# Fails when a source file includes a layer above its own, or a core file includes a window
# header. Run as: cmake -DSOURCE_DIR=<src> -DWIDGETS_INCLUDE_DIR=<QtWidgets headers> -P <this>
#
# The core folders stand in this order; ui/ stands on all of them. encoding/ and net/ are peers:
# neither includes the other.
set(rank_model 0)
set(rank_encoding 1)
set(rank_net 1)
set(rank_run 2)
set(rank_ui 3)
set(core_layers model encoding net run)

# Every header of Qt Widgets, by the names a file includes it under.
file(GLOB widget_headers RELATIVE "${WIDGETS_INCLUDE_DIR}" "${WIDGETS_INCLUDE_DIR}/*")
if(NOT widget_headers)
    message(FATAL_ERROR "no Qt Widgets headers in '${WIDGETS_INCLUDE_DIR}'")
endif()
list(APPEND widget_headers QtWidgets)

set(faults "")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" layer "${source}")
    if(NOT DEFINED rank_${layer})
        string(APPEND faults "  ${source}: a folder that is no layer\n")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" name "${line}")
        string(REGEX MATCH "^[^/]+" first "${name}")
        if(DEFINED rank_${first} AND NOT first STREQUAL layer
           AND NOT rank_${first} LESS rank_${layer})
            string(APPEND faults "  ${source}: includes ${name}, from a layer not below ${layer}/\n")
        endif()
        if(layer IN_LIST core_layers)
            string(REGEX REPLACE "^QtWidgets/" "" bare "${name}")
            if(bare IN_LIST widget_headers)
                string(APPEND faults "  ${source}: a core file includes the window header ${name}\n")
            endif()
        endif()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "Includes that cross the layers:\n${faults}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files, every include within its layer or below")
