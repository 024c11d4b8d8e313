// The tool menu "uml.mnu" with the commands around it: bringing the menu up, polyline mode and
// the block library of UML boxes.
#include "korvane_tool_menu.h"
#include "umlkit.h"

// One string a menu line. The runs of empty lines after the items are uneven and are kept so,
// byte for byte: menu files already written from this text must stay identical to it.
static const char kUmlMenuText[] =
    "\n"
    "\n"
    "\n"
    "\n"
    "#GEOMETRY 637 147 190 501\n"
    "#TITLE UML\n"
    "\n"
    "*Incheritance UML_INCHERITANCE\n"
    "\n"
    "*1---->1 UML_ONE_TO_ONE_HAS\n"
    "\n"
    "*1---->* UML_ONE_TO_MANY_HAS\n"
    "\n"
    "*0..1--->1 UML_OPTIONAL_HAS\n"
    "\n"
    "*WideArrow_#_1 UML_WARR1\n"
    "\n"
    "\n"
    "*Line_#_1 PLINEVEC\n"
    "0.4\n"
    "0.4\n"
    "\n"
    "\n"
    "*WideArrow_#_2 UML_WARR2\n"
    "\n"
    "*Line_#_2 PLINEVEC\n"
    "\n"
    "0.3\n"
    "0.3\n"
    "\n"
    "\n"
    "*WideArrow_#_3 UML_WARR3\n"
    "\n"
    "*Line_#_3 PLINEVEC\n"
    "0.2\n"
    "0.2\n"
    "\n"
    "\n"
    "*WideArrow_#_4 UML_WARR4\n"
    "\n"
    "*Line_#_4 PLINEVEC\n"
    "0.1\n"
    "0.1\n"
    "\n"
    "\n"
    "*ThinArrow_#_1 UML_TARR1\n"
    "\n"
    "\n"
    "*ThinArrow_#_2 UML_TARR2\n"
    "\n"
    "*ThinArrow_#_3 UML_TARR3\n"
    "\n"
    "*ThinArrow_#_4 UML_TARR4\n"
    "\n"
    "*DimArrow_NonFilled UML_DIMNOFILL\n"
    "\n"
    "*DimArrow_Filled UML_DIMFILL\n"
    "\n"
    "*ArrowsLibrary UML_ARROWSLIB\n"
    "\n"
    "*BoxesLibrary UML_BOXESLIB\n"
    "\n"
    "*FrameTextInRectBox TXTBOX\n"
    "\n"
    "*PasteBoxedText PASTEBOXEDTEXT\n"
    "\n"
    "*PolylineMode_On UML_POLYMODE_ON\n"
    "\n"
    "*PolylineMode_Off UML_POLYMODE_OFF\n"
    "\n"
    "*ChangeText TXTCHG\n"
    "\n"
    "*ChangeExec TXTCHGEXEC\n"
    "\n"
    "*BoxedText BTEXT\n"
    "\n"
    "*BoxedMultilineText BMTEXT\n"
    "\n"
    "*Exec TXTEXEC\n";

static_assert(sizeof kUmlMenuText - 1 == 846, "the tool menu text is 846 bytes");

extern "C" {

int global_polyarrow = 0;
const char* local_uml_menu_contents = kUmlMenuText;

// Writes "uml.mnu" from the built-in text only when neither the working directory nor the
// host's directory has one, so a menu the user edited is shown as edited.
void uml_bring_the_toolbar_up(void) { korvane_install_and_load_tool("uml.mnu", local_uml_menu_contents); }

void uml_polymode_on(void) { global_polyarrow = 1; }

void uml_polymode_off(void) { global_polyarrow = 0; }

void uml_boxes_lib(void) { ads_command("BLOCKLIB\nBROWSE\numlboxes\n"); }

}  // extern "C"
