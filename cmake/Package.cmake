# Packages of the installed tree: a .tar.gz to unpack anywhere and a .deb that installs
# system-wide below /usr. scripts/package builds them from a Release tree into dist/.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()
if(MORVANE_INSTALL_PER_USER)
    message(STATUS "No packages from a per-user layout: configure with -DMORVANE_INSTALL_PER_USER=OFF to make them")
    return()
endif()

set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR "${MORVANE_VENDOR}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${MORVANE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${MORVANE_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo tape-echo effect (VST3, LV2, standalone)")
# Lines as Debian wants them (under 80 characters); CPack indents each one.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Morvane is a stereo tape echo: a noise bed that rides the input, five drive"
    "curves, wow, a widener, a gliding delay line (free or tempo-synced, random"
    "drift, ping-pong, freeze) with feedback through a soft limiter and cut"
    "filters, three peak bands and a constant-power mix."
    "This package holds the VST3 and LV2 plug-ins, the standalone app and the"
    "command-line renderer morvane-render.")
set(CPACK_PACKAGE_FILE_NAME "morvane-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES OFF) # the install rules strip, keeping the debug information
# Both packages hold the tree below usr/, as the system-wide install lays it out. Staging through
# DESTDIR keeps the prefix /usr while installing, so the debug files land below debug/usr as well.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)

# Debian: the usual file name, dependencies from the binaries' linked libraries, and no scripts:
# the desktop's own triggers pick up the entry and the icons.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework opens the X11 libraries (windows) and JACK (the standalone app's audio) at run time,
# where dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MORVANE_HOMEPAGE}")
set(CPACK_DEB_COMPONENT_INSTALL OFF)
# Folders CPack makes itself get the modes of an installed tree, not the builder's umask (the install
# rules chmod the ones they make; see InstallSteps.cmake).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${MORVANE_DIRECTORY_MODE})

# What only the .deb carries, added to its tree once the install rules have run: Debian's changelog
# (its top entry must name the package's version, which the package test checks) and lintian's
# overrides for what the package cannot avoid.
set(MORVANE_DEBIAN_CHANGELOG "${CMAKE_CURRENT_LIST_DIR}/debian/changelog")
set(MORVANE_LINTIAN_OVERRIDES "${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides")
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/add_debian_files.cmake.in"
    "${CMAKE_BINARY_DIR}/add_debian_files.cmake" @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_BINARY_DIR}/add_debian_files.cmake")

include(CPack)
