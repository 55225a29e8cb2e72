# What Windows users get (make package-windows), both from the stripped program:
#   tarvex-programmer-<version>-setup.exe        the NSIS installer (packaging/windows/installer.nsi)
#   tarvex-programmer-<version>-windows-x64.zip  the program, tarvex-station, tarvex-cli and the
#                                                guide, to run from anywhere
find_program(MAKENSIS_EXECUTABLE makensis)

set(TARVEX_PACKAGE_BASE tarvex-programmer-${PROJECT_VERSION})
set(TARVEX_SETUP_EXE ${CMAKE_CURRENT_BINARY_DIR}/${TARVEX_PACKAGE_BASE}-setup.exe)
set(TARVEX_WINDOWS_ZIP ${CMAKE_CURRENT_BINARY_DIR}/${TARVEX_PACKAGE_BASE}-windows-x64.zip)
# The zip unpacks into a folder of its own.
set(_stage_root ${CMAKE_CURRENT_BINARY_DIR}/package)
set(_stage ${_stage_root}/${TARVEX_PACKAGE_BASE}-windows-x64)

# The symbols are half the .exe and of no use to a user. GUIDE.txt: a double click opens it.
add_custom_command(
    OUTPUT ${_stage}/tarvex-programmer.exe ${_stage}/tarvex-station.exe ${_stage}/tarvex-cli.exe
           ${_stage}/GUIDE.txt
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_stage}
    COMMAND ${CMAKE_STRIP} -o ${_stage}/tarvex-programmer.exe $<TARGET_FILE:tarvex-programmer>
    COMMAND ${CMAKE_STRIP} -o ${_stage}/tarvex-station.exe $<TARGET_FILE:tarvex-station>
    COMMAND ${CMAKE_STRIP} -o ${_stage}/tarvex-cli.exe $<TARGET_FILE:tarvex-cli>
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/windows/GUIDE.txt ${_stage}/GUIDE.txt
    DEPENDS tarvex-programmer tarvex-station tarvex-cli
            ${PROJECT_SOURCE_DIR}/packaging/windows/GUIDE.txt
    COMMENT "Staging the stripped programs and the guide"
    VERBATIM)

# Both programs' catalogs in locale/<lang>/LC_MESSAGES beside the two .exe, where they look.
get_property(_catalogs GLOBAL PROPERTY TARVEX_CATALOGS)
set(_staged_catalogs)
foreach(_mo ${_catalogs})
    string(REGEX MATCH "[^/]+/LC_MESSAGES/[^/]+$" _relative ${_mo})
    add_custom_command(OUTPUT ${_stage}/locale/${_relative}
        COMMAND ${CMAKE_COMMAND} -E copy ${_mo} ${_stage}/locale/${_relative}
        DEPENDS ${_mo}
        VERBATIM)
    list(APPEND _staged_catalogs ${_stage}/locale/${_relative})
endforeach()
if(NOT _staged_catalogs)
    # The installer takes the folder whole: it must be there, even empty.
    file(MAKE_DIRECTORY ${_stage}/locale)
endif()

if(MAKENSIS_EXECUTABLE)
    set(_makensis ${MAKENSIS_EXECUTABLE})
else()
    set(_makensis sh -c "echo 'makensis is missing: install the Debian package nsis' >&2; exit 1" --)
endif()
add_custom_command(
    OUTPUT ${TARVEX_SETUP_EXE}
    COMMAND ${_makensis} -V2 -WX
            -DVERSION=${PROJECT_VERSION}
            -DPROGRAM=${_stage}/tarvex-programmer.exe
            -DSTATION=${_stage}/tarvex-station.exe
            -DCLI=${_stage}/tarvex-cli.exe
            -DGUIDE=${_stage}/GUIDE.txt
            -DLOCALE=${_stage}/locale
            -DICON=${TARVEX_RESOURCES_OUT}/progicon.ico
            -DOUTFILE=${TARVEX_SETUP_EXE}
            ${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi
    DEPENDS ${_stage}/tarvex-programmer.exe ${_stage}/tarvex-station.exe ${_stage}/tarvex-cli.exe
            ${_stage}/GUIDE.txt
            ${_staged_catalogs} ${TARVEX_RESOURCES_OUT}/progicon.ico
            ${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi
    COMMENT "Building ${TARVEX_PACKAGE_BASE}-setup.exe"
    VERBATIM)

add_custom_command(
    OUTPUT ${TARVEX_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${TARVEX_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${TARVEX_WINDOWS_ZIP} --format=zip
            ${TARVEX_PACKAGE_BASE}-windows-x64
    WORKING_DIRECTORY ${_stage_root}
    DEPENDS ${_stage}/tarvex-programmer.exe ${_stage}/tarvex-station.exe ${_stage}/tarvex-cli.exe
            ${_stage}/GUIDE.txt
            ${_staged_catalogs}
    COMMENT "Building ${TARVEX_PACKAGE_BASE}-windows-x64.zip"
    VERBATIM)

add_custom_target(package-windows DEPENDS ${TARVEX_SETUP_EXE} ${TARVEX_WINDOWS_ZIP})
