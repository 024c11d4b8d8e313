// The libmenus plug-in in the stand-in host: registration, the four menus installed and
// loaded from the working or the host directory, and the COMPUTING script.
#include <gtest/gtest.h>

#include "hostsim_driver.h"
#include "korvane_paths.h"
#include "testutil.h"

using hosttest::json;
using testutil::TempDir;

namespace {

const std::string kPlugin = korvane_paths::kLibmenusPlugin;

using Items = std::vector<std::pair<std::string, std::string>>;  // label, library path

// The order and spelling of these entries are part of the expected result. MenuText copies them
// into the text that is compared byte for byte with the file the plug-in writes, so a changed
// label or path here fails the first-use test. The Computing entry also supplies the script
// checked in the last test.
const Items kElec = {{"Computing", "libs/comp/comp"},
                     {"AllElectonicSymbols", "libs/elec/electric"},
                     {"AnalogIntegratedCirquits", "libs/elec/anlgic"},
                     {"DigitalIntegratedCirquits", "libs/elec/logicic"},
                     {"VLSI", "libs/elec/vic"},
                     {"Diodes", "libs/elec/diode"},
                     {"Switches", "libs/elec/tuto"},
                     {"MoreOfElectrical", "libs/elec/elec"},
                     {"Transformators", "libs/elec/trans"},
                     {"Transistors", "libs/elec/trnstr"}};
const Items kArchit = {{"ArchitecturalSymbols", "libs/arch/al-basic"},
                       {"Doors", "libs/arch/al-door"},
                       {"Roofs", "libs/arch/al-roof"},
                       {"Stairs", "libs/arch/al-stair"},
                       {"Windows", "libs/arch/al-window"},
                       {"BuildingAccessories", "libs/arch/al_ACCESSORY"},
                       {"Apliances", "libs/arch/al_APPLIANCE"},
                       {"CeilingFixtures", "libs/arch/al_CEILING"},
                       {"Chairs", "libs/arch/al_CHAIR"},
                       {"Equipment", "libs/arch/al_EQUIPMENT"},
                       {"Furniture", "libs/arch/al_FURNITURE"},
                       {"Lavatory", "libs/arch/al_LAVATORY"},
                       {"Plumbing", "libs/arch/al_PLUMBING"},
                       {"Sinks", "libs/arch/al_SINK"}};
const Items kMaps = {{"Maps_of_the_WORLD", "libs/map/map_WORLD"},
                     {"Maps_of_the_AFRICA", "libs/map/map_AFRICA"},
                     {"Maps_of_the_ASIA", "libs/map/map_ASIA"},
                     {"Maps_of_the_EUROPE", "libs/map/map_EUROPE"},
                     {"Maps_of_the_MIDDLE_EAST", "libs/map/map_MIDDLE_EAST"},
                     {"Maps_of_the_AMERICAS", "libs/map/map_N_S_AMERICA"},
                     {"Maps_of_the_US_CANADA_MEXICO", "libs/map/map_US_CANADA_MEXICO"},
                     {"LandmarkSymbols", "libs/map/map_LANDMARK"},
                     {"RecreationalSymbols", "libs/map/map_RECREATE"}};

// The menu text as the tool menu format lays it out.
std::string MenuText(const std::string& geometry, const std::string& title, const std::vector<const Items*>& parts) {
  std::string s = "\n\n\n\n#GEOMETRY " + geometry + "\n#TITLE " + title + "\n\n";
  // The parts follow one another with no separator of their own, so a combined menu is one header
  // followed by the items of each table in the order given.
  for (const Items* items : parts)
    for (const auto& [label, path] : *items) s += "*" + label + " BLOCKLIB\nBROWSE\n" + path + "\n\n\n";
  return s;
}

// One menu command with what it must produce. The title is kept apart from the command because
// they can differ: ELECTRIC opens a menu titled ELEC.
struct MenuCase {
  const char* command;
  const char* file;
  const char* title;
  int items;
  // Length of the whole text, written by hand as a check on the tables. For MAPS the header takes
  // 42 bytes and the nine items 555, which gives 597.
  size_t bytes;
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MenuCase. Without it a failing case would be shown as a dump of the raw bytes of the struct.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.command; }

// Must come after the three item tables: objects with dynamic initialization in one source file
// are built in order of definition, and MenuText reads the tables while this array is being built.
// LIBS joins all three, hence 10 + 14 + 9 = 33 items, and its 1794 bytes are a 42-byte header plus
// 498 + 699 + 555 bytes of items.
const MenuCase kMenus[] = {
    {"LIBS", "libs.mnu", "LIBS", 33, 1794, MenuText("607 26 191 623", "LIBS", {&kElec, &kArchit, &kMaps})},
    {"MAPS", "maplibs.mnu", "MAPS", 9, 597, MenuText("612 51 187 252", "MAPS", {&kMaps})},
    {"ARCHIT", "architectural_libs.mnu", "ARCHIT", 14, 743, MenuText("610 25 148 253", "ARCHIT", {&kArchit})},
    {"ELECTRIC", "electric_libs.mnu", "ELEC", 10, 540, MenuText("611 25 164 222", "ELEC", {&kElec})},
};

class LibmenusMenu : public testing::TestWithParam<MenuCase> {};

TEST_P(LibmenusMenu, FirstUseWritesTheBuiltInTextAndLoadsItByItsBareName) {
  const MenuCase& c = GetParam();
  // Checks the expectation before the plug-in runs, so a slip in the item tables shows up here and
  // not as a mismatch blamed on the plug-in.
  ASSERT_EQ(c.text.size(), c.bytes);
  TempDir dir;
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kPlugin, {c.command});
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_EQ(testutil::ReadFile(dir / c.file), c.text);
  // The menu file alone: no temporary file left beside it (the journal lies elsewhere).
  EXPECT_EQ(testutil::ListDir(dir.path()), std::vector<std::string>{c.file});
  const auto save = run.Calls("ads_save_tool");
  ASSERT_EQ(save.size(), 1u);
  EXPECT_EQ(save[0]["args"], json::array({c.file, c.text}));
  const auto load = run.Calls("ads_load_tool");
  ASSERT_EQ(load.size(), 1u);
  // Right after writing, the load call gets the bare name. Only when the lookup finds an existing
  // file does it get a full path, as the next test shows.
  EXPECT_EQ(load[0]["args"], json::array({c.file}));
  EXPECT_EQ(load[0]["title"], c.title);
  EXPECT_EQ(load[0]["items"], c.items);
  EXPECT_TRUE(run.Warnings().empty());
}

