# The JUCE modules are compiled once, into one static library that the app, the
# project's own libraries and every test executable link.
add_library(brellomat_juce STATIC)

# On Linux, juce_gui_basics is compiled from a patched copy: a window's repaint timer stands
# still while nothing is to be painted.
include(${CMAKE_CURRENT_LIST_DIR}/JuceRepaintTimer.cmake)

target_link_libraries(brellomat_juce
    PRIVATE
        juce::juce_core
        juce::juce_cryptography
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_audio_basics
        juce::juce_audio_devices
    PUBLIC
        juce::juce_recommended_config_flags
        ZLIB::ZLIB)

# Debian's JUCE uses the system's libpng and libjpeg in place of its own copies. For Windows
# scripts/build-windows.sh builds them for the target.
if(WIN32)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    target_link_libraries(brellomat_juce PUBLIC PNG::PNG JPEG::JPEG)
else()
    target_link_libraries(brellomat_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

target_compile_definitions(brellomat_juce
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        # jassert and JUCE_ASSERT_MESSAGE_THREAD stay in every build type, JUCE's and the
        # project's alike: a failed one writes "JUCE Assertion failure in <file>:<line>"
        # through juce::Logger (standard error unless a logger is set) and goes on. The test
        # executables set a logger that turns the line into a test failure.
        JUCE_LOG_ASSERTIONS=1)

# Whoever links the library sees the module headers and the same configuration,
# without compiling the module sources again.
target_include_directories(brellomat_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:brellomat_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(brellomat_juce INTERFACE
    $<TARGET_PROPERTY:brellomat_juce,COMPILE_DEFINITIONS>)
set_target_properties(brellomat_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
