// BLOCKLIB through the real programs: the shipped libraries browsed from the menus that name
// them, where a library is looked up, the libraries it refuses, and a symbol drawn in hostsim
// that goes into a library with blklibadd and comes back into a DXF file.
#include <sys/stat.h>

#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "hostsim_driver.h"
#include "korvane_paths.h"
#include "testutil.h"

using hosttest::json;
using testutil::Contains;
using testutil::TempDir;

namespace {

const std::string kPluginDir = korvane_paths::kPluginDir;
const std::string kLibmenus = korvane_paths::kLibmenusPlugin;

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep))
    if (!part.empty()) out.push_back(part);
  return out;
}

hosttest::Outcome Drawn(const std::string& cwd, const std::string& plugin, const std::vector<std::string>& commands,
                        const std::string& answers, const std::vector<std::string>& options = {}) {
  hosttest::Request request = hosttest::MakeRequest(plugin, commands, answers, options);
  request.drawing = true;
  request.cwd = cwd;
  return hosttest::Run(request);
}

// The members of the libraries BLOCKLIB opened in the run, as its journal lists them.
std::vector<std::string> OpenedMembers(const hosttest::Outcome& o) {
  std::vector<std::string> names;
  for (const json& note : o.HostNotes("BLOCKLIB: block library opened"))
    for (const json& m : note.at("members")) names.push_back(m.get<std::string>());
  return names;
}

const json* OnlyInsert(const hosttest::Outcome& o) {
  const json& entities = o.entities();
  if (entities.size() != 1 || entities[0].at("type") != "insert") return nullptr;
  return &entities[0];
}

// Makes a block library of drawings (name -> the text of its .dxs, written beside the library)
// with slbtool and blklibadd.
void MakeLibrary(const TempDir& dir, const std::string& library, const std::vector<std::pair<std::string, std::string>>& members) {
  ASSERT_EQ(dir.Run(testutil::SlbtoolArgv({"create", library})).exit_code, 0);
  const size_t slash = library.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : library.substr(0, slash + 1);
  for (const auto& [name, text] : members) {
    testutil::WriteFile(dir / (folder + name + ".dxs"), text);
    const testutil::RunResult r = dir.Run({korvane_paths::kBlklibadd, library, folder + name + ".dxs"});
    ASSERT_TRUE(r.exit_code == 0 && Contains(r.out, "processed. Ok.")) << r.out << r.err;
  }
}

const char kBoxDxs[] =
    "{\"entities\":[\n"
    "{\"id\":1,\"type\":\"line\",\"points\":[[0,0,0],[4,0,0]],\"color\":1,\"layer\":0},\n"
    "{\"id\":2,\"type\":\"circle\",\"points\":[[2,2,0]],\"color\":7,\"layer\":0,\"radius\":1}\n"
    "]}\n";

// Every shipped library is sound, and every item of the menu that names it, through the real
// tool menu of libmenus, browses it: its first block is inserted.
TEST(BlockLibShipped, EveryMenuItemBrowsesASoundLibrary) {
  const std::vector<std::string> libraries = Split(korvane_paths::kBlockLibraries, ';');
  ASSERT_EQ(libraries.size(), 34u) << "umlboxes and the 33 libraries of the libmenus menus";
  for (const std::string& lib : libraries) {
    const testutil::RunResult r = testutil::Run(testutil::SlbtoolArgv({"verify", kPluginDir + "/" + lib + ".dxl"}));
    EXPECT_EQ(r.exit_code, 0) << lib << ": " << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, " blocks)")) << r.out;
  }

  TempDir dir;
  // LIBS writes libs.mnu into the working directory; its items are the labels to run.
  hosttest::Outcome menu = Drawn(dir.path(), kLibmenus, {"LIBS"}, "", {"--host-dir", kPluginDir});
  ASSERT_EQ(menu.status(), 0) << menu.run.err;
  std::vector<std::string> labels;
  for (const std::string& line : Split(testutil::ReadFile(dir / "libs.mnu"), '\n'))
    if (line[0] == '*') labels.push_back(line.substr(1, line.find(' ') - 1));
  ASSERT_EQ(labels.size(), 33u);
  for (const std::string& label : labels) {
    // The first run learns the library's members from the journal, the second inserts one.
    hosttest::Outcome look = Drawn(dir.path(), kLibmenus, {"LIBS", "MENU:" + label}, "cancel\n",
                                   {"--host-dir", kPluginDir});
    const std::vector<std::string> members = OpenedMembers(look);
    ASSERT_GE(members.size(), 4u) << label << ": " << look.run.err;
    hosttest::Outcome o = Drawn(dir.path(), kLibmenus, {"LIBS", "MENU:" + label},
                                "pick " + members[0] + "\npoint 10,20\ndefault\ndefault\n", {"--host-dir", kPluginDir});
    ASSERT_EQ(o.status(), 0) << label << ": " << o.run.err;
    EXPECT_TRUE(o.Warnings().empty()) << label;
    const json* insert = OnlyInsert(o);
    ASSERT_NE(insert, nullptr) << label << ": " << o.drawing.dump();
    EXPECT_EQ(insert->at("block"), members[0]);
    EXPECT_FALSE(o.drawing.at("blocks").at(members[0]).at("entities").empty()) << label;
  }
}

