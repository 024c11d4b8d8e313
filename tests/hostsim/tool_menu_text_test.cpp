// The tool menu text as the host reads it once, for the journal's check and for the menus the
// serve page shows: title, items with their input lines, and the first departure from the layout.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_menus.h"

using hostsim::ParseToolMenu;
using hostsim::ToolMenu;

namespace {

const std::string kHead = "\n\n\n\n#GEOMETRY 610 25 148 253\n#TITLE SCRIPTS\n\n";

// label|command|input,input... for each item, one a line.
std::string Items(const ToolMenu& m) {
  std::string s;
  for (const auto& item : m.items) {
    s += item.label + "|" + item.command + "|";
    for (size_t i = 0; i < item.input.size(); ++i) s += (i ? "," : "") + item.input[i];
    s += "\n";
  }
  return s;
}

TEST(ToolMenuText, ItemsKeepTheirInputLinesAndEveryEmptyLineOnlySeparates) {
  const ToolMenu m = ParseToolMenu(kHead + "*Trace TRACE\n0.5\n1,1\nNil\n\n*Listed BLOCKLIB\nBROWSE\n\nlibs/x\n\n\n*Last  TWO WORDS\n");
  EXPECT_EQ(m.problem, "");
  EXPECT_EQ(m.title, "SCRIPTS");
  // An empty line between two input lines is no answer either; the command is all after the
  // first blank.
  EXPECT_EQ(Items(m), "Trace|TRACE|0.5,1,1,Nil\nListed|BLOCKLIB|BROWSE,libs/x\nLast| TWO WORDS|\n");
}

TEST(ToolMenuText, TheFirstDepartureFromTheLayoutIsNamedAndTheRestIsStillRead) {
  struct Case {
    const char* why;
    std::string text;
    std::string problem;
    std::string items;  // as Items() shows them
  } cases[] = {
      {"no head", "#TITLE MAPS\n*World BLOCKLIB\n", "line 1: the text must begin with four empty lines",
       "World|BLOCKLIB|\n"},
      {"carriage returns come first", "\r\n\n\n\n#GEOMETRY 1\n#TITLE A\n*X Y\n",
       "line 1: carriage returns (lines must end with a line feed only)", "X|Y|\n"},
      {"no last line feed", kHead + "*X Y", "line 1: the text does not end with a line feed", "X|Y|\n"},
      {"an item without its command", kHead + "*Label\n*Next CMD\n",
       "line 8: an item needs a label and a command (\"*Label COMMAND\")", "Label||\nNext|CMD|\n"},
      {"an item without its label", kHead + "* CMD\n", "line 8: an item needs a label and a command (\"*Label COMMAND\")",
       "|CMD|\n"},
      {"short geometry", "\n\n\n\n#GEOMETRY 1 2 3\n#TITLE A\n", "line 5: expected \"#GEOMETRY X Y WIDTH HEIGHT\"", ""},
      {"two words of title", "\n\n\n\n#GEOMETRY 1 2 3 4\n#TITLE A B\n", "line 6: expected \"#TITLE WORD\"", ""},
      {"text before the items", kHead + "junk\n*X Y\n", "line 8: only empty lines may come before the first item",
       "X|Y|\n"},
      {"too short", "\n\n\n", "line 4: the text ends before its #GEOMETRY and #TITLE lines", ""},
  };
  for (const Case& c : cases) {
    const ToolMenu m = ParseToolMenu(c.text);
    EXPECT_EQ(m.problem, c.problem) << c.why;
    EXPECT_EQ(Items(m), c.items) << c.why;
  }
  EXPECT_EQ(ParseToolMenu("#TITLE MAPS\n*World BLOCKLIB\n").title, "MAPS");
}

}  // namespace
