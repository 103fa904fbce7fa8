# cmake -DSOURCE_DIR=<project folder> [-DLAYER_LINKS=<file>] -P CheckIncludes.cmake
# Keeps the layering true: reads the "may include" column of the Layout table in
# docs/architecture.md and every #include of the source folders, and fails naming each file
# and line that includes a project folder its own folder may not. LAYER_LINKS, a file that
# sets links_<folder> to what the library brellomat_<folder> links, is checked too: each such
# library links exactly the layer libraries of the folders its own may include. The table is
# the one statement of the rule, so the page and this check cannot disagree.

cmake_minimum_required(VERSION 3.22)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "Usage: cmake -DSOURCE_DIR=<project folder> -P CheckIncludes.cmake")
endif()

# Rows such as: | `ui/` | what lives there | `upload/`, `transport/`, `core/` |
# A last cell of "any" leaves the folder unchecked (the tests reach every layer).
set(layoutPage "docs/architecture.md")
file(STRINGS "${SOURCE_DIR}/${layoutPage}" rows REGEX "^\\| `[a-z]+/` \\|")
set(folders)
set(checked)

foreach(row IN LISTS rows)
    string(REGEX MATCH "^\\| `([a-z]+)/` \\|" _ "${row}")
    set(folder "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^.*\\|([^|]*)\\|[ \t]*$" "\\1" mayInclude "${row}")
    list(APPEND folders "${folder}")

    if(NOT mayInclude MATCHES "^[ \t]*any[ \t]*$")
        string(REGEX MATCHALL "`[a-z]+/`" allowed "${mayInclude}")
        string(REGEX REPLACE "`([a-z]+)/`" "\\1" allowed "${allowed}")
        set(allowed_${folder} ${folder} ${allowed})
        list(APPEND checked "${folder}")
    endif()
endforeach()

if(NOT checked)
    message(FATAL_ERROR "${layoutPage}: no Layout table with a \"may include\" column was found")
endif()

# A folder the build enters must be in the table, so a new one cannot escape the rule.
file(GLOB children LIST_DIRECTORIES true "${SOURCE_DIR}/*")
foreach(child IN LISTS children)
    get_filename_component(name "${child}" NAME)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt" AND NOT name IN_LIST folders)
        message(FATAL_ERROR "${layoutPage}: the Layout table has no row for ${name}/, which the build enters")
    endif()
endforeach()

set(violations)

foreach(folder IN LISTS checked)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp"
         "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.c")

    foreach(source IN LISTS sources)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        # One list element per line, none empty, so an element's index is its line number
        # less one; the characters that CMake's lists treat specially are masked first.
        file(READ "${source}" text)
        string(REPLACE "\\" "<bs>" text "${text}")
        string(REPLACE ";" "<sc>" text "${text}")
        string(REPLACE "[" "<lb>" text "${text}")
        string(REPLACE "]" "<rb>" text "${text}")
        string(REPLACE "\n" "\n;" lines "${text}")
        set(lineNumber 0)

        foreach(line IN LISTS lines)
            math(EXPR lineNumber "${lineNumber} + 1")

            if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"]")
                continue()
            endif()

            set(included "${CMAKE_MATCH_1}")

            if(included MATCHES "(^|/)\\.\\.(/|$)")
                list(APPEND violations "${shown}:${lineNumber}: includes ${included}: name a project header by its folder, without ..")
            elseif(included MATCHES "^([a-z]+)/")
                set(target "${CMAKE_MATCH_1}")

                if(target IN_LIST folders AND NOT target IN_LIST allowed_${folder})
                    string(REPLACE ";" "/, " allowedText "${allowed_${folder}}/")
                    list(APPEND violations
                         "${shown}:${lineNumber}: ${folder}/ includes ${included}, but ${folder}/ may include only ${allowedText}")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

# The layer libraries: brellomat_<folder> links brellomat_<layer> for each layer its folder
# may include, and no other layer's library.
if(LAYER_LINKS)
    include("${LAYER_LINKS}")

    foreach(folder IN LISTS checked)
        if(NOT DEFINED links_${folder})
            continue()
        endif()

        set(expected ${allowed_${folder}})
        list(REMOVE_ITEM expected ${folder})
        list(TRANSFORM expected PREPEND brellomat_)
        set(linked)

        foreach(library IN LISTS links_${folder})
            string(REGEX REPLACE "^brellomat_" "" layer "${library}")
            if(library MATCHES "^brellomat_" AND layer IN_LIST folders AND NOT layer STREQUAL folder)
                list(APPEND linked ${library})
            endif()
        endforeach()

        list(REMOVE_DUPLICATES linked)
        list(SORT expected)
        list(SORT linked)

        if(NOT "${linked}" STREQUAL "${expected}")
            string(REPLACE ";" ", " linkedText "${linked}")
            string(REPLACE ";" ", " expectedText "${expected}")
            list(APPEND violations
                 "brellomat_${folder} links the layer libraries {${linkedText}}; as ${folder}/ may include, it links {${expectedText}}")
        endif()
    endforeach()
endif()

if(violations)
    foreach(violation IN LISTS violations)
        message("${violation}")
    endforeach()

    list(LENGTH violations count)
    message(FATAL_ERROR "${count} include(s) or link(s) against the layering in ${layoutPage}'s Layout table")
endif()

message(STATUS "Includes and links follow the layering of ${layoutPage}'s Layout table (${checked})")
