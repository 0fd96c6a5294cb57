# gpc_library(<target> SOURCES ... DEPS ...): one static library per source folder.
function(gpc_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# gpc_test(<target> [WIDGETS] SOURCES ... DEPS ...): one GoogleTest executable, registered
# with CTest. WIDGETS runs the tests inside a QApplication on the offscreen platform.
function(gpc_test target)
    cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    if(ARG_WIDGETS)
        set(main gpc_qt_test_main)
    else()
        set(main GTest::gtest_main)
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock ${main})
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# gpc_embed_version_info(<target> <description>): embeds the project's version and
# product entries in the target's file, where GetFileVersionNumbers reads them back.
function(gpc_embed_version_info target description)
    set(GPC_VERSION_TARGET ${target})
    string(MAKE_C_IDENTIFIER ${target} GPC_VERSION_SYMBOL)
    set(GPC_VERSION_DESCRIPTION "${description}")
    string(TIMESTAMP GPC_BUILD_YEAR "%Y")
    configure_file(${PROJECT_SOURCE_DIR}/src/platform/versioninfo/version_block.cpp.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
endfunction()