// COMPUTING and the UML boxes command send BLOCKLIB themselves.
TEST(BlockLibShipped, CommandsThatBrowseALibraryInsertItsBlock) {
  struct Case {
    std::string plugin, command, member;
  };
  for (const Case& c : {Case{kLibmenus, "COMPUTING", "SERVER"},
                        Case{korvane_paths::kUmlkitPlugin, "UML_BOXESLIB", "CLASS_ATTRIBUTES"}}) {
    TempDir dir;
    hosttest::Outcome o = Drawn(dir.path(), c.plugin, {c.command}, "pick " + c.member + "\npoint 0,0\ndefault\ndefault\n",
                                {"--host-dir", kPluginDir});
    ASSERT_EQ(o.status(), 0) << c.command << ": " << o.run.err;
    const json* insert = OnlyInsert(o);
    ASSERT_NE(insert, nullptr) << c.command << ": " << o.drawing.dump();
    EXPECT_EQ(insert->at("block"), c.member);
  }
}

// Typed: the keyword, the path, the block, the point (the block follows the cursor), the scale
// and the rotation in degrees; names of blocks in any case. Inserted twice, the block is defined once; a block of the
// same name but another drawing from another library gets a name of its own.
TEST(BlockLib, InsertsWithScaleAndRotationAndDefinesEachBlockOnce) {
  TempDir dir;
  MakeLibrary(dir, "one.dxl", {{"box", kBoxDxs}});
  std::string other = kBoxDxs;
  other.replace(other.find("\"radius\":1"), 10, "\"radius\":2");
  ASSERT_EQ(::mkdir((dir / "other").c_str(), 0755), 0);
  MakeLibrary(dir, "other/two.dxl", {{"box", other}});
  const std::string typed = "kword browse\nstring one\npick box\ndrag 3,4\npoint 10,20\ndouble 2\nint 90\n";
  hosttest::Outcome o = Drawn(dir.path(), kLibmenus, {"BLOCKLIB", "BLOCKLIB", "BLOCKLIB"},
                              typed + "kword BROWSE\nstring one.dxl\npick BOX\npoint 0,0\ndefault\ndefault\n" +
                                  "kword BROWSE\nstring other/two\npick BOX\npoint 5,5\ndefault\ndefault\n");
  ASSERT_EQ(o.status(), 0) << o.run.err;
  // The insertion point is asked under a rubber band: it takes the cursor's moves.
  const std::vector<json> drags = o.HostNotes("drag");
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0].at("point"), json::parse("[3,4,0]"));
  EXPECT_EQ(drags[0].at("callback"), "host command");
  const json& e = o.entities();
  ASSERT_EQ(e.size(), 3u) << o.drawing.dump();
  EXPECT_EQ(e[0].at("block"), "BOX");
  EXPECT_EQ(e[0].at("points")[0], json::parse("[10,20,0]"));
  EXPECT_EQ(e[0].at("scale"), 2);
  EXPECT_NEAR(e[0].at("angle").get<double>(), M_PI / 2, 1e-12);
  EXPECT_EQ(e[1].at("block"), "BOX");
  EXPECT_EQ(e[1].at("scale"), 1);
  EXPECT_EQ(e[1].at("angle"), 0);
  EXPECT_EQ(e[2].at("block"), "BOX-2");
  const json& blocks = o.drawing.at("blocks");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks.at("BOX").at("entities")[1].at("radius"), 1);
  EXPECT_EQ(blocks.at("BOX-2").at("entities")[1].at("radius"), 2);
}

