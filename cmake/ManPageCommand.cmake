# cmake -DINPUT=<help2man's page> -DOUTPUT=<brellomat.1> -P ManPageCommand.cmake
# Two touches to help2man's reading of --help:
# - --help names the program as it is built, Brellomat; the page is that of the installed
#   command, brellomat, so where a usage line begins with the name it says that;
# - help2man takes only the first usage line for the synopsis and puts the lines that go on
#   from it at the top of the description, in paragraphs (.IP) of one or more lines; every one
#   of those lines goes back to the synopsis, a line of its own.
file(READ "${INPUT}" page)
string(REGEX REPLACE "(\n|\n\\.B |\\\\fB)Brellomat([ \n])" "\\1brellomat\\2" page "${page}")
if(page MATCHES "\n\\.SH DESCRIPTION\n((\\.IP\n([^.\n][^\n]*\n)+)+)")
    set(usageLines "${CMAKE_MATCH_1}")
    string(REPLACE ".IP\n" "" textLines "${usageLines}")
    string(REGEX REPLACE "([^\n]*\n)" ".br\n\\1" synopsisLines "${textLines}")
    string(REPLACE "\n.SH DESCRIPTION\n${usageLines}" "\n${synopsisLines}.SH DESCRIPTION\n" page "${page}")
endif()
file(WRITE "${OUTPUT}" "${page}")
