# Settings every Morvik target shares: language level, warnings, strict string literals
# and, when asked for, the sanitizers.
function(morvik_configure_target target)
    target_compile_features(${target} PRIVATE cxx_std_17)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_USE_QSTRINGBUILDER)
    if(MORVIK_SANITIZE OR MORVIK_FUZZ)
        # For code that cannot work under AddressSanitizer (address-space limits, its
        # own malloc) and skips itself there.
        target_compile_definitions(${target} PRIVATE MORVIK_ASAN=1)
    endif()
    if(EMSCRIPTEN)
        # WebAssembly's own exceptions (the library reports bad options by throwing)
        # and its 128-bit vectors, which the kernels' portable path is written for.
        target_compile_options(${target} PRIVATE -fwasm-exceptions -msimd128)
        target_link_options(${target} PRIVATE -fwasm-exceptions)
    endif()
    if(MORVIK_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
    if(MORVIK_FUZZ)
        # Libraries that fuzzers link are instrumented too: coverage guides the fuzzer
        # into them and the sanitizers check their reads and writes.
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()

# morvik_add_test(name SOURCES ... [LIBS ...] [GUI] [LABEL label])
# GUI tests run on Qt's offscreen platform, so no display is needed.
function(morvik_add_test name)
    cmake_parse_arguments(ARG "GUI" "LABEL" "SOURCES;LIBS" ${ARGN})
    qt_add_executable(${name} ${ARG_SOURCES})
    morvik_configure_target(${name})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set(env "")
    if(ARG_GUI)
        list(APPEND env QT_QPA_PLATFORM=offscreen)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" ENVIRONMENT "${env}")
endfunction()
