// The plug-in's exports and command names, its tool menu "uml.mnu", and the boxes command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "umlkit_host.h"

namespace umltest {
namespace {

// Takes the names from nm's three columns. --defined-only matters to the parsing: undefined
// symbols are listed without an address, which would shift the columns of all the names after
// them.
std::set<std::string> DynamicSymbols() {
  testutil::RunResult nm = testutil::Run({"nm", "-D", "--defined-only", korvane_paths::kUmlkitPlugin});
  EXPECT_EQ(nm.exit_code, 0) << nm.err;
  std::set<std::string> names;
  std::istringstream lines(nm.out);
  std::string address, kind, name;
  while (lines >> address >> kind >> name) names.insert(name);
  return names;
}

TEST(UmlkitExports, CommandsAndSharedStateAreVisibleThePrivateStateIsNot) {
  const std::set<std::string> symbols = DynamicSymbols();
  // These names must stay in the dynamic table for dlsym to find them; probe_plugin.cpp reaches
  // local_text_at_arrow_begin, local_text_at_arrow_end and ads_init_callback that way.
  for (const char* name :
       {"uml_incheritance_arrow", "uml_one_to_one_has_arrow", "uml_one_to_many_has_arrow",
        "uml_optional_has_arrow", "uml_optionalm_arrow", "uml_fat_arrow_size_1",
        "uml_fat_arrow_size_2", "uml_fat_arrow_size_3", "uml_fat_arrow_size_4", "uml_thin_arrow_1",
        "uml_thin_arrow_2", "uml_thin_arrow_3", "uml_thin_arrow_4", "uml_std_arrow_noFill",
        "uml_std_arrow_Fill", "uml_arrow_style1", "uml_arrow_style2", "uml_arrows_lib",
        "uml_boxes_lib", "uml_polymode_on", "uml_polymode_off", "uml_bring_the_toolbar_up",
        "draw_uml_big_arrow_gen", "draw_uml_big_arrow", "uml_has_arrow_generic",
        "draw_one_to_one_has_gen", "draw_one_to_one_has_xor", "fat_arrow_size_x_getAsSelSet",
        "fat_thin_arrow_getAsSelSet", "std_arrow_nofill_getAsSelSet", "std_arrow_fill_getAsSelSet",
        "local_uml_menu_contents", "local_arrow_start_p", "local_text_at_arrow_begin",
        "local_text_at_arrow_end", "local_object_generator_function", "ads_init_callback"})
    EXPECT_TRUE(symbols.count(name)) << name << " is not exported";
  for (const char* name : {"global_polyarrow", "local_size", "arrow_processor_and_placer",
                           "generic_xorview_function", "generic_freeze_function",
                           "ads_save_callback", "ads_exit_callback"})
    EXPECT_FALSE(symbols.count(name)) << name << " must stay private";
}

TEST(UmlkitExports, InitCallbackRegistersEveryMenuCommandAndOurFourNames) {
  // Compared as a sequence, so a changed order, a repeated registration or an extra command fails
  // just as a missing one does. A new command needs its pair here at the position where the init
  // callback registers it.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"UML_INCHERITANCE", "uml_incheritance_arrow"},
      {"UML_ONE_TO_ONE_HAS", "uml_one_to_one_has_arrow"},
      {"UML_ONE_TO_MANY_HAS", "uml_one_to_many_has_arrow"},
      {"UML_OPTIONAL_HAS", "uml_optional_has_arrow"},
      {"UML_WARR1", "uml_fat_arrow_size_1"},
      {"UML_WARR2", "uml_fat_arrow_size_2"},
      {"UML_WARR3", "uml_fat_arrow_size_3"},
      {"UML_WARR4", "uml_fat_arrow_size_4"},
      {"UML_TARR1", "uml_thin_arrow_1"},
      {"UML_TARR2", "uml_thin_arrow_2"},
      {"UML_TARR3", "uml_thin_arrow_3"},
      {"UML_TARR4", "uml_thin_arrow_4"},
      {"UML_DIMNOFILL", "uml_std_arrow_noFill"},
      {"UML_DIMFILL", "uml_std_arrow_Fill"},
      {"UML_ARROWSLIB", "uml_arrows_lib"},
      {"UML_BOXESLIB", "uml_boxes_lib"},
      {"UML_POLYMODE_ON", "uml_polymode_on"},
      {"UML_POLYMODE_OFF", "uml_polymode_off"},
      {"UML_OPTIONALM", "uml_optionalm_arrow"},
      {"UML_ARROW_STYLE1", "uml_arrow_style1"},
      {"UML_ARROW_STYLE2", "uml_arrow_style2"},
      {"UML_TOOLBAR", "uml_bring_the_toolbar_up"},
  };
  testutil::TempDir dir;
  // The command itself is of no interest: the test reads only the registration calls recorded in
  // the same run, and this command gets by with an empty list of answers.
  Outcome out = RunCommands(dir.path(), {"UML_POLYMODE_OFF"}, "");
  std::vector<std::pair<std::string, std::string>> registered;
  for (const json& call : out.Calls("ads_add_command_to_Korvane"))
    registered.emplace_back(call.at("args")[0], call.at("args")[1]);
  EXPECT_EQ(registered, expected);
}

// ---- The tool menu ----

class ToolMenu : public ::testing::Test {
 protected:
  // Gives each test separate work and host directories, so that the path of a loaded menu tells
  // which copy the lookup found.
  void SetUp() override {
    expected_ = testutil::ReadFile(std::string(korvane_paths::kSourceDir) +
                                   "/tests/plugins/uml/uml.mnu.expected");
    // Pins the reference file before it is used. If its 79 newlines were turned into CRLF, for
    // instance, it would have 846 + 79 = 925 bytes and stop the test here, not in a confusing
    // comparison later. A failed assertion in SetUp keeps the test body from running.
    ASSERT_EQ(expected_.size(), 846u);
    ASSERT_EQ(std::count(expected_.begin(), expected_.end(), '\n'), 79);
    ASSERT_EQ(mkdir((dir_ / "work").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ / "host").c_str(), 0755), 0);
  }
  Outcome Run(const std::vector<std::string>& commands) {
    Request request = Umlkit(commands);
    request.options = {"--host-dir", dir_ / "host"};
    // Set explicitly because RunHost would otherwise run in the parent directory, where neither
    // work nor host files lie directly.
    request.cwd = dir_ / "work";
    return RunHost(dir_.path(), request);
  }
  // Keeps call order and duplicates, so comparing the result checks the number of loads as well as
  // their paths.
  std::vector<std::string> LoadedPaths(const Outcome& out) {
    std::vector<std::string> paths;
    for (const json& call : out.Calls("ads_load_tool")) paths.push_back(call.at("args")[0]);
    return paths;
  }

