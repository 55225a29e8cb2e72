# Each program's catalogs: po/<domain>/<lang>.po compiled by msgfmt, with its format checks, into
# <program's folder>/locale/<lang>/LC_MESSAGES/<domain>.mo, where the program finds them in the
# build tree and on Windows; installed under share/locale with the program's package. Without
# gettext's tools the programs are built all the same, in English only.
include(GNUInstallDirs)
find_program(MSGFMT_EXECUTABLE msgfmt)
if(NOT MSGFMT_EXECUTABLE)
    message(STATUS "msgfmt not found: the programs speak English only (sh scripts/install-deps.sh run)")
endif()

set(TARVEX_PO_DIR ${PROJECT_SOURCE_DIR}/po)
file(GLOB TARVEX_LANGUAGES RELATIVE ${TARVEX_PO_DIR}/tarvex-programmer
     ${TARVEX_PO_DIR}/tarvex-programmer/*.po)
string(REPLACE ".po" "" TARVEX_LANGUAGES "${TARVEX_LANGUAGES}")

# tarvex_add_catalogs(domain program component): the domain's .mo files beside program.
function(tarvex_add_catalogs domain program component)
    get_target_property(dir ${program} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT dir)
        get_target_property(dir ${program} BINARY_DIR)
    endif()
    set(outputs)
    file(GLOB pos ${TARVEX_PO_DIR}/${domain}/*.po)
    foreach(po ${pos})
        get_filename_component(lang ${po} NAME_WE)
        set(mo ${dir}/locale/${lang}/LC_MESSAGES/${domain}.mo)
        add_custom_command(OUTPUT ${mo}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/locale/${lang}/LC_MESSAGES
            COMMAND ${MSGFMT_EXECUTABLE} --check -o ${mo} ${po}
            DEPENDS ${po}
            COMMENT "Catalog ${domain} (${lang})"
            VERBATIM)
        list(APPEND outputs ${mo})
        if(NOT WIN32)
            install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES
                    COMPONENT ${component})
        endif()
    endforeach()
    add_custom_target(${domain}-catalogs ALL DEPENDS ${outputs})
    add_dependencies(${program} ${domain}-catalogs)
    set_property(GLOBAL APPEND PROPERTY TARVEX_CATALOGS ${outputs})
endfunction()

if(MSGFMT_EXECUTABLE)
    tarvex_add_catalogs(tarvex-programmer tarvex-programmer programmer)
    tarvex_add_catalogs(tarvex-cli tarvex-cli cli)
endif()