// The working directory first, then --host-dir, then each --lib-dir in the order given.
TEST(BlockLib, LooksInTheWorkingDirectoryThenTheHostDirectoryThenEachLibDirInOrder) {
  TempDir dir;
  for (const char* d : {"work", "host", "a", "b"}) ASSERT_EQ(::mkdir((dir / d).c_str(), 0755), 0);
  for (const char* d : {"host", "a", "b"}) {
    MakeLibrary(dir, std::string(d) + "/same.dxl", {{std::string(d) + "_only", kBoxDxs}});
  }
  struct Case {
    std::vector<std::string> options;
    bool in_work;
    const char* found;
  };
  const std::string host = dir / "host", a = dir / "a", b = dir / "b";
  const Case cases[] = {
      {{"--lib-dir", a, "--lib-dir", b}, false, "A_ONLY"},
      {{"--lib-dir", b, "--lib-dir", a}, false, "B_ONLY"},
      {{"--host-dir", host, "--lib-dir", a}, false, "HOST_ONLY"},
      {{"--host-dir", host, "--lib-dir", a}, true, "WORK_ONLY"},
  };
  for (const Case& c : cases) {
    if (c.in_work) MakeLibrary(dir, "work/same.dxl", {{"work_only", kBoxDxs}});
    hosttest::Outcome o = Drawn(dir / "work", kLibmenus, {"BLOCKLIB"}, "kword BROWSE\nstring same\ncancel\n", c.options);
    EXPECT_EQ(OpenedMembers(o), std::vector<std::string>{c.found}) << c.found << ": " << o.run.err;
  }
}

// A library that is nowhere, is damaged, holds a member that is no drawing or a slide, or that
// a menu names outside the folders it is looked up in: a warning that names it, nothing
// inserted, and the run goes on with the next command.
TEST(BlockLib, ALibraryItCannotUseIsAWarningThatNamesItAndTheRunGoesOn) {
  TempDir dir;
  testutil::WriteFile(dir / "junk.dxl", "this is no library at all, only text that goes on a while\n");
  MakeLibrary(dir, "notdrawing.dxl", {{"good", kBoxDxs}, {"prose", "a drawing? no, prose\n"}});
  MakeLibrary(dir, "badkind.dxl", {{"odd", "{\"entities\":[{\"type\":\"hexagon\",\"points\":[]}]}\n"}});
  ASSERT_EQ(dir.Run(testutil::SlbtoolArgv({"create", "slides.dxl"})).exit_code, 0);
  ASSERT_EQ(dir.Run({korvane_paths::kSldlibadd, "slides.dxl", testutil::ExamplesDir() + "/velisp-slide_kz.sld"}).exit_code, 0);
  ASSERT_EQ(::mkdir((dir / "inner").c_str(), 0755), 0);
  struct Case {
    const char* path;
    std::vector<std::string> warned;  // what the warning says, in part
  };
  const Case cases[] = {
      {"nowhere", {"block library nowhere is neither nowhere nor nowhere.dxl in the working directory"}},
      {"junk", {"junk.dxl", "nothing inserted"}},
      {"notdrawing", {"notdrawing.dxl", "member PROSE holds a damaged drawing: line 1"}},
      {"badkind", {"badkind.dxl", "member ODD holds a damaged drawing", "\"hexagon\" is no kind of entity"}},
      {"slides", {"slides.dxl", "member VELISP-SLIDE_KZ is not a block"}},
  };
  for (const Case& c : cases) {
    hosttest::Outcome o = Drawn(dir.path(), kLibmenus, {"BLOCKLIB", "LINE"},
                                "kword BROWSE\nstring " + std::string(c.path) + "\npoint 0,0\npoint 1,1\ndefault\n");
    EXPECT_EQ(o.status(), 0) << c.path << ": " << o.run.err;
    ASSERT_EQ(o.Warnings().size(), 1u) << c.path << ": " << o.run.err;
    for (const std::string& part : c.warned) EXPECT_TRUE(Contains(o.Warnings()[0], part)) << o.Warnings()[0];
    EXPECT_TRUE(Contains(o.run.err, "hostsim: warning: BLOCKLIB: block library")) << o.run.err;
    ASSERT_EQ(o.entities().size(), 1u) << c.path;
    EXPECT_EQ(o.entities()[0].at("type"), "line") << "the run went on with LINE";
  }

  // A menu item may name a relative path only; the user may type any.
  MakeLibrary(dir, "up.dxl", {{"up", kBoxDxs}});
  testutil::WriteFile(dir / "inner/libs.mnu",
                      "\n\n\n\n#GEOMETRY 1 1 100 100\n#TITLE LIBS\n\n*Up BLOCKLIB\nBROWSE\n../up\n\n\n");
  hosttest::Outcome menu = Drawn(dir / "inner", kLibmenus, {"LIBS", "MENU:Up"}, "");
  ASSERT_EQ(menu.Warnings().size(), 1u) << menu.run.err;
  EXPECT_TRUE(Contains(menu.Warnings()[0], "block library ../up is outside the folders")) << menu.Warnings()[0];
  hosttest::Outcome typed = Drawn(dir / "inner", kLibmenus, {"BLOCKLIB"}, "kword BROWSE\nstring ../up\npick UP\npoint 0,0\ndefault\ndefault\n");
  EXPECT_TRUE(typed.Warnings().empty()) << typed.run.err;
  EXPECT_NE(OnlyInsert(typed), nullptr) << typed.drawing.dump();
}

