# One shape for every module: a static library named after its folder under src/, built from
# the sources found there, with warnings as errors on our own code only.

function(kestrune_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# kestrune_module(NAME LINKS <libs...>)
# A module whose folder has no sources yet is an interface library, so that the modules that
# depend on it link the same way before and after it gets its first source.
function(kestrune_module name)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    # A subfolder with a CMakeLists.txt of its own is a module of its own.
    file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
    foreach(list_file ${own_lists})
        get_filename_component(own_dir "${list_file}" DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^${own_dir}/")
    endforeach()
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(${name} PUBLIC ${ARG_LINKS})
        kestrune_warnings(${name})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    endif()
    # src/CMakeLists.txt: no module compiles before its includes are checked.
    add_dependencies(${name} kestrune_include_check)
endfunction()

# kestrune_forbid_links_deep(TARGET <patterns...>)
# The links a target may not have, followed through every target it links, so that a library
# linked by way of another is refused too. Each pattern is a regular expression matched against
# a linked name; anchor it (^MorseAppHome$) where a name is the start of another's. The walk runs
# once every directory is read, so the rule holds whatever order the folders are added in.
function(kestrune_forbid_links_deep target)
    # A deferred call reads its arguments when it runs, so they are spelled out now.
    set(call "kestrune_forbid_links_now [==[${target}]==]")
    foreach(pattern IN LISTS ARGN)
        string(APPEND call " [==[${pattern}]==]")
    endforeach()
    cmake_language(EVAL CODE
                   "cmake_language(DEFER DIRECTORY [==[${PROJECT_SOURCE_DIR}]==] CALL ${call})")
endfunction()

function(kestrune_forbid_links_now target)
    set(seen "")
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(type ${current} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(own ${current} LINK_LIBRARIES)
            if(own)
                list(APPEND links ${own})
            endif()
        endif()
        get_target_property(iface ${current} INTERFACE_LINK_LIBRARIES)
        if(iface)
            list(APPEND links ${iface})
        endif()
        foreach(lib IN LISTS links)
            # A private link of a static library reaches its users as $<LINK_ONLY:lib>.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
            foreach(forbidden IN LISTS ARGN)
                if(lib MATCHES "${forbidden}")
                    set(way "")
                    if(NOT current STREQUAL target)
                        set(way " (through ${current})")
                    endif()
                    message(FATAL_ERROR "${target} must not link ${lib}${way}: see \"Which way "
                                        "dependencies point\" in docs/architecture.md")
                endif()
            endforeach()
            list(APPEND queue ${lib})
        endforeach()
    endwhile()
endfunction()

# kestrune_test_suite(NAME LABEL <label> LINKS <libs...> [OWN_MAIN] [THREADS]
#                     [SECOND_LOCALE <patterns...> | SECOND_LOCALE NONE])
# One GoogleTest executable per module, built from tests/<Module>/, each case its own ctest entry
# under the C locale. The cases that format or parse numbers or dates (JSON, page commands,
# wording with numbers, files with dates in their names) run once more under a German locale,
# where a decimal comma would show any number written or read through the locale:
# SECOND_LOCALE names them as GoogleTest filter patterns ("JsonReader.*", "LiveView.Shows*"),
# NONE when no case does; a suite that says nothing runs every case twice. A suite with OWN_MAIN
# brings its own main() (a GUI application object, say) in place of the shared one; THREADS marks
# a suite whose code runs threads, for the ThreadSanitizer build.
#
# With KESTRUNE_TESTS_PER_EXECUTABLE (the sanitizer presets) each executable is four ctest entries
# instead, a GoogleTest shard each, labelled "executable" (and "threads" with THREADS), run by
# GoogleTest's own runner under the C locale. The targets kestrune_tests and kestrune_thread_tests
# build them.
function(kestrune_test_suite name)
    cmake_parse_arguments(ARG "OWN_MAIN;THREADS" "LABEL" "LINKS;SECOND_LOCALE" ${ARGN})
    # A whole suite rerun under German doubles its time for cases that never see a number or a
    # date: each suite names the cases that format or parse them, or says NONE.
    if(NOT ARG_SECOND_LOCALE)
        message(FATAL_ERROR "kestrune_test_suite(${name}): name the cases that format or parse "
                            "numbers or dates after SECOND_LOCALE (gtest filters), or say "
                            "SECOND_LOCALE NONE")
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    # A subfolder with a CMakeLists.txt of its own is a module of its own.
    file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
    foreach(list_file ${own_lists})
        get_filename_component(own_dir "${list_file}" DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^${own_dir}/")
    endforeach()
    if(NOT sources)
        return() # the module has no tests yet
    endif()
    set(exe ${name}Tests)
    add_executable(${exe} ${sources})
    target_link_libraries(${exe} PRIVATE ${ARG_LINKS} KestruneTestSupport GTest::gmock)
    if(NOT ARG_OWN_MAIN)
        target_link_libraries(${exe} PRIVATE KestruneTestMain)
    endif()
    kestrune_warnings(${exe})

    foreach(group kestrune_tests kestrune_thread_tests)
        if(NOT TARGET ${group})
            add_custom_target(${group})
        endif()
    endforeach()
    add_dependencies(kestrune_tests ${exe})
    if(ARG_THREADS)
        add_dependencies(kestrune_thread_tests ${exe})
    endif()

    if(KESTRUNE_TESTS_PER_EXECUTABLE)
        set(labels ${ARG_LABEL} executable)
        if(ARG_THREADS)
            list(APPEND labels threads)
        endif()
        # In GoogleTest's shards, so that one long executable does not hold up the stage.
        set(shards 4)
        math(EXPR last "${shards} - 1")
        foreach(shard RANGE ${last})
            add_test(NAME ${name}.shard${shard} COMMAND ${exe})
            set_tests_properties(${name}.shard${shard} PROPERTIES
                LABELS "${labels}"
                ENVIRONMENT "KESTRUNE_UNDER_TEST=1;QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
                TIMEOUT 1800)
        endforeach()
        return()
    endif()

    # gtest_discover_tests flattens PROPERTIES into one list, so a list-valued property takes a
    # single value: the locale goes in ENVIRONMENT and the marker in ENVIRONMENT_MODIFICATION.
    gtest_discover_tests(${exe}
        TEST_PREFIX "${name}."
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${ARG_LABEL}"
                   ENVIRONMENT "LC_ALL=C.UTF-8"
                   ENVIRONMENT_MODIFICATION "KESTRUNE_UNDER_TEST=set:1")
    if(ARG_SECOND_LOCALE STREQUAL "NONE")
        return()
    endif()
    list(JOIN ARG_SECOND_LOCALE ":" filter)
    gtest_discover_tests(${exe}
        TEST_PREFIX "${name}.de_DE."
        TEST_FILTER "${filter}"
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${ARG_LABEL}"
                   ENVIRONMENT "LC_ALL=de_DE.UTF-8"
                   ENVIRONMENT_MODIFICATION "KESTRUNE_UNDER_TEST=set:1")
endfunction()
