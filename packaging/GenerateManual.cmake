# Writes a program's manual page from its --help and --version with help2man, and a
# copy compressed as Debian installs manual pages.
#
#   cmake -DHELP2MAN=... -DPROGRAM=... [-DNAME=...] -DINCLUDE=... -DOUTPUT=page.1
#         [-DOFFSCREEN=ON] [-DVERSION=x.y] [-DLOCALE=ll_CC.UTF-8 -DLOCALEDIR=...
#         -DUSAGE=... -DEXIT_HEADING=... -DOPTIONS_HEADING=...
#         -DHEADINGS=English=Translated|...]
#         -P GenerateManual.cmake
#
# VERSION, when given, is used instead of the program's --version. A translated page
# runs the program in LOCALE, with morvik-convert's catalogs from LOCALEDIR, and takes
# its name from the include file. help2man knows the usage line and its own headings
# only in the languages it is translated to: USAGE is the --help's word for "Usage:",
# EXIT_HEADING its "Exit status:", and HEADINGS names the sections help2man leaves
# in English.

if(OFFSCREEN)
    # The window program must not need a display to print its help.
    set(ENV{QT_QPA_PLATFORM} offscreen)
endif()
set(version_option "")
if(VERSION)
    set(version_option --version-string=${VERSION})
endif()
set(name_option "")
if(NAME)
    set(name_option --name=${NAME})
endif()
if(LOCALEDIR)
    set(ENV{MORVIK_LOCALEDIR} ${LOCALEDIR})
endif()
# In the C.UTF-8 locale the programs speak English, and help2man keeps the non-ASCII
# characters of a --help instead of turning them into question marks.
if(NOT LOCALE)
    set(LOCALE C.UTF-8)
endif()
if(NOT EXIT_HEADING)
    set(EXIT_HEADING "Exit status:")
endif()
execute_process(
    COMMAND ${HELP2MAN} --no-info --locale=${LOCALE} --section=1 ${name_option}
            --include=${INCLUDE} ${version_option} --output=${OUTPUT}.tmp ${PROGRAM}
    # A program that opened a window instead of answering would stop the build.
    TIMEOUT 60
    RESULT_VARIABLE result
    ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
    file(REMOVE ${OUTPUT}.tmp)
    message(FATAL_ERROR "help2man failed on ${PROGRAM}: ${result}\n${errors}")
endif()

file(READ ${OUTPUT}.tmp page)
# A usage line that help2man did not take for one opens the description instead.
if(USAGE)
    string(REGEX REPLACE "\n\\.SH ([^\n]+)\n${USAGE} *([^ \n]+) *([^\n]*)\n"
           "\n.SH SYNOPSIS\n.B \\2\n\\3\n.SH \\1\n" page "${page}")
endif()
# A heading of the --help that ends in a full-width colon, as Chinese writes it, is a
# subsection as much as one that ends in ':'.
string(REGEX REPLACE "\n\\.PP\n([^.\n][^\n]*：)\n\\.TP\n" "\n.SS \"\\1\"\n.TP\n" page "${page}")
# help2man makes a section of the options only under its own word for "Options:";
# under another (OPTIONS_HEADING), the options follow the description as a subsection,
# and the text the include file adds to the description comes after them. They become
# the OPTIONS section after that text, as in the English page.
if(OPTIONS_HEADING)
    string(FIND "${page}" "\n.SS \"${OPTIONS_HEADING}\"\n" start)
    if(start GREATER -1)
        string(SUBSTRING "${page}" 0 ${start} before)
        string(SUBSTRING "${page}" ${start} -1 rest)
        string(FIND "${rest}" "\n.SH " end)
        string(SUBSTRING "${rest}" 0 ${end} block)
        string(SUBSTRING "${rest}" ${end} -1 after)
        string(FIND "${block}" "\n.PP\n" added)
        if(added GREATER -1)
            string(SUBSTRING "${block}" 0 ${added} options)
            string(SUBSTRING "${block}" ${added} -1 description)
        else()
            set(options "${block}")
            set(description "")
        endif()
        string(REPLACE "\n.SS \"${OPTIONS_HEADING}\"\n" "\n.SH OPTIONS\n" options "${options}")
        set(page "${before}${description}${options}${after}")
    endif()
endif()
# An option on a line of its own, its description on the next lines, comes out of
# help2man as a tag and a paragraph of its own: the description belongs to the tag.
string(REGEX REPLACE "\n\\.[HT]P\n([^\n]+)\n\\.IP\n" "\n.TP\n\\1\n" page "${page}")
# help2man makes the --help's "Exit status:" block a subsection of DESCRIPTION; manual
# pages give it a section of its own.
string(REPLACE "\n.SS \"${EXIT_HEADING}\"\n" "\n.SH \"EXIT STATUS\"\n" page "${page}")
# groff breaks Chinese and Japanese lines only with the rules of its zh and ja macros,
# and cannot justify lines that have few spaces: those pages are set ragged right.
if(NOT LOCALE MATCHES "^C")
    string(SUBSTRING "${LOCALE}" 0 2 language)
    string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.mso ${language}.tmac\n.ad l\n" page "${page}")
endif()
# groff joins the lines of a paragraph with a space, which Chinese and Japanese never put
# between their own characters: a text line that ends in one of them and is followed by
# one goes on with \c. The lead bytes of U+3000..U+9FFF and U+FF00..U+FFEF in UTF-8.
# Nor after their punctuation, where a line may also break even before a Latin word
# ("EUC-JP、GBK"), which groff's ja and zh macros do not allow by themselves: \: marks
# the place.
if(LOCALE MATCHES "^(ja|zh)")
    string(ASCII 227 228 229 230 231 232 233 239 lead)
    set(joined "")
    while(NOT joined STREQUAL page)
        set(joined "${page}")
        string(REGEX REPLACE "(\n[^.\n][^\n]*[${lead}][^\n][^\n])\n([${lead}])" "\\1\\\\c\n\\2" page "${page}")
        string(REGEX REPLACE "(\n[^.\n][^\n]*(。|，|、|；|：|）))\n([^.\n])" "\\1\\\\c\n\\3" page "${page}")
    endwhile()
    foreach(mark IN ITEMS "、" "，" "；" "。" "：" "）")
        string(REPLACE "${mark}" "${mark}\\:" page "${page}")
    endforeach()
    # Nor are option names broken across lines.
    string(REPLACE "\n.ad l\n" "\n.ad l\n.nh\n" page "${page}")
    # The date as these languages write it (help2man gives "2026 十二月" in Chinese).
    string(TIMESTAMP year "%Y")
    string(TIMESTAMP month "%m")
    math(EXPR month "${month}")
    string(REGEX REPLACE "(\n\\.TH [^ ]+ \"[^\"]*\" )\"[^\"]*\"" "\\1\"${year}年${month}月\"" page "${page}")
endif()
string(REPLACE "|" ";" HEADINGS "${HEADINGS}")
foreach(pair IN LISTS HEADINGS)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 english)
    list(GET pair 1 translated)
    string(REPLACE "\n.SH ${english}\n" "\n.SH \"${translated}\"\n" page "${page}")
    string(REPLACE "\n.SH \"${english}\"\n" "\n.SH \"${translated}\"\n" page "${page}")
    # The manual's title at the end of the .TH line.
    string(REPLACE "\"${english}\"\n" "\"${translated}\"\n" page "${page}")
endforeach()
file(WRITE ${OUTPUT} "${page}")
file(REMOVE ${OUTPUT}.tmp)

# Without a name or time stamp in the header, so that the package is reproducible.
execute_process(COMMAND gzip -9 -n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${OUTPUT}")
endif()
