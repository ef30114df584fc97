# Runs morvik-convert once, in a fresh copy of the fixture files, and compares its
# exit status, its standard output and every file it was to write, byte for byte,
# with the expected ones.
#   COMMAND    the program, after the emulator that runs it, if any, separated by |
#   ARGUMENTS  its arguments, separated by |
#   INPUT      the file for standard input, or - for none
#   STATUS     the expected exit status
#   ERRORS     a regular expression that standard error must match, or empty
#   FIXTURES   the fixture files
#   WORKDIR    the copy of the fixtures that the program runs in
#   EXPECTED   holds "stdout" and, under their own names, the files the run writes
cmake_minimum_required(VERSION 3.21)
string(REPLACE "|" ";" command "${COMMAND}")
string(REPLACE "|" ";" arguments "${ARGUMENTS}")
file(REMOVE_RECURSE "${WORKDIR}")
file(COPY "${FIXTURES}/" DESTINATION "${WORKDIR}")
set(input_option)
if(NOT INPUT STREQUAL "-")
    set(input_option INPUT_FILE "${WORKDIR}/${INPUT}")
endif()
execute_process(COMMAND ${command} ${arguments}
    WORKING_DIRECTORY "${WORKDIR}"
    ${input_option}
    OUTPUT_FILE "${WORKDIR}.stdout"
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
message("exit status ${status}; standard error:\n${errors}")

if(NOT status STREQUAL STATUS)
    message(SEND_ERROR "exit status ${status}, expected ${STATUS}")
endif()
if(ERRORS AND NOT errors MATCHES "${ERRORS}")
    message(SEND_ERROR "standard error does not match '${ERRORS}'")
endif()
file(GLOB_RECURSE written LIST_DIRECTORIES false RELATIVE "${EXPECTED}" "${EXPECTED}/*")
if(NOT "stdout" IN_LIST written)
    message(FATAL_ERROR "${EXPECTED}/stdout is missing")
endif()
foreach(name IN LISTS written)
    set(actual "${WORKDIR}/${name}")
    if(name STREQUAL "stdout")
        set(actual "${WORKDIR}.stdout")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${actual}" "${EXPECTED}/${name}"
        RESULT_VARIABLE different)
    if(different)
        message(SEND_ERROR "${actual} differs from ${EXPECTED}/${name}")
    endif()
endforeach()

# A rewrite goes through a temporary file beside the target, which must not stay.
file(GLOB_RECURSE leftovers LIST_DIRECTORIES false "${WORKDIR}/*.morvik-*")
if(leftovers)
    message(SEND_ERROR "temporary files left behind: ${leftovers}")
endif()
