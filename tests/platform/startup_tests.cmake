# The start-up tests run a stand-in program twice over: linked with the shipped style,
# and bare, registering one test-only style resource set (.rcc) per case.
foreach(variant bare luna)
    qt_add_executable(startup_probe_${variant} startup_probe.cpp)
    morvik_configure_target(startup_probe_${variant})
    target_link_libraries(startup_probe_${variant} PRIVATE morvik_startup morvik_test_support)
endforeach()
target_link_libraries(startup_probe_luna PRIVATE morvik_style_luna)

set(sets ${CMAKE_CURRENT_BINARY_DIR}/stylesets)
set(luna_meta ${PROJECT_SOURCE_DIR}/resources/style/luna.meta)
set(luna_qss ${PROJECT_SOURCE_DIR}/resources/style/luna.qss)
set(bad_signature "VCL_STYLE 1.0 is not this format\n")
set(broken_stream "VCL_STYLE 2.0 is not followed by a zlib stream\n")
file(WRITE ${sets}/badsignature/BADSIG ${bad_signature})
file(WRITE ${sets}/brokenstream/BROKEN ${broken_stream})
file(WRITE ${sets}/twobad/BADSIG ${bad_signature})
file(WRITE ${sets}/twobad/BROKEN ${broken_stream})
morvik_pack_style(OUTPUT ${sets}/renamed/WARM META ${luna_meta} QSS ${luna_qss})
morvik_pack_style(OUTPUT ${sets}/case/LUNA META ${luna_meta} QSS ${luna_qss} NAME lUNA)
morvik_pack_style(OUTPUT ${sets}/othername/LUNA META ${luna_meta} QSS ${luna_qss} NAME Olive)
morvik_pack_style(OUTPUT ${sets}/twobad/LUNA META ${luna_meta} QSS ${luna_qss})

# The resources of each set, under the prefix the style manager reads.
set(files_badsignature BADSIG)
set(files_brokenstream BROKEN)
set(files_twobad BADSIG BROKEN LUNA)
set(files_renamed WARM)
set(files_case LUNA)
set(files_othername LUNA)
set(set_targets "")
foreach(set badsignature brokenstream twobad renamed case othername)
    list(TRANSFORM files_${set} PREPEND "<file>" OUTPUT_VARIABLE entries)
    list(TRANSFORM entries APPEND "</file>")
    list(JOIN entries "" entries)
    file(WRITE ${sets}/${set}/${set}.qrc "<RCC><qresource prefix=\"/VCLSTYLE\">${entries}</qresource></RCC>\n")
    qt_add_binary_resources(startup_styleset_${set} ${sets}/${set}/${set}.qrc DESTINATION ${sets}/${set}.rcc)
    list(APPEND set_targets startup_styleset_${set})
endforeach()

morvik_add_test(tst_startup SOURCES tst_startup.cpp LABEL platform)
target_compile_definitions(tst_startup PRIVATE
    MORVIK_PROBE_BARE="$<TARGET_FILE:startup_probe_bare>"
    MORVIK_PROBE_WITH_LUNA="$<TARGET_FILE:startup_probe_luna>"
    MORVIK_TEST_RESOURCE_DIR="${sets}")
add_dependencies(tst_startup startup_probe_bare startup_probe_luna ${set_targets})

# The style manager's own test reads one of the sets.
target_compile_definitions(tst_stylemanager PRIVATE MORVIK_TEST_RESOURCE_DIR="${sets}")
add_dependencies(tst_stylemanager startup_styleset_badsignature)
