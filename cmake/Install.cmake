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
# debug-file-directory here and it finds the file for an installed binary by its path.
set(MORVANE_DEBUG_INFO_DIR "${CMAKE_BINARY_DIR}/debug")

set(morvane_install_steps "${CMAKE_CURRENT_LIST_DIR}/InstallSteps.cmake")
find_program(MORVANE_OBJCOPY NAMES objcopy ${CMAKE_OBJCOPY} REQUIRED)

# Strips an installed binary (DESTINATION-relative path) after its install rule has run.
function(morvane_install_stripped relative_path)
    install(CODE "
        include(\"${morvane_install_steps}\")
        morvane_split_debug_info(\"${relative_path}\" \"${MORVANE_DEBUG_INFO_DIR}\" \"${MORVANE_OBJCOPY}\")")
endfunction()

# The bundles exactly as built (binary, Turtle files, factory presets, module info).
foreach(format VST3 LV2)
    set(bundle "$<GENEX_EVAL:$<TARGET_PROPERTY:Morvane_${format},JUCE_PLUGIN_ARTEFACT_FILE>>")
    install(DIRECTORY "${bundle}" DESTINATION "${MORVANE_${format}_DESTINATION}" USE_SOURCE_PERMISSIONS)
    install(CODE "
        include(\"${morvane_install_steps}\")
        get_filename_component(name \"${bundle}\" NAME)
        file(RELATIVE_PATH inside \"${bundle}\" \"$<TARGET_FILE:Morvane_${format}>\")
        morvane_split_debug_info(\"${MORVANE_${format}_DESTINATION}/\${name}/\${inside}\"
            \"${MORVANE_DEBUG_INFO_DIR}\" \"${MORVANE_OBJCOPY}\")")
endforeach()

# The programs. Commands are lower case on Linux; the standalone app becomes `morvane`.
install(PROGRAMS "$<TARGET_FILE:Morvane_Standalone>" DESTINATION "${MORVANE_BIN_DESTINATION}" RENAME morvane)
morvane_install_stripped("${MORVANE_BIN_DESTINATION}/morvane")
foreach(tool morvane-render morvane-snapshot)
    install(PROGRAMS "$<TARGET_FILE:${tool}>" DESTINATION "${MORVANE_BIN_DESTINATION}")
    morvane_install_stripped("${MORVANE_BIN_DESTINATION}/${tool}")
endforeach()

# Installed programs find their factory presets in share/morvane beside their bin folder.
install(DIRECTORY "${MORVANE_PRESET_DIR}/" DESTINATION "${MORVANE_DATA_DESTINATION}/morvane/Presets")

# The standalone app on the desktop: its entry and icons. A per-user entry names the program by
# its full path, since ~/.local/bin is not on every session's PATH.
foreach(size 16 24 32 48 64 128 256)
    install(FILES "${PROJECT_SOURCE_DIR}/resources/icons/${size}x${size}/morvane.png"
        DESTINATION "${MORVANE_DATA_DESTINATION}/icons/hicolor/${size}x${size}/apps")
endforeach()
if(MORVANE_INSTALL_PER_USER)
    set(exec "\${CMAKE_INSTALL_PREFIX}/${MORVANE_BIN_DESTINATION}/morvane")
else()
    set(exec morvane)
endif()
install(CODE "
    include(\"${morvane_install_steps}\")
    morvane_install_desktop_entry(\"${PROJECT_SOURCE_DIR}/resources/desktop/morvane.desktop.in\"
        \"${CMAKE_BINARY_DIR}/desktop/morvane.desktop\" \"${exec}\"
        \"${MORVANE_DATA_DESTINATION}/applications\")")

# `cmake --build <dir> --target uninstall` removes what the last install from this tree put there.
# It reads a list of its own: CPack and staged (DESTDIR) installs also rewrite install_manifest.txt,
# with the paths the files would have on a live system, which an uninstall must never touch.
set(MORVANE_INSTALLED_LIST "${CMAKE_BINARY_DIR}/installed_files.txt")
install(CODE "
    include(\"${morvane_install_steps}\")
    morvane_record_installed_files(\"${MORVANE_INSTALLED_LIST}\")")
add_custom_target(uninstall
    COMMAND "${CMAKE_COMMAND}" "-DINSTALLED=${MORVANE_INSTALLED_LIST}" -P "${CMAKE_CURRENT_LIST_DIR}/Uninstall.cmake"
    COMMENT "Removing the installed files"
    VERBATIM)
