# Steps that run while installing (from cmake_install.cmake, also under CPack), where DESTDIR and
# the prefix chosen at install time are known.

# Modes given to everything installed: the builder's umask (077 for some) must not make an install
# below /usr unreadable to everyone else, and a directory created with mkdir() keeps the umask
# whatever mode CMake asks for.
set(MORVANE_FILE_MODE OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(MORVANE_PROGRAM_MODE OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(MORVANE_DIRECTORY_MODE ${MORVANE_PROGRAM_MODE})

# Where the uninstall finds what an install below PREFIX wrote: one list per prefix, so that a
# system-wide install made as root (its list then belongs to root) leaves a later per-user install
# from the same build tree free to keep its own. The prefix names the file, with "%" and "/" written
# as %25 and %2F so that every prefix has a name of its own.
function(morvane_installed_list lists_dir prefix out_var)
    string(REPLACE "%" "%25" name "${prefix}")
    string(REPLACE "/" "%2F" name "${name}")
    set(${out_var} "${lists_dir}/${name}.txt" PARENT_SCOPE)
endfunction()

# CMake writes install_manifest.txt into the build tree after every install. Written first by an
# install as root, it would belong to root and make every later install by the builder fail at its
# very end; handed to the build tree's owner now, it stays theirs when root writes it. (Without root
# rights chown changes nothing, and is not needed.)
function(morvane_keep_manifest_with_build_tree build_dir)
    set(manifest "${build_dir}/install_manifest.txt")
    if(NOT EXISTS "${manifest}")
        file(TOUCH "${manifest}")
    endif()
    execute_process(COMMAND chown --reference=${build_dir} ${manifest} OUTPUT_QUIET ERROR_QUIET)
endfunction()

# Creates the folders the install writes to (paths relative to the prefix) with MORVANE_DIRECTORY_MODE
# before anything is copied. Folders that already exist on a live system keep their mode (~/.local
# may be private on purpose); below DESTDIR the whole tree is the package's, so every folder of it
# gets the mode, also those something else created first.
function(morvane_make_install_directories)
    set(destdir "$ENV{DESTDIR}")
    foreach(relative IN LISTS ARGN)
        set(path "${CMAKE_INSTALL_PREFIX}/${relative}")
        string(REGEX REPLACE "//+" "/" path "${path}")
        string(REGEX REPLACE "/$" "" path "${path}")
        # Every folder from the top down, below DESTDIR when there is one.
        string(REPLACE "/" ";" parts "${path}")
        set(folder "${destdir}")
        foreach(part IN LISTS parts)
            if(part STREQUAL "")
                continue()
            endif()
            set(folder "${folder}/${part}")
            if(NOT IS_DIRECTORY "${folder}")
                file(MAKE_DIRECTORY "${folder}")
                file(CHMOD "${folder}" DIRECTORY_PERMISSIONS ${MORVANE_DIRECTORY_MODE})
            elseif(NOT destdir STREQUAL "")
                file(CHMOD "${folder}" DIRECTORY_PERMISSIONS ${MORVANE_DIRECTORY_MODE})
            endif()
        endforeach()
    endforeach()
endfunction()

# Moves an installed binary's debug information into DEBUG_ROOT/<prefix>/<path>.debug, strips the
# binary and links it to that file, so that what is shipped is small and a crash report from it can
# still be read: set debug-file-directory to DEBUG_ROOT in gdb. (An installed copy that is up to date
# was stripped before: its time stamp then differs from the build's, so it is always freshly copied.)
# MODE is what the stripped file gets: objcopy writes a new file.
function(morvane_split_debug_info relative_path debug_root objcopy mode)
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
    file(CHMOD "${installed}" FILE_PERMISSIONS ${MORVANE_${mode}_MODE})
    # The debug files belong to whoever owns the build tree, as install_manifest.txt does: folders
    # made by an install as root would keep the builder's own installs from making theirs beside.
    execute_process(COMMAND chown -R --reference=${debug_root} ${debug_root} OUTPUT_QUIET ERROR_QUIET)
    message(STATUS "Stripped: ${installed} (debug information: ${debug})")
endfunction()

# A folder of its own for the files made while installing: a fresh one each time, since one left by
# an install as root could not be written by a later install as a user.
function(morvane_make_staging_folder build_dir out_var)
    string(RANDOM LENGTH 12 suffix)
    set(folder "${build_dir}/.install-staging-${suffix}")
    file(REMOVE_RECURSE "${folder}")
    file(MAKE_DIRECTORY "${folder}")
    set(${out_var} "${folder}" PARENT_SCOPE)
endfunction()

# Keeps a file(INSTALL) of a function in the install's list of files.
macro(morvane_pass_manifest_up)
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endmacro()

# Writes the desktop entry with the command that starts the app and installs it. A per-user entry
# names the program by its full path, which may hold spaces or other characters a desktop reads
# specially: the template quotes the Exec value, and the path is escaped as freedesktop.org's
# desktop entry rules ask (\" \` \$ \\ inside the quotes, each backslash doubled again as a
# string value, and % doubled so that no field code is read into it).
function(morvane_install_desktop_entry template build_dir exec destination)
    string(REPLACE "\\" "\\\\" quoted "${exec}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    string(REPLACE "`" "\\`" quoted "${quoted}")
    string(REPLACE "$" "\\$" quoted "${quoted}")
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    string(REPLACE "%" "%%" quoted "${quoted}")
    set(MORVANE_EXEC "${quoted}")

    morvane_make_staging_folder("${build_dir}" staging)
    configure_file("${template}" "${staging}/morvane.desktop" @ONLY)
    file(INSTALL "${staging}/morvane.desktop" DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}"
        PERMISSIONS ${MORVANE_FILE_MODE})
    file(REMOVE_RECURSE "${staging}")
    morvane_pass_manifest_up()
endfunction()

# Installs manual pages compressed as Debian wants them (gzip -9n: the most compact, with neither
# the file's name nor its time inside, so that the same page always gives the same bytes).
function(morvane_install_manual_pages build_dir gzip destination)
    morvane_make_staging_folder("${build_dir}" staging)
    set(compressed)
    foreach(page IN LISTS ARGN)
        get_filename_component(name "${page}" NAME)
        execute_process(COMMAND "${gzip}" -9n -c "${page}" OUTPUT_FILE "${staging}/${name}.gz" RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "could not compress ${page}")
        endif()
        list(APPEND compressed "${staging}/${name}.gz")
    endforeach()
    file(INSTALL ${compressed} DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}" PERMISSIONS ${MORVANE_FILE_MODE})
    file(REMOVE_RECURSE "${staging}")
    morvane_pass_manifest_up()
endfunction()

# Keeps the list of what an install onto this system wrote, for the uninstall. Staged installs
# (DESTDIR, CPack) are not on this system, so they leave the lists alone.
function(morvane_record_installed_files lists_dir)
    if(NOT "$ENV{DESTDIR}" STREQUAL "" OR CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
        return()
    endif()
    morvane_installed_list("${lists_dir}" "${CMAKE_INSTALL_PREFIX}" list_file)
    string(REPLACE ";" "\n" files "${CMAKE_INSTALL_MANIFEST_FILES}")
    file(WRITE "${list_file}" "${files}\n")
endfunction()