TEST_P(LibmenusMenu, SecondUseLoadsTheWrittenFileWithoutWritingAgain) {
  const MenuCase& c = GetParam();
  TempDir dir;
  // Both commands go through one run, so the second meets the file the first has just written.
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kPlugin, {c.command, c.command});
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_EQ(run.Calls("ads_save_tool").size(), 1u);
  const auto lookups = run.Calls("ads_fileexists_in_pwdorkvd");
  ASSERT_EQ(lookups.size(), 2u);
  // A null result is the lookup's miss, which leads to the single save; the second lookup returns
  // the full path and that path is passed on to the load.
  EXPECT_TRUE(lookups[0]["ret"].is_null());
  EXPECT_EQ(lookups[1]["ret"], dir / c.file);
  const auto load = run.Calls("ads_load_tool");
  ASSERT_EQ(load.size(), 2u);
  EXPECT_EQ(load[1]["args"], json::array({dir / c.file}));
  EXPECT_EQ(testutil::ReadFile(dir / c.file), c.text);
}

TEST_P(LibmenusMenu, AUserEditedFileInTheWorkingDirectoryIsLoadedUnchanged) {
  const MenuCase& c = GetParam();
  TempDir dir;
  // The title and the single item differ from those of every built-in menu, so the checks below
  // can pass only if the user's text was loaded.
  const std::string edited = "\n\n\n\n#GEOMETRY 1 2 3 4\n#TITLE MINE\n\n*Only BLOCKLIB\nBROWSE\nmy/lib\n";
  testutil::WriteFile(dir / c.file, edited);
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kPlugin, {c.command});
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_TRUE(run.Calls("ads_save_tool").empty());
  EXPECT_EQ(run.Calls("ads_load_tool").at(0)["title"], "MINE");
  EXPECT_EQ(run.Calls("ads_load_tool").at(0)["items"], 1);
  EXPECT_EQ(testutil::ReadFile(dir / c.file), edited);
}

TEST_P(LibmenusMenu, AFileOnlyInTheHostDirectoryIsLoadedFromThereAndNothingIsWritten) {
  const MenuCase& c = GetParam();
  TempDir dir;
  // Host and working directory are siblings, so the empty listing of the working directory at the
  // end shows that no copy was made there.
  const std::string host = dir / "host";
  const std::string work = dir / "work";
  testutil::Run({"mkdir", host, work});
  testutil::WriteFile(host + "/" + c.file, c.text);
  hosttest::Outcome run = hosttest::RunIn(work, {"--host-dir", host}, kPlugin, {c.command});
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_TRUE(run.Calls("ads_save_tool").empty());
  EXPECT_EQ(run.Calls("ads_load_tool").at(0)["args"], json::array({host + "/" + c.file}));
  EXPECT_TRUE(testutil::ListDir(work).empty());
}

