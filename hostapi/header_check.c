/* Compiled as C and as C++ only to keep the interface headers usable from both. */
#include "korvane_c_exposed.h"
#include "korvane_tool_menu.h"

int korvane_header_check(void);
int korvane_header_check(void) { return (int)sizeof(ads_point); }
