# Warnings for the project's own code only: JUCE's sources stay as their authors left them.
add_library(brellomat_warnings INTERFACE)
target_compile_options(brellomat_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
