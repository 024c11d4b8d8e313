// Binds the plug-in's commands to command names when the host loads it: every command name of
// the tool menu, and names of our own for the four commands the menu does not offer.
#include "umlkit.h"

namespace {

struct CommandBinding {
  const char* name;
  ads_command_fn function;
};

const CommandBinding kUmlCommands[] = {
    {"UML_INCHERITANCE", uml_incheritance_arrow},
    {"UML_ONE_TO_ONE_HAS", uml_one_to_one_has_arrow},
    {"UML_ONE_TO_MANY_HAS", uml_one_to_many_has_arrow},
    {"UML_OPTIONAL_HAS", uml_optional_has_arrow},
    {"UML_WARR1", uml_fat_arrow_size_1},
    {"UML_WARR2", uml_fat_arrow_size_2},
    {"UML_WARR3", uml_fat_arrow_size_3},
    {"UML_WARR4", uml_fat_arrow_size_4},
    {"UML_TARR1", uml_thin_arrow_1},
    {"UML_TARR2", uml_thin_arrow_2},
    {"UML_TARR3", uml_thin_arrow_3},
    {"UML_TARR4", uml_thin_arrow_4},
    {"UML_DIMNOFILL", uml_std_arrow_noFill},
    {"UML_DIMFILL", uml_std_arrow_Fill},
    {"UML_ARROWSLIB", uml_arrows_lib},
    {"UML_BOXESLIB", uml_boxes_lib},
    {"UML_POLYMODE_ON", uml_polymode_on},
    {"UML_POLYMODE_OFF", uml_polymode_off},
    // Not in the tool menu.
    {"UML_OPTIONALM", uml_optionalm_arrow},
    {"UML_ARROW_STYLE1", uml_arrow_style1},
    {"UML_ARROW_STYLE2", uml_arrow_style2},
    {"UML_TOOLBAR", uml_bring_the_toolbar_up},
};

}  // namespace

extern "C" void ads_init_callback(void) {
  for (const CommandBinding& command : kUmlCommands)
    ads_add_command_to_Korvane(command.name, command.function);
}
