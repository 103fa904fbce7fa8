# Where the tests (tests/support/Window.cpp) and scripts/screenshots.sh click: x and y inside
# a window, as the app lays out its widgets. The main window is 650 by 400, the help window
# 550 by 400. Shell assignments, read by both.
close_button="629 15"
version_text="300 40"      # the version line: a click there does nothing
help_button="588 70"
update_button="588 260"
output_selector="300 170"  # opens the list: "(Disconnected)", a separator, the ports
first_port="100 230"       # in the open list; port k is (k - 1) * port_step lower
port_step="28"
help_close_button="529 15" # on the help window
# Where the focus ring of a widget runs: its left edge, half way down.
selector_ring="15 170"
update_ring="543 260"
help_ring="543 70"
