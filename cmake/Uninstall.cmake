# Removes every file the last `cmake --install` of this build tree below one prefix wrote, then the
# bundle and data folders that are left empty. Shared folders (~/.vst3, bin, the icon theme) stay.
# Usage: cmake -DINSTALLED=<build>/installed/<list of the prefix>.txt -P Uninstall.cmake
# (the uninstall target passes the list of the configured prefix; installs below other prefixes
# have lists of their own beside it).

if(NOT EXISTS "${INSTALLED}")
    get_filename_component(lists "${INSTALLED}" DIRECTORY)
    file(GLOB others LIST_DIRECTORIES false "${lists}/*.txt")
    message(STATUS "Nothing to remove: no install below this prefix from this build tree (no ${INSTALLED})")
    foreach(other IN LISTS others)
        message(STATUS "An install below another prefix is listed in ${other}; remove it with "
                       "cmake -DINSTALLED=<that list> -P ${CMAKE_CURRENT_LIST_FILE}")
    endforeach()
    return()
endif()

# Read whole and split at line ends: file(STRINGS) would cut a path at every byte it does not take
# for text, such as those of a non-ASCII character.
file(READ "${INSTALLED}" content)
string(REGEX MATCHALL "[^\n]+" installed "${content}")
set(own_folders)
foreach(file IN LISTS installed)
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
        message(STATUS "Removing ${file}")
        file(REMOVE "${file}")
    endif()
    # The folders that are ours alone: the bundles, share/morvane and share/doc/morvane.
    if(file MATCHES "^(.*/(Morvane\\.vst3|Morvane\\.lv2|share/morvane|share/doc/morvane))/")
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
