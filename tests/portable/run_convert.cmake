# Runs morvik-convert once in the working directory and compares its exit status and
# standard output, byte for byte, with the expected ones; a failed run must name the
# file that failed.
#   COMMAND    the program, after the emulator that runs it, if any, separated by |
#   ARGUMENTS  its arguments, separated by |
#   INPUT      the file for standard input, or - for none
#   STATUS     the expected exit status
#   EXPECTED   the expected standard output
#   OUTPUT     where the output is kept, for a look after a failure
string(REPLACE "|" ";" command "${COMMAND}")
string(REPLACE "|" ";" arguments "${ARGUMENTS}")
set(input_option)
if(NOT INPUT STREQUAL "-")
    set(input_option INPUT_FILE ${INPUT})
endif()
get_filename_component(output_directory "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_directory}")
execute_process(COMMAND ${command} ${arguments}
    ${input_option}
    OUTPUT_FILE "${OUTPUT}"
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
message("exit status ${status}; standard error:\n${errors}")

if(NOT status STREQUAL STATUS)
    message(FATAL_ERROR "exit status ${status}, expected ${STATUS}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUTPUT}" "${EXPECTED}" RESULT_VARIABLE different)
if(different)
    message(FATAL_ERROR "the output ${OUTPUT} differs from ${EXPECTED}")
endif()
if(STATUS EQUAL 1 AND NOT errors MATCHES "cannot open 'missing.txt': [^\n]+")
    message(FATAL_ERROR "the message does not say why missing.txt could not be opened")
endif()
if(STATUS EQUAL 2 AND NOT errors MATCHES "give the direction")
    message(FATAL_ERROR "the usage error is not reported")
endif()
