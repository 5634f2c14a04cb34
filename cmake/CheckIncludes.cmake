# Which way dependencies point, checked on the includes: a header-only include links nothing,
# so the link checks (kestrune_forbid_links_deep) cannot see it. Reads every #include "…" under
# src/ and fails when a module includes one above it or beside it, or a place another place,
# save the pairs allowed below.
#   cmake -DSOURCE_DIR=<repository> -P cmake/CheckIncludes.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<repository> -P CheckIncludes.cmake")
endif()

# The modules from the bottom up; modules of one rank stand side by side and include nothing of
# each other. Each place is a module of its own, its subfolders part of it.
set(rank_MorseCore 0)
set(rank_MorseAudio 1)
set(rank_MorseMachine 1)
set(rank_Stores 1)
set(rank_Instrument 2)
set(rank_Kit 3)
set(places Home Learn Write Transcribe Onboarding Library Share TypeAnywhere Settings Updates)
foreach(place IN LISTS places)
    set(rank_${place} 4)
endforeach()
set(rank_Shell 5)
set(rank_Kestrune 6)

# Includes across the rules, each with its reason ("includer>included").
set(allowed
    # The Settings window holds the Updates tab.
    "Settings>Updates"
    # The Settings window holds the Type Anywhere tab and its scene.
    "Settings>TypeAnywhere")

# Only the instrument itself and the Shell's adapters include the instrument's controller; a
# place reaches the instrument through the seam its adapter implements.
set(controller_header "MorseApp/Instrument/InstrumentController.h")

# The module a path under src/ belongs to, or "" outside every module.
function(module_of path out)
    set(module "")
    if(path MATCHES "^(MorseCore|MorseAudio|MorseMachine|Kestrune)/")
        set(module "${CMAKE_MATCH_1}")
    elseif(path MATCHES "^MorseApp/([^/]+)/")
        if(DEFINED rank_${CMAKE_MATCH_1})
            set(module "${CMAKE_MATCH_1}")
        endif()
    endif()
    set(${out} "${module}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.h"
     "${SOURCE_DIR}/src/*.cpp")
list(SORT sources)
set(wrong "")
foreach(source IN LISTS sources)
    module_of("${source}" from)
    if(NOT from)
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/src/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "\"([^\"]+)\"")
            continue()
        endif()
        set(header "${CMAKE_MATCH_1}")
        if(header STREQUAL controller_header AND NOT from MATCHES "^(Instrument|Shell)$")
            list(APPEND wrong "src/${source} includes ${header}: only Instrument and Shell may")
        endif()
        module_of("${header}" to)
        if(NOT to OR to STREQUAL from OR "${from}>${to}" IN_LIST allowed)
            continue()
        endif()
        if(rank_${to} GREATER rank_${from})
            list(APPEND wrong "src/${source} includes ${header}: ${from} is below ${to}")
        elseif(rank_${to} EQUAL rank_${from})
            list(APPEND wrong "src/${source} includes ${header}: ${from} stands beside ${to}")
        endif()
    endforeach()
endforeach()

if(wrong)
    list(LENGTH wrong count)
    list(JOIN wrong "\n  " lines)
    message(FATAL_ERROR "Includes that point the wrong way: ${count} (see \"Which way "
                        "dependencies point\" in docs/architecture.md)\n  ${lines}")
endif()
