# morvik-convert writing into a pipe whose reader stops early must end quietly with
# exit status 3, whatever the system calls that error.
#   COMMAND  the program, after the emulator that runs it, if any, separated by |
#   WORKDIR  a folder for the input, which is far larger than a pipe's buffer
cmake_minimum_required(VERSION 3.21)
string(REPLACE "|" ";" command "${COMMAND}")
file(MAKE_DIRECTORY "${WORKDIR}")
string(REPEAT "Half-width text. " 65536 text)
file(WRITE "${WORKDIR}/large.txt" "${text}")
execute_process(COMMAND ${command} --to-full large.txt
    COMMAND head -c 1
    WORKING_DIRECTORY "${WORKDIR}"
    OUTPUT_QUIET
    ERROR_VARIABLE errors
    RESULTS_VARIABLE statuses)
list(GET statuses 0 status)
if(NOT status STREQUAL "3" OR NOT errors STREQUAL "")
    message(FATAL_ERROR "exit status ${status}, expected 3; standard error:\n${errors}")
endif()
