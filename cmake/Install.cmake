# What `cmake --install` puts where: the places Linux hosts, desktops and shells look, either
# system-wide below CMAKE_INSTALL_PREFIX or for one user below the home folder. (Other systems keep
# plug-ins elsewhere and strip differently: no install rules there yet.)
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

option(MORVANE_INSTALL_PER_USER
    "Install for the current user (~/.vst3, ~/.lv2, ~/.local) instead of system-wide below CMAKE_INSTALL_PREFIX" OFF)

# The per-user places all lie below the home folder, which becomes the prefix unless one was chosen.
if(MORVANE_INSTALL_PER_USER)
    if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
        set(CMAKE_INSTALL_PREFIX "$ENV{HOME}" CACHE PATH "Install path prefix, prepended onto install directories." FORCE)
    endif()
    set(MORVANE_VST3_DESTINATION .vst3)
    set(MORVANE_LV2_DESTINATION .lv2)
    set(MORVANE_BIN_DESTINATION .local/bin)
    set(MORVANE_DATA_DESTINATION .local/share)
else()
    if(CMAKE_INSTALL_PREFIX STREQUAL "$ENV{HOME}")
        set(CMAKE_INSTALL_PREFIX "/usr/local" CACHE PATH "Install path prefix, prepended onto install directories." FORCE)
    endif()
    # Hosts scan lib/vst3 and lib/lv2 below /usr and /usr/local, never the multiarch library folder.
    set(MORVANE_VST3_DESTINATION lib/vst3)
    set(MORVANE_LV2_DESTINATION lib/lv2)
    set(MORVANE_BIN_DESTINATION bin)
    set(MORVANE_DATA_DESTINATION share)
endif()

# Debug information of the installed binaries, laid out like /usr/lib/debug: point a debugger's
# debug-file-directory here and it finds the file for an installed binary by its path. Made now, by
# whoever builds: made by an install as root, it would keep a later install as a user out.
set(MORVANE_DEBUG_INFO_DIR "${CMAKE_BINARY_DIR}/debug")
file(MAKE_DIRECTORY "${MORVANE_DEBUG_INFO_DIR}")

set(morvane_install_steps "${CMAKE_CURRENT_LIST_DIR}/InstallSteps.cmake")
include("${morvane_install_steps}")
find_program(MORVANE_OBJCOPY NAMES objcopy ${CMAKE_OBJCOPY} REQUIRED)
find_program(MORVANE_GZIP gzip REQUIRED)

# Every folder the rules below write to, made with MORVANE_DIRECTORY_MODE before anything else.
set(morvane_icon_sizes 16 24 32 48 64 128 256)
set(morvane_install_directories
    "${MORVANE_VST3_DESTINATION}" "${MORVANE_LV2_DESTINATION}" "${MORVANE_BIN_DESTINATION}"
    "${MORVANE_DATA_DESTINATION}/morvane/factory-presets" "${MORVANE_DATA_DESTINATION}/applications"
    "${MORVANE_DATA_DESTINATION}/man/man1" "${MORVANE_DATA_DESTINATION}/doc/morvane")
foreach(size IN LISTS morvane_icon_sizes)
    list(APPEND morvane_install_directories "${MORVANE_DATA_DESTINATION}/icons/hicolor/${size}x${size}/apps")
