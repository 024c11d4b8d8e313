// hello: a plug-in for the CAD host Korvane, built outside the Korvane project against its
// installed package. Two commands:
//   HELLO       asks for a point and draws a line 50 mm long from it to the right;
//   HELLO_MENU  shows the tool menu hello.mnu, written from the text below on first use.
#include <cstdlib>

#include <korvane/korvane_c_exposed.h>
#include <korvane/korvane_tool_menu.h>

#if KORVANE_HOSTAPI_VERSION_MAJOR != 1
#error "hello is written for version 1 of the Korvane host interface"
#endif

namespace {

// The built-in tool menu: four empty lines, the window's geometry (x, y, width, height in
// pixels), the title (one word), an empty line, then one "*Label COMMAND" line an item.
const char kHelloMenu[] =
    "\n\n\n\n"
    "#GEOMETRY 600 40 160 90\n"
    "#TITLE HELLO\n"
    "\n"
    "*Hello_line HELLO\n"
    "*This_menu HELLO_MENU\n";

void hello_line(void) {
  // The point is the plug-in's own: newly allocated by the host, freed here exactly once.
  // A cancel gives null.
  double* start = ads_get_point2D(nullptr, "Start of the line:");
  if (start == nullptr) {
    ads_prompt("Command aborted.");
    return;
  }
  ads_point end;
  ads_polar(end, start, 0.0, ads_get_length_in_mm(50));
  ads_mkeLine(start, end);  // the host copies both points
  free(start);
  ads_prompt("Hello from the hello plug-in.");
}

void hello_menu(void) { korvane_install_and_load_tool("hello.mnu", kHelloMenu); }

}  // namespace

// The host calls this once after loading the plug-in; the names are copied by the host.
extern "C" void ads_init_callback(void) {
  ads_add_command_to_Korvane("HELLO", hello_line);
  ads_add_command_to_Korvane("HELLO_MENU", hello_menu);
}
