# Removes every file the last `cmake --install` of this build tree onto this system wrote, then the
# bundle and data folders that are left empty. Shared folders (~/.vst3, bin, the icon theme) stay.
# Usage: cmake -DINSTALLED=<build>/installed_files.txt -P Uninstall.cmake

if(NOT EXISTS "${INSTALLED}")
    message(FATAL_ERROR "${INSTALLED} does not exist: nothing was installed from this build tree")
endif()

file(STRINGS "${INSTALLED}" installed)
set(own_folders)
foreach(file IN LISTS installed)
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
        message(STATUS "Removing ${file}")
        file(REMOVE "${file}")
    endif()
    # The folders that are ours alone: the bundles and share/morvane.
    if(file MATCHES "^(.*/(Morvane\\.vst3|Morvane\\.lv2|share/morvane))/")
        list(APPEND own_folders "${CMAKE_MATCH_1}")
    endif()
endforeach()

list(REMOVE_DUPLICATES own_folders)
foreach(folder IN LISTS own_folders)
    if(IS_DIRECTORY "${folder}")
        file(GLOB_RECURSE left LIST_DIRECTORIES false "${folder}/*")
        if(left)
            message(STATUS "Keeping ${folder}: it holds files this install did not write")
        else()
            message(STATUS "Removing ${folder}")
            file(REMOVE_RECURSE "${folder}")
        endif()
    endif()
endforeach()

file(REMOVE "${INSTALLED}")
