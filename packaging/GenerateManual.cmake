# Writes a program's manual page from its --help and --version with help2man, and a
# copy compressed as Debian installs manual pages.
#
#   cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DINCLUDE=... -DOUTPUT=page.1
#         [-DOFFSCREEN=ON] [-DVERSION=x.y] -P GenerateManual.cmake
#
# VERSION, when given, is used instead of the program's --version.

if(OFFSCREEN)
    # The window program must not need a display to print its help.
    set(ENV{QT_QPA_PLATFORM} offscreen)
endif()
set(version_option "")
if(VERSION)
    set(version_option --version-string=${VERSION})
endif()
# In the C.UTF-8 locale the programs speak English, and help2man keeps the non-ASCII
# characters of a --help instead of turning them into question marks.
execute_process(
    COMMAND ${HELP2MAN} --no-info --locale=C.UTF-8 --section=1 --name=${NAME}
            --include=${INCLUDE} ${version_option} --output=${OUTPUT}.tmp ${PROGRAM}
    # A program that opened a window instead of answering would stop the build.
    TIMEOUT 60
    RESULT_VARIABLE result
    ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
    file(REMOVE ${OUTPUT}.tmp)
    message(FATAL_ERROR "help2man failed on ${PROGRAM}: ${result}\n${errors}")
endif()

# help2man makes the --help's "Exit status:" block a subsection of DESCRIPTION; manual
# pages give it a section of its own.
file(READ ${OUTPUT}.tmp page)
string(REGEX REPLACE "\n\\.SS \"Exit status:\"\n" "\n.SH \"EXIT STATUS\"\n" page "${page}")
file(WRITE ${OUTPUT} "${page}")
file(REMOVE ${OUTPUT}.tmp)

# Without a name or time stamp in the header, so that the package is reproducible.
execute_process(COMMAND gzip -9 -n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${OUTPUT}")
endif()
