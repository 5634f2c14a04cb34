# Which way dependencies point, checked on the includes: a header-only include links nothing,
# so the link checks (kestrune_forbid_links_deep) cannot see it. Reads every #include "…" and
# #include <…> under src/ and fails when a module includes one above it or beside it, or a place
# another place, save the pairs allowed below; when a module above the instrument includes of the
# Instrument room more than its values and what its seam hands it; and when a headless core
# includes a widget module (the one beside it, or the general widgets).
#   cmake -DSOURCE_DIR=<repository> -P cmake/CheckIncludes.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<repository> -P CheckIncludes.cmake")
endif()

# The modules from the bottom up; modules of one rank stand side by side and include nothing of
# each other. Each place is a module of its own, its subfolders part of it.
set(rank_MorseCore 0)
# The general widgets stand beside the core, beneath every module that draws (the page's views
# among them): they need nothing of ours.
set(rank_MorseWidgets 0)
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

# What a module above the instrument may include of the Instrument room (Instrument/ and its
# Views/), each with its reason ("includer>header", * for every module). The rest (the
# controller, the page, the sender, key input, the keyers' insides) only the instrument itself and
# the Shell include: a place reaches the instrument through the seam the Shell's adapter
# implements.
set(instrument_room_open
    # The instrument's values: what it publishes, where it routes keys and letters, the letters
    # the seams hand on.
    "*>MorseApp/Instrument/InstrumentState.h"
    "*>MorseApp/Instrument/InstrumentRouting.h"
    "*>MorseApp/Instrument/LetterStream.h"
    # The navigator, which every place is handed in its PlaceParts.
    "*>MorseApp/Instrument/AppNavigator.h"
    # A key event, as the key hooks of PlaceModule are handed it.
    "*>MorseApp/Instrument/Views/KeyEvent.h"
    # The names of keys, to show a binding; the "keying" log category, which the launch tests
    # read.
    "*>MorseApp/Instrument/KeyNames.h"
    "*>MorseApp/Instrument/KeyingLog.h"
    # Typing a key into the window's answer field: PlaceModule's answer hook and Learn's.
    "Kit>MorseApp/Instrument/Views/AnswerFocus.h"
    "Learn>MorseApp/Instrument/Views/AnswerFocus.h"
    # The compose hook types a key into the compose field.
    "Write>MorseApp/Instrument/Views/TypeKey.h"
    # The key recorder handed to the Settings window and the welcome's make-it-yours sheet.
    "Settings>MorseApp/Instrument/Views/KeyRecorder.h"
    "Onboarding>MorseApp/Instrument/Views/KeyRecorder.h"
    # Type Anywhere's seam hands it the tap keyer and the paddle levers of its own instrument;
    # its tap reads raw keys as the key thread does (XInput 2, XKB, key codes, event times,
    # real-time priority, the window the keys go to).
    "TypeAnywhere>MorseApp/Instrument/TapKeyer.h"
    "TypeAnywhere>MorseApp/Instrument/PaddleLevers.h"
    "TypeAnywhere>MorseApp/Instrument/EventTimeMap.h"
    "TypeAnywhere>MorseApp/Instrument/Linux/XInputConnection.h"
    "TypeAnywhere>MorseApp/Instrument/Linux/X11KeyCodes.h"
    "TypeAnywhere>MorseApp/Instrument/Linux/X11KeyWindow.h"
    "TypeAnywhere>MorseApp/Instrument/Linux/XcbXkb.h"
    "TypeAnywhere>MorseApp/Instrument/Linux/RealtimePriority.h")

# The widget modules beside and beneath the headless cores ("core>widget module"): a core links
# no widgets, so none of its files includes a header of those.
set(headless_cores
    "MorseApp/Instrument/>MorseApp/Instrument/Views/"
    "MorseApp/Instrument/>MorseWidgets/"
    "MorseApp/TypeAnywhere/>MorseApp/TypeAnywhere/Views/"
    "MorseApp/TypeAnywhere/>MorseWidgets/"
    "MorseMachine/>MorseMachine/Views/"
    "MorseMachine/>MorseMachine/Export/"
    "MorseMachine/>MorseWidgets/")

# Whether `path` starts with `prefix`.
function(starts_with path prefix out)
    string(FIND "${path}" "${prefix}" at)
    if(at EQUAL 0)
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# The headless core `path` is a file of, or "" when it is none's (a widget module's file is not
# its core's).
function(headless_core_of path out)
    set(found "")
    foreach(pair IN LISTS headless_cores)
        string(REPLACE ">" ";" pair "${pair}")
        list(GET pair 0 core)
        list(GET pair 1 widgets)
        starts_with("${path}" "${core}" in_core)
        starts_with("${path}" "${widgets}" in_widgets)
        if(in_widgets)
            set(${out} "" PARENT_SCOPE)
            return()
        endif()
        if(in_core)
            set(found "${core}")
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The module a path under src/ belongs to, or "" outside every module.
function(module_of path out)
    set(module "")
    if(path MATCHES "^(MorseCore|MorseWidgets|MorseAudio|MorseMachine|Kestrune)/")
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
    headless_core_of("${source}" core)
    # Both forms: a header of ours in angle brackets is found on the same include path.
    file(STRINGS "${SOURCE_DIR}/src/${source}" lines
         REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "include[ \t]*[<\"]([^>\"]+)[>\"]")
            continue()
        endif()
        set(header "${CMAKE_MATCH_1}")
        if(header MATCHES "^MorseApp/Instrument/" AND NOT from MATCHES "^(Instrument|Shell)$"
           AND NOT "*>${header}" IN_LIST instrument_room_open
           AND NOT "${from}>${header}" IN_LIST instrument_room_open)
            string(CONCAT why "src/${source} includes ${header}: of the Instrument room a "
                              "place includes only its values and what its seam hands it")
            list(APPEND wrong "${why}")
        endif()
        if(core)
            foreach(pair IN LISTS headless_cores)
                string(REPLACE ">" ";" pair "${pair}")
                list(GET pair 0 pair_core)
                list(GET pair 1 widgets)
                starts_with("${header}" "${widgets}" to_widgets)
                if(pair_core STREQUAL core AND to_widgets)
                    string(CONCAT why "src/${source} includes ${header}: the core of "
                                      "${core} links no widgets")
                    list(APPEND wrong "${why}")
                endif()
            endforeach()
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
