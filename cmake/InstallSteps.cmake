# Steps that run while installing (from cmake_install.cmake, also under CPack), where DESTDIR and
# the prefix chosen at install time are known.

# Moves an installed binary's debug information into DEBUG_ROOT/<prefix>/<path>.debug, strips the
# binary and links it to that file, so that what is shipped is small and a crash report from it can
# still be read: set debug-file-directory to DEBUG_ROOT in gdb. (An installed copy that is up to date
# was stripped before: its time stamp then differs from the build's, so it is always freshly copied.)
function(morvane_split_debug_info relative_path debug_root objcopy)
    set(installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${relative_path}")
    set(debug "${debug_root}/${CMAKE_INSTALL_PREFIX}/${relative_path}.debug")
    string(REGEX REPLACE "//+" "/" debug "${debug}")
    get_filename_component(debug_dir "${debug}" DIRECTORY)
    file(MAKE_DIRECTORY "${debug_dir}")

    execute_process(COMMAND "${objcopy}" --only-keep-debug "${installed}" "${debug}" RESULT_VARIABLE failed)
    if(NOT failed)
        execute_process(COMMAND "${objcopy}" --strip-unneeded --remove-section=.comment
            "--add-gnu-debuglink=${debug}" "${installed}" RESULT_VARIABLE failed)
    endif()
    if(failed)
        message(FATAL_ERROR "could not strip ${installed}")
    endif()
    message(STATUS "Stripped: ${installed} (debug information: ${debug})")
endfunction()

# Writes the desktop entry with the command that starts the app and installs it. A macro: file(INSTALL)
# records what it installs in the caller's scope, which the uninstall reads back.
macro(morvane_install_desktop_entry template staged exec destination)
    set(MORVANE_EXEC "${exec}")
    configure_file("${template}" "${staged}" @ONLY)
    file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}")
endmacro()

# Keeps the list of what an install onto this system wrote, for the uninstall. Staged installs
# (DESTDIR, CPack) are not on this system, so they leave the list of the last real install alone.
function(morvane_record_installed_files list_file)
    if(NOT "$ENV{DESTDIR}" STREQUAL "" OR CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
        return()
    endif()
    string(REPLACE ";" "\n" files "${CMAKE_INSTALL_MANIFEST_FILES}")
    file(WRITE "${list_file}" "${files}\n")
endfunction()
