/* A plug-in that needs a host function the host does not have: loading it must fail. */
#include "korvane_c_exposed.h"

void ads_no_such_host_function(void);

void ads_init_callback(void) { ads_no_such_host_function(); }
