// libmenus: tool menus for browsing the host's block libraries of electrical, architectural,
// map and computing symbols. Each menu command installs its built-in menu file when none is
// found and has the host show it; every item runs the host's BLOCKLIB on one library.
#include "korvane_c_exposed.h"
#include "korvane_tool_menu.h"

namespace {

// The built-in menu texts, byte for byte as they are written into the menu files: four
// empty lines, the window geometry, the title, an empty line, then each item's line with its
// two BLOCKLIB answers and two empty lines. The item lists are string literals joined at
// compile time, so LIBS holds exactly the ELEC, ARCHIT and MAPS items.
#define ELEC_ITEMS \
  "*Computing BLOCKLIB\nBROWSE\nlibs/comp/comp\n\n\n" \
  "*AllElectonicSymbols BLOCKLIB\nBROWSE\nlibs/elec/electric\n\n\n" \
  "*AnalogIntegratedCirquits BLOCKLIB\nBROWSE\nlibs/elec/anlgic\n\n\n" \
  "*DigitalIntegratedCirquits BLOCKLIB\nBROWSE\nlibs/elec/logicic\n\n\n" \
  "*VLSI BLOCKLIB\nBROWSE\nlibs/elec/vic\n\n\n" \
  "*Diodes BLOCKLIB\nBROWSE\nlibs/elec/diode\n\n\n" \
  "*Switches BLOCKLIB\nBROWSE\nlibs/elec/tuto\n\n\n" \
  "*MoreOfElectrical BLOCKLIB\nBROWSE\nlibs/elec/elec\n\n\n" \
  "*Transformators BLOCKLIB\nBROWSE\nlibs/elec/trans\n\n\n" \
  "*Transistors BLOCKLIB\nBROWSE\nlibs/elec/trnstr\n\n\n"

#define ARCHIT_ITEMS \
  "*ArchitecturalSymbols BLOCKLIB\nBROWSE\nlibs/arch/al-basic\n\n\n" \
  "*Doors BLOCKLIB\nBROWSE\nlibs/arch/al-door\n\n\n" \
  "*Roofs BLOCKLIB\nBROWSE\nlibs/arch/al-roof\n\n\n" \
  "*Stairs BLOCKLIB\nBROWSE\nlibs/arch/al-stair\n\n\n" \
  "*Windows BLOCKLIB\nBROWSE\nlibs/arch/al-window\n\n\n" \
  "*BuildingAccessories BLOCKLIB\nBROWSE\nlibs/arch/al_ACCESSORY\n\n\n" \
  "*Apliances BLOCKLIB\nBROWSE\nlibs/arch/al_APPLIANCE\n\n\n" \
  "*CeilingFixtures BLOCKLIB\nBROWSE\nlibs/arch/al_CEILING\n\n\n" \
  "*Chairs BLOCKLIB\nBROWSE\nlibs/arch/al_CHAIR\n\n\n" \
  "*Equipment BLOCKLIB\nBROWSE\nlibs/arch/al_EQUIPMENT\n\n\n" \
  "*Furniture BLOCKLIB\nBROWSE\nlibs/arch/al_FURNITURE\n\n\n" \
  "*Lavatory BLOCKLIB\nBROWSE\nlibs/arch/al_LAVATORY\n\n\n" \
  "*Plumbing BLOCKLIB\nBROWSE\nlibs/arch/al_PLUMBING\n\n\n" \
  "*Sinks BLOCKLIB\nBROWSE\nlibs/arch/al_SINK\n\n\n"

#define MAPS_ITEMS \
  "*Maps_of_the_WORLD BLOCKLIB\nBROWSE\nlibs/map/map_WORLD\n\n\n" \
  "*Maps_of_the_AFRICA BLOCKLIB\nBROWSE\nlibs/map/map_AFRICA\n\n\n" \
  "*Maps_of_the_ASIA BLOCKLIB\nBROWSE\nlibs/map/map_ASIA\n\n\n" \
  "*Maps_of_the_EUROPE BLOCKLIB\nBROWSE\nlibs/map/map_EUROPE\n\n\n" \
  "*Maps_of_the_MIDDLE_EAST BLOCKLIB\nBROWSE\nlibs/map/map_MIDDLE_EAST\n\n\n" \
  "*Maps_of_the_AMERICAS BLOCKLIB\nBROWSE\nlibs/map/map_N_S_AMERICA\n\n\n" \
  "*Maps_of_the_US_CANADA_MEXICO BLOCKLIB\nBROWSE\nlibs/map/map_US_CANADA_MEXICO\n\n\n" \
  "*LandmarkSymbols BLOCKLIB\nBROWSE\nlibs/map/map_LANDMARK\n\n\n" \
  "*RecreationalSymbols BLOCKLIB\nBROWSE\nlibs/map/map_RECREATE\n\n\n"

// LIBS: 33 items, 1794 bytes.
const char* const local_all_libs =
    "\n\n\n\n#GEOMETRY 607 26 191 623\n#TITLE LIBS\n\n" ELEC_ITEMS ARCHIT_ITEMS MAPS_ITEMS;
// MAPS: 9 items, 597 bytes.
const char* const local_map_libs = "\n\n\n\n#GEOMETRY 612 51 187 252\n#TITLE MAPS\n\n" MAPS_ITEMS;
// ARCHIT: 14 items, 743 bytes.
const char* const local_architectural_libs = "\n\n\n\n#GEOMETRY 610 25 148 253\n#TITLE ARCHIT\n\n" ARCHIT_ITEMS;
// ELEC: 10 items, 540 bytes.
const char* const local_elec_libs = "\n\n\n\n#GEOMETRY 611 25 164 222\n#TITLE ELEC\n\n" ELEC_ITEMS;

// Installs the menu file when it is found nowhere, then loads it; runs anew on every call.
void generic_lib_command(const char* menu_text, const char* file_name) {
  korvane_install_and_load_tool(file_name, menu_text);
}

}  // namespace

extern "C" {

void library_libs(void) { generic_lib_command(local_all_libs, "libs.mnu"); }
void library_maps(void) { generic_lib_command(local_map_libs, "maplibs.mnu"); }
// The same script as the "Computing" item of the LIBS and ELEC menus.
void library_computing(void) { ads_command("BLOCKLIB\nBROWSE\nlibs/comp/comp\n"); }
void library_electric(void) { generic_lib_command(local_elec_libs, "electric_libs.mnu"); }
void library_archit(void) { generic_lib_command(local_architectural_libs, "architectural_libs.mnu"); }

void ads_init_callback(void) {
  static const struct {
    const char* name;
    ads_command_fn fn;
    const char* message;
  } kCommands[] = {
      {"LIBS", library_libs, "LIBS registered."},
      {"MAPS", library_maps, "MAPS registered."},
      {"COMPUTING", library_computing, "COMPUTING registered."},
      {"ELECTRIC", library_electric, "ELECTRIC registered."},
      {"ARCHIT", library_archit, "ARCHIT registered."},
  };
  for (const auto& c : kCommands) {
    ads_add_command_to_Korvane(c.name, c.fn);
    ads_prompt(c.message);
  }
}

void ads_save_callback(void) { ads_prompt("Executing LIBRARY subsystem save callback !"); }
void ads_exit_callback(void) { ads_prompt("Executing LIBRARY subsystem exit callback !"); }

}  // extern "C"
