# The Windows program: a GUI-subsystem .exe that needs no DLL beyond what Windows itself has,
# with its icon, manifest and version information as resources. Included by src/app, where the
# program is made; TARVEX_RESOURCES_OUT comes from the top CMakeLists.txt.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
    OUTPUT ${TARVEX_RESOURCES_OUT}/progicon.ico
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TARVEX_RESOURCES_OUT}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/icons/render-icons.py
            --ico ${TARVEX_RESOURCES_OUT}/progicon.ico
    DEPENDS ${PROJECT_SOURCE_DIR}/src/resources/progicon.xpm
            ${PROJECT_SOURCE_DIR}/packaging/icons/render-icons.py
    COMMENT "Rendering the Windows icon"
    VERBATIM)
configure_file(${PROJECT_SOURCE_DIR}/src/resources/tarvex-programmer.rc.in
               ${TARVEX_RESOURCES_OUT}/tarvex-programmer.rc @ONLY)

target_sources(tarvex-programmer PRIVATE
    ${TARVEX_RESOURCES_OUT}/tarvex-programmer.rc
    ${TARVEX_RESOURCES_OUT}/progicon.ico)
set_source_files_properties(${TARVEX_RESOURCES_OUT}/tarvex-programmer.rc PROPERTIES
    OBJECT_DEPENDS "${TARVEX_RESOURCES_OUT}/progicon.ico;${PROJECT_SOURCE_DIR}/src/resources/tarvex-programmer.manifest")
target_include_directories(tarvex-programmer PRIVATE ${TARVEX_RESOURCES_OUT}
                           ${PROJECT_SOURCE_DIR}/src/resources)
set_target_properties(tarvex-programmer PROPERTIES WIN32_EXECUTABLE ON)

# make bench's floor for the start-up under Wine: bench/MinimalFrame.cpp built as the program is
# (same flags, static, GUI subsystem, the toolkit's resources with the same kind of manifest).
add_executable(bench_minimal_frame EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/MinimalFrame.cpp
                                   ${PROJECT_SOURCE_DIR}/bench/minimal-frame.rc)
target_link_libraries(bench_minimal_frame PRIVATE tarvex_flags ${wxWidgets_LIBRARIES})
set_target_properties(bench_minimal_frame PROPERTIES WIN32_EXECUTABLE ON)
