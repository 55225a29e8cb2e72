# Installs the program the way a Linux desktop finds it, and builds the Debian package (make package).
include(GNUInstallDirs)

# The release of PROJECT_VERSION: the package changelog and the AppStream release carry it.
set(TARVEX_RELEASE_DATE 2026-12-15)
set(TARVEX_MAINTAINER "Tarvex Controls <packages@tarvex.example>")
set(TARVEX_APP_ID example.tarvex.Programmer)
# The station window's own desktop entry and icon, in the window's package.
set(TARVEX_STATION_ID example.tarvex.Station)
set(TARVEX_PACKAGING_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(TARVEX_PACKAGING_OUT ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# The package's version names the release it is built for (1.0.0-1~deb12, 1.0.0-1~deb13), so
# that packages built on each can sit side by side, and the newer release's sorts higher.
execute_process(COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/scripts/debian-release.sh suffix
    OUTPUT_VARIABLE TARVEX_DEB_SUFFIX OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/scripts/debian-release.sh codename
    OUTPUT_VARIABLE TARVEX_DEB_DISTRIBUTION OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(TARVEX_DEB_REVISION 1~${TARVEX_DEB_SUFFIX})
set(TARVEX_DEB_VERSION ${PROJECT_VERSION}-${TARVEX_DEB_REVISION})

# A Debian changelog wants the date as "Tue, 15 Dec 2026 00:00:00 +0000".
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _ ${TARVEX_RELEASE_DATE})
math(EXPR _year ${CMAKE_MATCH_1})
math(EXPR _month ${CMAKE_MATCH_2})
math(EXPR _day ${CMAKE_MATCH_3})
set(_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
math(EXPR _m "${_month} - 1")
list(GET _offsets ${_m} _offset)
if(_month LESS 3)
    math(EXPR _year "${_year} - 1")
endif()
math(EXPR _weekday "(${_year} + ${_year} / 4 - ${_year} / 100 + ${_year} / 400 + ${_offset} + ${_day}) % 7")
set(_weekdays Sun Mon Tue Wed Thu Fri Sat)
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET _weekdays ${_weekday} _weekday)
list(GET _months ${_m} _monthname)
set(TARVEX_RELEASE_DATE_CHANGELOG "${_weekday}, ${_day} ${_monthname} ${CMAKE_MATCH_1} 00:00:00 +0000")

configure_file(${TARVEX_PACKAGING_DIR}/${TARVEX_APP_ID}.metainfo.xml.in
               ${TARVEX_PACKAGING_OUT}/${TARVEX_APP_ID}.metainfo.xml @ONLY)
# With a Debian revision the package is not native: its changelog is changelog.Debian.
configure_file(${TARVEX_PACKAGING_DIR}/changelog.in ${TARVEX_PACKAGING_OUT}/changelog.Debian @ONLY)

# Debian wants the man page and the changelog compressed; -n keeps the archives the same from build to build.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(_compressed)
foreach(_source ${TARVEX_PACKAGING_DIR}/tarvex-programmer.1 ${TARVEX_PACKAGING_DIR}/tarvex-cli.1
                ${TARVEX_PACKAGING_DIR}/tarvex-station.1
                ${TARVEX_PACKAGING_OUT}/changelog.Debian)
    get_filename_component(_name ${_source} NAME)
    add_custom_command(OUTPUT ${TARVEX_PACKAGING_OUT}/${_name}.gz
        COMMAND ${GZIP_EXECUTABLE} -9nc ${_source} > ${TARVEX_PACKAGING_OUT}/${_name}.gz
        DEPENDS ${_source}
        VERBATIM)
    list(APPEND _compressed ${TARVEX_PACKAGING_OUT}/${_name}.gz)
endforeach()
# The desktop entry and the AppStream data with the window's translations merged in (msgfmt
# --desktop and --xml, from po/tarvex-programmer); as written when gettext's tools are missing.
set(TARVEX_DESKTOP_FILE ${TARVEX_PACKAGING_DIR}/${TARVEX_APP_ID}.desktop)
set(TARVEX_STATION_DESKTOP_FILE ${TARVEX_PACKAGING_DIR}/${TARVEX_STATION_ID}.desktop)
set(TARVEX_METAINFO_FILE ${TARVEX_PACKAGING_OUT}/${TARVEX_APP_ID}.metainfo.xml)
if(MSGFMT_EXECUTABLE)
    set(_po_dir ${PROJECT_SOURCE_DIR}/po/tarvex-programmer)
    file(GLOB _pos ${_po_dir}/*.po)
    set(_merged ${TARVEX_PACKAGING_OUT}/merged)
    add_custom_command(OUTPUT ${_merged}/${TARVEX_APP_ID}.desktop ${_merged}/${TARVEX_APP_ID}.metainfo.xml
                              ${_merged}/${TARVEX_STATION_ID}.desktop
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_merged}
        COMMAND ${MSGFMT_EXECUTABLE} --desktop -d ${_po_dir} --template ${TARVEX_DESKTOP_FILE}
                -o ${_merged}/${TARVEX_APP_ID}.desktop
        COMMAND ${MSGFMT_EXECUTABLE} --desktop -d ${_po_dir} --template ${TARVEX_STATION_DESKTOP_FILE}
                -o ${_merged}/${TARVEX_STATION_ID}.desktop
        COMMAND ${MSGFMT_EXECUTABLE} --xml -d ${_po_dir} --template ${TARVEX_METAINFO_FILE}
                -o ${_merged}/${TARVEX_APP_ID}.metainfo.xml
        DEPENDS ${TARVEX_DESKTOP_FILE} ${TARVEX_STATION_DESKTOP_FILE} ${TARVEX_METAINFO_FILE} ${_pos}
                ${_po_dir}/LINGUAS
        COMMENT "Merging the translations into the desktop entry and the AppStream data"
        VERBATIM)
    set(TARVEX_DESKTOP_FILE ${_merged}/${TARVEX_APP_ID}.desktop)
    set(TARVEX_STATION_DESKTOP_FILE ${_merged}/${TARVEX_STATION_ID}.desktop)
    set(TARVEX_METAINFO_FILE ${_merged}/${TARVEX_APP_ID}.metainfo.xml)
    list(APPEND _compressed ${TARVEX_DESKTOP_FILE} ${TARVEX_STATION_DESKTOP_FILE}
         ${TARVEX_METAINFO_FILE})
endif()
add_custom_target(tarvex_packaging_files ALL DEPENDS ${_compressed})

# Two packages: the window, and tarvex-cli alone for a station with no display (no GTK).
install(TARGETS tarvex-programmer tarvex-station RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT programmer)
install(FILES ${TARVEX_DESKTOP_FILE} ${TARVEX_STATION_DESKTOP_FILE}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT programmer)
install(DIRECTORY ${TARVEX_PACKAGING_DIR}/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons COMPONENT programmer
        FILES_MATCHING PATTERN "*.png")
install(FILES ${TARVEX_METAINFO_FILE}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo COMPONENT programmer)
install(FILES ${TARVEX_PACKAGING_OUT}/tarvex-programmer.1.gz ${TARVEX_PACKAGING_OUT}/tarvex-station.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programmer)
install(FILES ${TARVEX_PACKAGING_DIR}/copyright ${TARVEX_PACKAGING_OUT}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvex-programmer COMPONENT programmer)

install(TARGETS tarvex-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(FILES ${TARVEX_PACKAGING_OUT}/tarvex-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
install(FILES ${TARVEX_PACKAGING_DIR}/tarvex-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
        RENAME tarvex-cli COMPONENT cli)
install(FILES ${TARVEX_PACKAGING_DIR}/copyright ${TARVEX_PACKAGING_OUT}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvex-cli COMPONENT cli)
# A station's records sent to the line's database as they are written: a user unit to copy.
install(FILES ${TARVEX_PACKAGING_DIR}/tarvex-cli-push.service
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvex-cli/examples COMPONENT cli)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvex-programmer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARVEX_DEB_REVISION})
set(CPACK_PACKAGE_VENDOR "Tarvex Controls")
set(CPACK_PACKAGE_CONTACT ${TARVEX_MAINTAINER})
# Each package's description starts with its own summary line; a CPACK_PACKAGE_DESCRIPTION_SUMMARY
# would be put before both.
set(TARVEX_PROGRAMMER_SUMMARY "program a Tarvex 5871 accelerometer over a serial port")
set(CPACK_PACKAGE_DESCRIPTION "The Tarvex Accelerometer Programmer is a desktop tool with which a technician
sets the sensitivity range (4g or 12g) and the trigger threshold of a 5871
accelerometer attached to a serial port, or sends it the zero command.
Tarvex Station, the operator's window, programs the sensors of a fixture
as their labels are scanned, with one large pass or fail per socket.
The user must be in the dialout group to open the port.")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programmer cli)
set(CPACK_DEBIAN_PROGRAMMER_PACKAGE_NAME tarvex-programmer)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME tarvex-cli)
# records push reaches a PostgreSQL database through this driver; other databases bring theirs.
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS odbc-postgresql)
# The README's first use lists the ports with tarvex-cli: installing the window brings it.
set(CPACK_DEBIAN_PROGRAMMER_PACKAGE_RECOMMENDS tarvex-cli)
set(CPACK_DEBIAN_PROGRAMMER_DESCRIPTION "${TARVEX_PROGRAMMER_SUMMARY}
${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_CLI_DESCRIPTION "program a Tarvex 5871 accelerometer from a command line
tarvex-cli lists the serial ports, programs the sensitivity range and the
trigger threshold of a 5871 accelerometer, or sends it the zero command,
as the window program does, from a script or over SSH. It needs no
display and no GUI library. The user must be in the dialout group to open
the port.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TARVEX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.tarvex.example)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The build keeps its debug information; the package does not.
set(CPACK_STRIP_FILES ON)
include(CPack)