endforeach()
install(CODE "
    include(\"${morvane_install_steps}\")
    morvane_keep_manifest_with_build_tree(\"${CMAKE_BINARY_DIR}\")
    morvane_make_install_directories(\"${morvane_install_directories}\")")

# Strips an installed binary (DESTINATION-relative path) after its install rule has run.
function(morvane_install_stripped relative_path)
    install(CODE "
        include(\"${morvane_install_steps}\")
        morvane_split_debug_info(\"${relative_path}\" \"${MORVANE_DEBUG_INFO_DIR}\" \"${MORVANE_OBJCOPY}\" PROGRAM)")
endfunction()

# The bundles as built (binary, Turtle files, factory presets, module info), with the modes of an
# installed tree rather than those the build's umask gave them. The plug-in binaries are libraries
# that hosts load, not programs: they are not executable.
foreach(format VST3 LV2)
    set(bundle "$<GENEX_EVAL:$<TARGET_PROPERTY:Morvane_${format},JUCE_PLUGIN_ARTEFACT_FILE>>")
    install(DIRECTORY "${bundle}" DESTINATION "${MORVANE_${format}_DESTINATION}"
        FILE_PERMISSIONS ${MORVANE_FILE_MODE} DIRECTORY_PERMISSIONS ${MORVANE_DIRECTORY_MODE})
    install(CODE "
        include(\"${morvane_install_steps}\")
        get_filename_component(name \"${bundle}\" NAME)
        file(RELATIVE_PATH inside \"${bundle}\" \"$<TARGET_FILE:Morvane_${format}>\")
        morvane_split_debug_info(\"${MORVANE_${format}_DESTINATION}/\${name}/\${inside}\"
            \"${MORVANE_DEBUG_INFO_DIR}\" \"${MORVANE_OBJCOPY}\" FILE)")
endforeach()

# The programs. Commands are lower case on Linux; the standalone app becomes `morvane`.
install(PROGRAMS "$<TARGET_FILE:Morvane_Standalone>" DESTINATION "${MORVANE_BIN_DESTINATION}" RENAME morvane
    PERMISSIONS ${MORVANE_PROGRAM_MODE})
morvane_install_stripped("${MORVANE_BIN_DESTINATION}/morvane")
foreach(tool morvane-render morvane-snapshot)
    install(PROGRAMS "$<TARGET_FILE:${tool}>" DESTINATION "${MORVANE_BIN_DESTINATION}" PERMISSIONS ${MORVANE_PROGRAM_MODE})
    morvane_install_stripped("${MORVANE_BIN_DESTINATION}/${tool}")
endforeach()

# Their manual pages, found where man looks beside a bin folder on the PATH (share/man).
set(morvane_manual_pages)
foreach(page morvane morvane-render morvane-snapshot)
    list(APPEND morvane_manual_pages "${PROJECT_SOURCE_DIR}/docs/man/${page}.1")
endforeach()
install(CODE "
    include(\"${morvane_install_steps}\")
    morvane_install_manual_pages(\"${CMAKE_BINARY_DIR}\" \"${MORVANE_GZIP}\" \"${MORVANE_DATA_DESTINATION}/man/man1\"
        \"${morvane_manual_pages}\")")

# Installed programs find their factory presets in share/morvane/factory-presets beside their bin
# folder: a name nobody takes for the user's own presets in ~/.local/share/Morvane/Presets.
install(DIRECTORY "${MORVANE_PRESET_DIR}/" DESTINATION "${MORVANE_DATA_DESTINATION}/morvane/factory-presets"
    FILE_PERMISSIONS ${MORVANE_FILE_MODE} DIRECTORY_PERMISSIONS ${MORVANE_DIRECTORY_MODE})

# Who may copy and change it, in Debian's machine-readable form. The licences Debian does not keep
# in /usr/share/common-licenses are written out in full, from the files the source tree has them in.
function(morvane_copyright_text file first_line out_var)
    file(READ "${file}" text)
    string(FIND "${text}" "${first_line}" start)
    string(SUBSTRING "${text}" ${start} -1 text)
    string(REGEX REPLACE "[ \t\r]+\n" "\n" text "${text}")
    string(STRIP "${text}" text)
    # One space before every line, and a lone dot for an empty one.
    string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
    string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n" "\n " text " ${text}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
morvane_copyright_text("${PROJECT_SOURCE_DIR}/LICENSE" "GNU AFFERO" MORVANE_AGPL_TEXT)
morvane_copyright_text("${PROJECT_SOURCE_DIR}/resources/fonts/OFL.txt" "----" MORVANE_OFL_TEXT)
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in" "${CMAKE_BINARY_DIR}/doc/copyright" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/resources/fonts/OFL.txt")
install(FILES "${CMAKE_BINARY_DIR}/doc/copyright" DESTINATION "${MORVANE_DATA_DESTINATION}/doc/morvane"
    PERMISSIONS ${MORVANE_FILE_MODE})

# The standalone app on the desktop: its entry and icons. A per-user entry names the program by
# its full path, since ~/.local/bin is not on every session's PATH.
foreach(size IN LISTS morvane_icon_sizes)
    install(FILES "${PROJECT_SOURCE_DIR}/resources/icons/${size}x${size}/morvane.png"
        DESTINATION "${MORVANE_DATA_DESTINATION}/icons/hicolor/${size}x${size}/apps" PERMISSIONS ${MORVANE_FILE_MODE})
endforeach()
if(MORVANE_INSTALL_PER_USER)
    set(exec "\${CMAKE_INSTALL_PREFIX}/${MORVANE_BIN_DESTINATION}/morvane")
else()
    set(exec morvane)
endif()
install(CODE "
    include(\"${morvane_install_steps}\")
    morvane_install_desktop_entry(\"${PROJECT_SOURCE_DIR}/resources/desktop/morvane.desktop.in\"
        \"${CMAKE_BINARY_DIR}\" \"${exec}\" \"${MORVANE_DATA_DESTINATION}/applications\")")

# `cmake --build <dir> --target uninstall` removes what the last install from this tree below the
# configured prefix put there. It reads lists of its own, one per prefix (in installed/, made now so
# that it belongs to whoever builds): CPack and staged (DESTDIR) installs also rewrite
# install_manifest.txt, with the paths the files would have on a live system, which an uninstall
# must never touch.
set(MORVANE_INSTALLED_LISTS "${CMAKE_BINARY_DIR}/installed")
file(MAKE_DIRECTORY "${MORVANE_INSTALLED_LISTS}")
install(CODE "
    include(\"${morvane_install_steps}\")
    morvane_record_installed_files(\"${MORVANE_INSTALLED_LISTS}\")")
morvane_installed_list("${MORVANE_INSTALLED_LISTS}" "${CMAKE_INSTALL_PREFIX}" morvane_installed_list_file)
add_custom_target(uninstall
    COMMAND "${CMAKE_COMMAND}" "-DINSTALLED=${morvane_installed_list_file}" -P "${CMAKE_CURRENT_LIST_DIR}/Uninstall.cmake"
    COMMENT "Removing the files installed below ${CMAKE_INSTALL_PREFIX}"
    VERBATIM)