// A member in DXF is read as well; what it holds that the drawing cannot is left out with a
// warning that names the member, and the rest is inserted.
TEST(BlockLib, ADxfMemberIsInsertedWithoutWhatTheDrawingCannotHold) {
  TempDir dir;
  MakeLibrary(dir, "dxf.dxl",
              {{"pipe", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n6\n21\n0\n"
                        "0\nELLIPSE\n8\n0\n10\n3\n20\n0\n11\n2\n21\n0\n40\n0.5\n0\nENDSEC\n0\nEOF\n"}});
  hosttest::Outcome o = Drawn(dir.path(), kLibmenus, {"BLOCKLIB"}, "kword BROWSE\nstring dxf\npick PIPE\npoint 1,1\ndefault\ndefault\n");
  ASSERT_EQ(o.status(), 0) << o.run.err;
  ASSERT_EQ(o.Warnings().size(), 1u) << o.run.err;
  EXPECT_TRUE(Contains(o.Warnings()[0], "dxf.dxl member PIPE: ")) << o.Warnings()[0];
  EXPECT_TRUE(Contains(o.Warnings()[0], "ELLIPSE")) << o.Warnings()[0];
  ASSERT_NE(OnlyInsert(o), nullptr) << o.drawing.dump();
  const json& block = o.drawing.at("blocks").at("PIPE").at("entities");
  ASSERT_EQ(block.size(), 1u);
  EXPECT_EQ(block[0].at("type"), "line");
}

bool PythonHas(const std::string& module) {
  return testutil::Run({"/usr/bin/python3", "-c", "import " + module}).exit_code == 0;
}

// A symbol drawn in hostsim, saved as a drawing, added to a library with blklibadd and inserted
// with BLOCKLIB comes out of the DXF file as a block reference whose block holds the same
// entities, where the host drew them.
TEST(BlockLibLoop, ASymbolDrawnInHostsimComesBackFromItsLibraryIntoTheDxf) {
  if (!PythonHas("ezdxf")) GTEST_SKIP() << "/usr/bin/python3 cannot import ezdxf (Debian's python3-ezdxf)";
  TempDir dir;
  hosttest::Request draw = hosttest::MakeRequest(kLibmenus, {"LINE", "TEXT"},
                                                 "point 0,0\npoint 8,0\npoint 8,3\ndefault\nstring V\npoint 4,1.5\n",
                                                 {"--dxs", dir / "valve.dxs"});
  draw.cwd = dir.path();
  hosttest::Outcome drawn = hosttest::Run(draw);
  ASSERT_EQ(drawn.status(), 0) << drawn.run.err;
  ASSERT_EQ(dir.Run(testutil::SlbtoolArgv({"create", "mine.dxl"})).exit_code, 0);
  const testutil::RunResult add = dir.Run({korvane_paths::kBlklibadd, "mine.dxl", "valve.dxs"});
  ASSERT_EQ(add.exit_code, 0) << add.out;
  hosttest::Outcome o = Drawn(dir.path(), kLibmenus, {"BLOCKLIB"},
                              "kword BROWSE\nstring mine\npick VALVE\npoint 100,50\nint 2\nint 90\n",
                              {"--dxf", dir / "out.dxf"});
  ASSERT_EQ(o.status(), 0) << o.run.err;
  const testutil::RunResult py = testutil::Run(
      {"/usr/bin/python3", "-c",
       "import ezdxf, sys\n"
       "d = ezdxf.readfile(sys.argv[1])\n"
       "for i in d.modelspace():\n"
       "  print(i.dxftype(), i.dxf.name, round(i.dxf.insert.x, 6), round(i.dxf.insert.y, 6), i.dxf.xscale, i.dxf.rotation)\n"
       "  for e in d.blocks.get(i.dxf.name):\n"
       "    if e.dxftype() == 'LINE': print('LINE', tuple(e.dxf.start)[:2], tuple(e.dxf.end)[:2])\n"
       "    else: print(e.dxftype(), e.dxf.text, tuple(e.dxf.insert)[:2], e.dxf.height)\n"
       "  for e in i.virtual_entities():\n"
       "    if e.dxftype() == 'LINE': print('AT', [round(v, 6) for v in tuple(e.dxf.start)[:2] + tuple(e.dxf.end)[:2]])\n",
       dir / "out.dxf"});
  ASSERT_EQ(py.exit_code, 0) << py.err;
  EXPECT_EQ(py.out,
            "INSERT VALVE 100.0 50.0 2.0 90.0\n"
            "LINE (0.0, 0.0) (8.0, 0.0)\n"
            "LINE (8.0, 0.0) (8.0, 3.0)\n"
            "TEXT V (4.0, 1.5) 2.5\n"
            "AT [100.0, 50.0, 100.0, 66.0]\n"
            "AT [100.0, 66.0, 94.0, 66.0]\n");
}

}  // namespace