// The command becomes the suffix of the test name, so each must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Menus, LibmenusMenu, testing::ValuesIn(kMenus),
                         [](const testing::TestParamInfo<MenuCase>& i) { return std::string(i.param.command); });

TEST(Libmenus, AnEditedFileOffTheMenuLayoutIsLoadedWithAWarningThatNamesItsLine) {
  TempDir dir;
  const std::string edited = "\n\n\n\n#GEOMETRY 1 2 3\n#TITLE MINE\n\n*Only BLOCKLIB\n";
  testutil::WriteFile(dir / "libs.mnu", edited);
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kPlugin, {"LIBS"});
  ASSERT_EQ(run.status(), 0) << run.run.err;
  ASSERT_EQ(run.Warnings().size(), 1u);
  EXPECT_NE(run.Warnings()[0].find("libs.mnu does not follow the format: line 5"), std::string::npos)
      << run.Warnings()[0];
  EXPECT_EQ(run.Calls("ads_load_tool").at(0)["title"], "MINE");
  EXPECT_EQ(testutil::ReadFile(dir / "libs.mnu"), edited);
}

TEST(Libmenus, RegistersFiveCommandsInOrderEachFollowedByItsMessage) {
  TempDir dir;
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kPlugin, {});
  ASSERT_EQ(run.status(), 0) << run.run.err;
  std::vector<std::string> seen;
  for (const json& j : run.journal) {
    // Both kinds of call go into one list, since separate lists would lose the order between a
    // registration and its message. The empty default lets journal entries without "fn" pass
    // unmatched.
    if (j.value("fn", "") == "ads_add_command_to_Korvane") seen.push_back("add " + j["args"][0].get<std::string>());
    if (j.value("fn", "") == "ads_prompt") seen.push_back(j["args"][0].get<std::string>());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"add LIBS", "LIBS registered.", "add MAPS", "MAPS registered.",
                                            "add COMPUTING", "COMPUTING registered.", "add ELECTRIC",
                                            "ELECTRIC registered.", "add ARCHIT", "ARCHIT registered.",
                                            "Executing LIBRARY subsystem exit callback !"}));
  // Index 1 is the second registration, MAPS; its second argument is the name given along with the
  // command.
  EXPECT_EQ(run.Calls("ads_add_command_to_Korvane")[1]["args"][1], "library_maps");
}

TEST(Libmenus, SavingTheDrawingRunsTheSaveCallback) {
  TempDir dir;
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {"--drawing", dir / "d.json"}, kPlugin, {});
  ASSERT_EQ(run.status(), 0) << run.run.err;
  const auto prompts = run.Prompts();
  // Guards the index below, as size() - 2 would wrap around on a shorter list.
  ASSERT_GE(prompts.size(), 2u);
  // The save message must come directly before the exit message, which also appears in runs
  // without a drawing.
  EXPECT_EQ(prompts[prompts.size() - 2], "Executing LIBRARY subsystem save callback !");
  EXPECT_EQ(prompts.back(), "Executing LIBRARY subsystem exit callback !");
}

TEST(Libmenus, ComputingSendsTheScriptOfTheComputingMenuItemAndOpensNoMenu) {
  TempDir dir;
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kPlugin, {"COMPUTING"});
  ASSERT_EQ(run.status(), 0) << run.run.err;
  const auto commands = run.Calls("ads_command");
  ASSERT_EQ(commands.size(), 1u);
  const std::string script = commands[0]["args"][0];
  EXPECT_EQ(script, "BLOCKLIB\nBROWSE\nlibs/comp/comp\n");
  EXPECT_TRUE(run.Calls("ads_load_tool").empty());
  EXPECT_TRUE(testutil::ListDir(dir.path()).empty());
  // The item line without its "*Computing " label, with its input lines, is the same script.
  for (const MenuCase* c : {&kMenus[0], &kMenus[3]}) {
    // Only LIBS and ELECTRIC are searched, as they are the menus built from kElec. The label
    // "*Computing " is 11 characters long, so the script starts at offset 11.
    const size_t at = c->text.find("*Computing ");
    ASSERT_NE(at, std::string::npos) << c->command;
    EXPECT_EQ(c->text.substr(at + 11, script.size()), script) << c->command;
  }
}

}  // namespace
