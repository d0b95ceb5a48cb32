# Where JUCE comes from, and the module options every target of ours shares.

if(MORVANE_JUCE_DIR)
    add_subdirectory("${MORVANE_JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
    set(MORVANE_SYSTEM_JUCE OFF)
else()
    find_package(JUCE 7.0.5 CONFIG REQUIRED)
    set(MORVANE_SYSTEM_JUCE ON)
endif()

# The modules' code compiles once, into libraries of its own (Framework.cmake says why).
include("${CMAKE_CURRENT_LIST_DIR}/Framework.cmake")
morvane_take_module_sources()

# Options applied wherever the JUCE modules are compiled.
add_library(morvane_juce_options INTERFACE)
target_compile_definitions(morvane_juce_options INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_USE_FLAC=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=0)

if(MORVANE_SYSTEM_JUCE)
    # Debian strips the bundled FLAC sources: decode FLAC through the system library instead.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(MORVANE_FLAC REQUIRED IMPORTED_TARGET flac)
    target_compile_definitions(morvane_juce_options INTERFACE JUCE_INCLUDE_FLAC_CODE=0)
    target_link_libraries(morvane_juce_options INTERFACE PkgConfig::MORVANE_FLAC)
    # Likewise for PNG and JPEG, which Debian's JUCE links only into its own target helpers.
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(morvane_juce_options INTERFACE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
endif()

target_link_libraries(morvane_juce_options INTERFACE
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

# JUCE optimises Release at -O3; the development build is RelWithDebInfo, which CMake leaves at
# -O2. The engine's sample loops gain several per cent at -O3, and its renders are identical at both
# levels (no fast-math either way). Release is what users get: stripped on install, its debug
# information moved into separate files beside the build; -g1 keeps that to function names and line
# tables, enough to read a crash report's stack, at a fraction of full debug information's cost.
# Sanitizer builds keep the level their own flags give (scripts/sanitize: -O1, as the sanitizers
# advise): instrumented code takes well over twice as long to compile at -O3 and finds nothing more.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang|GNU")
    if(NOT (MORVANE_SANITIZE OR MORVANE_TSAN))
        target_compile_options(morvane_juce_options INTERFACE $<$<CONFIG:RelWithDebInfo>:-O3>)
    endif()
    target_compile_options(morvane_juce_options INTERFACE $<$<CONFIG:Release>:-g1>)
endif()

if(MORVANE_LTO)
    target_link_libraries(morvane_juce_options INTERFACE juce::juce_recommended_lto_flags)
endif()

# JACK for the standalone app. The framework opens libjack itself when it first looks for a JACK
# server, so building needs only JACK's headers, nothing links against libjack, and the app still
# starts on a machine without JACK (offering ALSA alone).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    option(MORVANE_JACK "Let the standalone app play through JACK (needs JACK's headers to build)" ON)
endif()

function(morvane_use_jack target)
    if(NOT MORVANE_JACK)
        return()
    endif()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(MORVANE_JACK_HEADERS QUIET jack)
    if(NOT MORVANE_JACK_HEADERS_FOUND)
        message(FATAL_ERROR "JACK's headers are missing: install libjack-jackd2-dev (scripts/setup does) "
            "or configure with -DMORVANE_JACK=OFF")
    endif()
    target_include_directories(${target} PRIVATE ${MORVANE_JACK_HEADERS_INCLUDE_DIRS})
    target_compile_definitions(${target} PRIVATE JUCE_JACK=1)
endfunction()

# JUCE modules are source-only interface libraries: linking them compiles them into the consumer.
# A static library that compiled them once exports its include paths, definitions and the system
# libraries the modules need, so that consumers link it without compiling the modules again.
function(_morvane_collect_system_libs item out_var)
    set(result ${${out_var}})
    if(TARGET ${item})
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            set(item ${aliased})
        endif()
        get_property(seen GLOBAL PROPERTY _morvane_seen_${item})
        if(seen)
            set(${out_var} ${result} PARENT_SCOPE)
            return()
        endif()
        set_property(GLOBAL PROPERTY _morvane_seen_${item} TRUE)
        get_target_property(type ${item} TYPE)
        get_target_property(is_module ${item} INTERFACE_JUCE_MODULE_PATH)
        if(type STREQUAL "INTERFACE_LIBRARY" AND (is_module OR item MATCHES "^(juce_|morvane_.*_sources|morvane_juce_options)"))
            get_target_property(deps ${item} INTERFACE_LINK_LIBRARIES)
            if(deps)
                foreach(dep IN LISTS deps)
                    if(NOT dep MATCHES "^\\$<")
                        _morvane_collect_system_libs(${dep} result)
                    endif()
                endforeach()
            endif()
        else()
            list(APPEND result ${item})
        endif()
    elseif(NOT item MATCHES "^\\$<")
        list(APPEND result ${item})
    endif()
    set(${out_var} ${result} PARENT_SCOPE)
endfunction()

function(morvane_export_module_interface target)
    target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    set(libs)
    foreach(source_target IN LISTS ARGN)
        _morvane_collect_system_libs(${source_target} libs)
    endforeach()
    list(REMOVE_DUPLICATES libs)
    target_link_libraries(${target} INTERFACE ${libs})
endfunction()

# The framework's module sources compile without warnings: they are not ours to mend, and their
# noise (a dozen with GCC 12 and the recommended flags) would hide a new warning in our own files.
# Called once every target exists, since source properties are set per directory.
function(morvane_quiet_framework_sources)
    get_target_property(modules_root juce::juce_core INTERFACE_JUCE_MODULE_PATH)
    file(GLOB module_sources "${modules_root}/juce_*/juce_*.cpp")

    set(directories "${CMAKE_SOURCE_DIR}")
    set(pending "${CMAKE_SOURCE_DIR}")
    while(pending)
        list(POP_FRONT pending directory)
        get_property(children DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
        list(APPEND directories ${children})
        list(APPEND pending ${children})
    endwhile()

    set_source_files_properties(${module_sources} DIRECTORY ${directories} PROPERTIES COMPILE_OPTIONS -w)
endfunction()
