# What `cmake --install` puts on a system, and the Debian package made of it with CPack
# (scripts/package.sh): the command, its menu entry, icons, manual page and AppStream data.
include(GNUInstallDirs)

set(BRELLOMAT_ID com.korvalt.Brellomat) # JUCE's bundle id for the app, and the desktop's
set(packagingDir ${PROJECT_SOURCE_DIR}/packaging)
set(packagingOut ${PROJECT_BINARY_DIR}/packaging)

# Where the project is published, if it is: the package's homepage field, and the base of the
# screenshot's address in the AppStream data, which must be a web address.
set(BRELLOMAT_HOMEPAGE "" CACHE STRING "https address where the project and docs/main-window.png are published")

# The changelog holds each release's date and who made it; its latest entry must be this
# version, so that a new version cannot be packaged without its entry.
file(STRINGS ${packagingDir}/changelog changelogLines)
list(GET changelogLines 0 latestEntry)
if(NOT latestEntry MATCHES "^brellomat \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog: the latest entry is not version ${PROJECT_VERSION}: ${latestEntry}")
endif()
list(FILTER changelogLines INCLUDE REGEX "^ -- ")
list(GET changelogLines 0 latestTrailer)
if(NOT latestTrailer MATCHES "^ -- (.+ <.+>)  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "packaging/changelog: cannot read the latest entry's maintainer and date: ${latestTrailer}")
endif()
set(BRELLOMAT_MAINTAINER "${CMAKE_MATCH_1}")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_3} month)
math(EXPR month "${month} + 1")
set(day ${CMAKE_MATCH_2})
foreach(part month day)
    if(${part} LESS 10)
        set(${part} "0${${part}}")
    endif()
endforeach()
set(BRELLOMAT_RELEASE_DATE "${CMAKE_MATCH_4}-${month}-${day}")

if(BRELLOMAT_HOMEPAGE STREQUAL "")
    message(STATUS "No BRELLOMAT_HOMEPAGE: the package has no homepage and its AppStream data no screenshot")
    set(BRELLOMAT_METAINFO_WEB "")
else()
    string(CONCAT BRELLOMAT_METAINFO_WEB
        "  <url type=\"homepage\">${BRELLOMAT_HOMEPAGE}</url>\n"
        "  <screenshots>\n"
        "    <screenshot type=\"default\">\n"
        "      <caption>The main window, ready to update the pedal</caption>\n"
        "      <image>${BRELLOMAT_HOMEPAGE}/main-window.png</image>\n"
        "    </screenshot>\n"
        "  </screenshots>\n")
endif()
configure_file(${packagingDir}/${BRELLOMAT_ID}.metainfo.xml.in ${packagingOut}/${BRELLOMAT_ID}.metainfo.xml @ONLY)

# The manual page is help2man's reading of what --help prints, so the two cannot differ. It
# documents the installed command, brellomat: help2man names the page after the program it
# runs, and the usage lines name the command in lower case as well.
# Sanitizer builds are not installed and would run the sanitized program at build time.
find_program(HELP2MAN help2man)
find_program(GZIP gzip REQUIRED)
set(manPage ${packagingOut}/brellomat.1)
if(HELP2MAN AND BRELLOMAT_SANITIZER STREQUAL "")
    add_custom_command(OUTPUT ${manPage}
        COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:Brellomat> ${packagingOut}/brellomat
        COMMAND ${HELP2MAN} --no-info --section=1 --version-string=${PROJECT_VERSION}
                "--name=update the firmware of the Plinx guitar pedal over USB-MIDI"
                --output=${manPage}.generated ${packagingOut}/brellomat
        COMMAND ${CMAKE_COMMAND} -DINPUT=${manPage}.generated -DOUTPUT=${manPage}
                -P ${PROJECT_SOURCE_DIR}/cmake/ManPageCommand.cmake
        DEPENDS Brellomat ${PROJECT_SOURCE_DIR}/cmake/ManPageCommand.cmake
        COMMENT "Writing the manual page brellomat.1 from --help"
        VERBATIM)
    add_custom_command(OUTPUT ${manPage}.gz
        COMMAND ${GZIP} -9 -n -f -k ${manPage}
        DEPENDS ${manPage}
        VERBATIM)
    add_custom_target(brellomat_manpage ALL DEPENDS ${manPage}.gz)
    install(FILES ${manPage}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "No manual page (help2man missing, or a sanitizer build): installing or packaging stops with an error")
    install(CODE "message(FATAL_ERROR \"No manual page: help2man was not found when the build was configured (apt-get install help2man), or this is a sanitizer build\")")
endif()

# Debian wants the changelog compressed at the highest level and without a time stamp.
add_custom_command(OUTPUT ${packagingOut}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${packagingDir}/changelog ${packagingOut}/changelog
    COMMAND ${GZIP} -9 -n -f ${packagingOut}/changelog
    DEPENDS ${packagingDir}/changelog
    VERBATIM)
add_custom_target(brellomat_changelog ALL DEPENDS ${packagingOut}/changelog.gz)

# The command in lower case; the build keeps its artefact's name. Installed as a program, so
# `cmake --install --strip` (CPack) strips it by hand.
install(PROGRAMS $<TARGET_FILE:Brellomat> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME brellomat)
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/brellomat\"
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()")

install(FILES ${packagingDir}/${BRELLOMAT_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packagingOut}/${BRELLOMAT_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# 128 and 512 are the app's own icons (ui/icons); scripts/make_icons.sh draws all four.
foreach(size_file IN ITEMS
        "48:${packagingDir}/icons/brellomat-48.png"
        "128:${BRELLOMAT_ICON_DIR}/qv_icon_round_small.png"
        "256:${packagingDir}/icons/brellomat-256.png"
        "512:${BRELLOMAT_ICON_DIR}/qv_icon_round_large.png")
    string(REPLACE ":" ";" size_file "${size_file}")
    list(GET size_file 0 size)
    list(GET size_file 1 file)
    install(FILES ${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${BRELLOMAT_ID}.png)
endforeach()

# Debian's place for them is named after the package, not the project (CMAKE_INSTALL_DOCDIR).
install(FILES ${packagingDir}/copyright ${packagingOut}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/brellomat)

# The Debian package. Its dependencies are those dpkg-shlibdeps finds for the program.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brellomat)
set(CPACK_PACKAGE_VENDOR Korvalt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for the Plinx guitar pedal over USB-MIDI")
set(CPACK_PACKAGE_DESCRIPTION
    "Brellomat sends a firmware image, built in or read from a file, to the Plinx
guitar pedal as a paced stream of MIDI System Exclusive messages, with a
progress bar and a status line in its window. The same update runs from the
command line without a window, for a factory line or a remote shell.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRELLOMAT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(NOT BRELLOMAT_HOMEPAGE STREQUAL "")
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BRELLOMAT_HOMEPAGE})
endif()
include(CPack)