  testutil::TempDir dir_;
  std::string expected_;
  // Its title, MINE, differs from the built-in UML, which shows whose text was loaded.
  const std::string edited_ = "\n\n\n\n#GEOMETRY 10 10 100 100\n#TITLE MINE\n\n*Only UML_WARR1\n";
};

// Both commands run in one host session, the first by its registered name and the second by its
// function name. The first finds no menu file, saves one and loads it; the second finds that file.
TEST_F(ToolMenu, FirstUseWritesTheBuiltInTextByteForByteAndTheSecondOnlyLoads) {
  Outcome out = Run({"UML_TOOLBAR", "uml_bring_the_toolbar_up"});
  const std::vector<json> saves = out.Calls("ads_save_tool");
  // One save for two commands shows that the second did not write the menu again.
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].at("args")[0], "uml.mnu");
  const std::string handed = saves[0].at("args")[1];
  EXPECT_EQ(handed.size(), 846u);
  EXPECT_EQ(handed, expected_);

  // The text handed to the host was checked above; this checks the file on disk, where a newline
  // translation could still have changed it.
  const std::string written = testutil::ReadFile(dir_ / "work/uml.mnu");
  EXPECT_EQ(written.size(), 846u);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 79);
  EXPECT_EQ(written.find('\r'), std::string::npos);
  EXPECT_EQ(written, expected_);
  EXPECT_FALSE(testutil::Exists(dir_ / "host/uml.mnu"));

  // Loaded by its bare name first, then by the path the lookup found.
  EXPECT_EQ(LoadedPaths(out), (std::vector<std::string>{"uml.mnu", dir_ / "work/uml.mnu"}));
  for (const json& load : out.Calls("ads_load_tool")) {
    EXPECT_EQ(load.at("ret"), 0);
    EXPECT_EQ(load.at("title"), "UML");
    EXPECT_EQ(load.at("items"), 29);
  }
  EXPECT_TRUE(out.Prompts().empty());
}

// A user's edits must survive: an existing file is neither saved over nor replaced by the built-in
// text.
TEST_F(ToolMenu, AnEditedCopyInTheWorkingDirectoryIsLoadedAsItIs) {
  testutil::WriteFile(dir_ / "work/uml.mnu", edited_);
  Outcome out = Run({"UML_TOOLBAR"});
  EXPECT_TRUE(out.Calls("ads_save_tool").empty());
  EXPECT_EQ(testutil::ReadFile(dir_ / "work/uml.mnu"), edited_);
  // One load, by full path; the load by bare name comes only after a save.
  EXPECT_EQ(LoadedPaths(out), std::vector<std::string>{dir_ / "work/uml.mnu"});
  EXPECT_EQ(out.Calls("ads_load_tool")[0].at("title"), "MINE");
}

TEST_F(ToolMenu, AnEditedCopyOnlyInTheHostDirectoryIsLoadedAndNothingIsWritten) {
  testutil::WriteFile(dir_ / "host/uml.mnu", edited_);
  // Run twice so that a write by the first command, or a second command that ignores the host
  // copy, would show up in the saves or the load paths.
  Outcome out = Run({"UML_TOOLBAR", "UML_TOOLBAR"});
  EXPECT_TRUE(out.Calls("ads_save_tool").empty());
  EXPECT_FALSE(testutil::Exists(dir_ / "work/uml.mnu"));
  EXPECT_EQ(testutil::ReadFile(dir_ / "host/uml.mnu"), edited_);
  EXPECT_EQ(LoadedPaths(out), (std::vector<std::string>{dir_ / "host/uml.mnu", dir_ / "host/uml.mnu"}));
}

// ---- The boxes library ----

TEST(UmlkitBoxes, SendsTheSameThreeLinesWhetherOrNotTheLibraryExists) {
  // The file's content is deliberately not a valid library, since only its presence varies between
  // the two passes.
  for (bool library_present : {false, true}) {
    SCOPED_TRACE(library_present ? "with umlboxes.dxl" : "without umlboxes.dxl");
    testutil::TempDir dir;
    if (library_present) testutil::WriteFile(dir / "umlboxes.dxl", "not really a library");
    Outcome out = RunCommands(dir.path(), {"UML_BOXESLIB", "uml_boxes_lib"}, "");
    const std::vector<json> scripts = out.Calls("ads_command");
    // One script for each spelling of the command, the registered name and the function name.
    ASSERT_EQ(scripts.size(), 2u);
    for (const json& call : scripts) EXPECT_EQ(call.at("args")[0], "BLOCKLIB\nBROWSE\numlboxes\n");
    EXPECT_TRUE(out.Prompts().empty());
    EXPECT_TRUE(out.entities().empty());
  }
}

}  // namespace
}  // namespace umltest
