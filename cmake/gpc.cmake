# gpc_library(<target> SOURCES ... [PUBLIC ...] [PRIVATE ...]): the one static library of
# the current source folder, which offers that folder's headers. PUBLIC lists what its
# headers include (a user of the library sees those too), PRIVATE what only its sources
# use. A library sees the headers of exactly what it lists and of their PUBLIC parts: an
# include of anything else does not build, so each library names what it uses.
function(gpc_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    gpc_offer_headers(${target} PUBLIC "")
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# gpc_offer_headers(<target> PUBLIC|INTERFACE <folder or file>): the layering the build
# enforces. A target sees the headers of its own folder and, through what it links, those
# of the folders below it, each under its usual path ("platform/dataset/value.h"); an
# include of a higher layer fails to build. Each target has an include root of its own in
# the build tree that holds a link to its folder (or to one header).
function(gpc_offer_headers target scope path)
    set(base ${PROJECT_SOURCE_DIR}/src)
    if(NOT path)
        file(RELATIVE_PATH path ${base} ${CMAKE_CURRENT_SOURCE_DIR})
        if(path MATCHES "^\\.\\.")
            set(base ${PROJECT_SOURCE_DIR})
            file(RELATIVE_PATH path ${base} ${CMAKE_CURRENT_SOURCE_DIR})
        endif()
    endif()
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${path})
        file(CREATE_LINK ${base}/${path} ${root}/${path} SYMBOLIC)
    endif()
    target_include_directories(${target} ${scope} ${root})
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
