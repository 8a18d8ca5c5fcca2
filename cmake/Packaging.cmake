# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of the program, made by CPack from the install rules:
#   cpack --config BUILD/CPackConfig.cmake -B OUTPUT
# (scripts/package.sh makes a Release build for it and runs this). The libraries the program
# links come into Depends through dpkg-shlibdeps; what it only opens at run time is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mydvorlin)
set(CPACK_PACKAGE_VENDOR "MyDvorlin developers")
set(CPACK_PACKAGE_CONTACT "MyDvorlin developers <maintainers@mydvorlin.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "home secretary: organizer, answering machine, fax and home control")
# Lines as the package's description shows them; an empty line stands between paragraphs.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "MyDvorlin keeps a household's affairs in one window: a diary with spoken"
    "reminders, tasks, contacts with photos and a notebook. It answers the telephone"
    "over SIP and records messages, sends and receives faxes, reads and sends mail,"
    "talks over ICQ and makes calls over the Internet. It switches relay outputs"
    "from a control pad, shows a web camera, plays music and Internet radio, and a"
    "companion answers typed questions aloud."
    ""
    "The user interface is in Russian.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://mydvorlin.example.org")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time, unseen by dpkg-shlibdeps: GStreamer's elements (files, WAV, Opus and Ogg,
# HTTP streams, the web camera) and a sound output for them; the speech engine's voices and the
# espeak-ng program that speaks on the telephone; the icon theme the toolbars fall back to; Qt's
# own Russian translations; the desktop's standard sounds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, \
gstreamer1.0-pulseaudio | gstreamer1.0-alsa, espeak-ng, espeak-ng-data, breeze-icon-theme, \
qt6-translations-l10n, sound-theme-freedesktop")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")

# The newest release as the AppStream description names it: its version, date and notes, for
# the package's changelog.
set(METAINFO ${PROJECT_SOURCE_DIR}/src/app/org.example.mydvorlin.metainfo.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${METAINFO})
file(READ ${METAINFO} metainfo)
string(FIND "${metainfo}" "<release " release_start)
string(SUBSTRING "${metainfo}" ${release_start} -1 release)
string(FIND "${release}" "</release>" release_end)
string(SUBSTRING "${release}" 0 ${release_end} release)
if(NOT release MATCHES "version=\"([^\"]+)\" date=\"([0-9-]+)\"")
    message(FATAL_ERROR "${METAINFO} names no release with a version and a date")
endif()
set(release_version ${CMAKE_MATCH_1})
set(release_date ${CMAKE_MATCH_2})
string(SUBSTRING ${release_date} 0 4 release_year)
execute_process(COMMAND date -u -R -d "${release_date} 12:00" OUTPUT_VARIABLE release_when
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "<p>[^<]*</p>" notes "${release}")
set(changes "")
foreach(note IN LISTS notes)
    string(REGEX REPLACE "</?p>" "" note "${note}")
    string(REGEX REPLACE "[ \t\r\n]+" " " note "${note}")
    string(STRIP "${note}" note)
    string(APPEND changes "  * ${note}\n")
endforeach()

# The changelog and copyright files every Debian package carries; the licence's text is in
# Debian's /usr/share/common-licenses.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY CONTENT
"${CPACK_PACKAGE_NAME} (${release_version}) unstable; urgency=medium

${changes}
 -- ${CPACK_PACKAGE_CONTACT}  ${release_when}
")
execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/changelog COMMAND_ERROR_IS_FATAL ANY)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: MyDvorlin
Source: https://mydvorlin.example.org

Files: *
Copyright: ${release_year} MyDvorlin developers
License: GPL-3.0+
 This program is free software: you can redistribute it and/or modify it under the terms of
 the GNU General Public License as published by the Free Software Foundation, either version
 3 of the License, or (at your option) any later version.
 .
 On Debian systems the full text of the GNU General Public License version 3 is in
 /usr/share/common-licenses/GPL-3.
")
include(GNUInstallDirs)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

include(CPack)
