# On Linux, JUCE 7.0.5 gives every window a timer at the display's refresh rate (100 Hz where
# the display reports none, as Xvfb does) that paints what waits to be painted. It runs for as
# long as the window exists, whether or not anything waits: each of the app's two windows (the
# main window and the help window, hidden) woke the process about 300 times a second for it
# while idle. JUCE has no call to stop it, so on Linux brellomat_juce compiles a copy of the
# juce_gui_basics module, made here at configure time, with two changes, everything else as
# JUCE has it:
#
# - native/juce_linux_Windowing.cpp: a repaint starts the window's timer when it stands still,
#   and the timer stops itself once no region waits to be painted, no shared-memory paint is
#   pending, no vblank listener is registered and the window's image has been let go (JUCE lets
#   it go 3 s after its last use). A window that changes is painted as before; one that does
#   not, sleeps.
# - windows/juce_VBlankAttachement.cpp: a listener added to a window starts its timer, with an
#   empty repaint (the listener list is the window's base class's, and tells no one of an add).
#
# Each change names the text it replaces; a JUCE without that text exactly once fails the
# configure, so that another JUCE version is looked at before it is built. Files whose copy is
# up to date are not written again, so an incremental build compiles nothing more for it. The
# two changed files have LF line ends where JUCE's have CRLF (file(READ) drops the CRs): compare
# them with diff --strip-trailing-cr.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

get_target_property(_juce_modules_path juce_gui_basics INTERFACE_JUCE_MODULE_PATH)
set(_juce_gui_basics_source "${_juce_modules_path}/juce_gui_basics")
set(_juce_gui_basics_copy "${CMAKE_BINARY_DIR}/juce-patched/juce_gui_basics")

# brellomat_replace_once(<variable> <file> <old text> <new text>): <old text> must occur
# exactly once in the text that <variable> holds.
function(brellomat_replace_once variable file old new)
    string(FIND "${${variable}}" "${old}" first)
    string(FIND "${${variable}}" "${old}" last REVERSE)

    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "The JUCE source ${file} does not hold, exactly once, the text that "
                            "cmake/JuceRepaintTimer.cmake changes:\n${old}\n"
                            "This is not JUCE 7.0.5's text: look at the change again for this JUCE.")
    endif()

    string(REPLACE "${old}" "${new}" text "${${variable}}")
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# brellomat_write_if_changed(<file> <text>): leaves a file that already holds the text alone.
function(brellomat_write_if_changed file text)
    if(EXISTS "${file}")
        file(READ "${file}" existing)

        if(existing STREQUAL text)
            return()
        endif()
    endif()

    file(WRITE "${file}" "${text}")
endfunction()

# file(COPY) skips a file whose copy has the same time stamp; the two changed files are
# written below. A module file that changes (another JUCE package) configures the build again.
file(COPY "${_juce_gui_basics_source}" DESTINATION "${CMAKE_BINARY_DIR}/juce-patched"
     PATTERN "juce_linux_Windowing.cpp" EXCLUDE
     PATTERN "juce_VBlankAttachement.cpp" EXCLUDE)
file(GLOB_RECURSE _juce_gui_basics_files "${_juce_gui_basics_source}/*")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_juce_gui_basics_files})

set(_file "native/juce_linux_Windowing.cpp")
file(READ "${_juce_gui_basics_source}/${_file}" _text)

brellomat_replace_once(_text ${_file}
[=[
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }
]=]
[=[
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

        // Brellomat: the vblank timer stands still while nothing is to be painted.
        if (! vBlankManager.isTimerRunning())
            updateVBlankTimer();
    }
]=])

brellomat_replace_once(_text ${_file}
[=[
        void repaint (Rectangle<int> area)
        {
            regionsNeedingRepaint.add (area * peer.currentScaleFactor);
        }
]=]
[=[
        void repaint (Rectangle<int> area)
        {
            regionsNeedingRepaint.add (area * peer.currentScaleFactor);
        }

        // Brellomat: nothing waits to be painted, and the image has been let go.
        bool isIdle() const
        {
            return regionsNeedingRepaint.isEmpty() && image.isNull()
                && XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) == 0;
        }
]=])

brellomat_replace_once(_text ${_file}
[=[
        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }
]=]
[=[
        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        // Brellomat: a repaint, or a listener added, starts the timer again.
        if (vBlankListeners.isEmpty() && (repainter == nullptr || repainter->isIdle()))
            vBlankManager.stopTimer();
    }
]=])

brellomat_write_if_changed("${_juce_gui_basics_copy}/${_file}" "${_text}")

set(_file "windows/juce_VBlankAttachement.cpp")
file(READ "${_juce_gui_basics_source}/${_file}" _text)

brellomat_replace_once(_text ${_file}
[=[
            peer->addVBlankListener (this);
]=]
[=[
            peer->addVBlankListener (this);

            // Brellomat: the Linux window's vblank timer may stand still; a repaint starts it.
            peer->repaint ({});
]=])

brellomat_write_if_changed("${_juce_gui_basics_copy}/${_file}" "${_text}")

# The module's one source, its unity file, is the copy's.
get_target_property(_sources juce_gui_basics INTERFACE_SOURCES)
set(_unity "${_juce_gui_basics_source}/juce_gui_basics.cpp")

if(NOT _unity IN_LIST _sources)
    message(FATAL_ERROR "juce_gui_basics's sources (${_sources}) do not name ${_unity}: "
                        "cmake/JuceRepaintTimer.cmake cannot put the patched copy in its place")
endif()

set(_patched_sources "")

foreach(_source IN LISTS _sources)
    if(_source STREQUAL _unity)
        list(APPEND _patched_sources "${_juce_gui_basics_copy}/juce_gui_basics.cpp")
    else()
        list(APPEND _patched_sources "${_source}")
    endif()
endforeach()

set_target_properties(juce_gui_basics PROPERTIES INTERFACE_SOURCES "${_patched_sources}")
