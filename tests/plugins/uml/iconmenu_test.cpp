// The arrow icon menu: the library uml.slb built with the plug-in, and the keys that pick a
// command from it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "libbuilder.h"
#include "umlkit_host.h"

namespace umltest {
namespace {

const std::vector<std::string> kKeys = {"F", "NF", "T1", "T2", "T3", "T4", "W3", "WA1", "WA2", "WA4"};

// The bytes of one member of a library file.
std::string MemberBytes(const std::string& library, const std::string& name) {
  for (const libbuilder::Member& m : libbuilder::Members(testutil::ReadFile(library)))
    if (m.name == name) return m.bytes;
  ADD_FAILURE() << library << " has no member " << name;
  return "";
}

// A library of the given members, all holding the same slide bytes.
void WriteLibrary(const std::string& path, const std::vector<std::string>& names, const std::string& slide) {
  std::vector<libbuilder::Member> members;
  for (const std::string& name : names) members.push_back({name, slide});
  testutil::WriteFile(path, libbuilder::Library(members));
}

TEST(UmlSlb, HoldsTheTenArrowSlidesInKeyOrder) {
  const std::string data = testutil::ReadFile(korvane_paths::kUmlSlb);
  const std::vector<libbuilder::Member> members = libbuilder::Members(data);
  std::vector<std::string> names;
  for (const libbuilder::Member& m : members) names.push_back(m.name);
  EXPECT_EQ(names, kKeys);
  EXPECT_EQ(data.substr(0, libbuilder::kHeaderSize), libbuilder::Header());
  static const char kSlideId[] = "AutoCAD Slide\r\n\x1a";  // and a NUL
  for (const libbuilder::Member& m : members) {
    SCOPED_TRACE(m.name);
    const std::string& slide = m.bytes;
    ASSERT_GT(slide.size(), 31u + 2u);  // a level-2 header, records, the end record
    EXPECT_EQ(slide.compare(0, 17, std::string(kSlideId, 17)), 0);
    EXPECT_EQ(slide[17], 'V');
    EXPECT_EQ(slide[18], 2);
    EXPECT_EQ((unsigned char)slide[29], 0x34);  // test number 0x1234, least significant first
    EXPECT_EQ((unsigned char)slide[30], 0x12);
    EXPECT_EQ((unsigned char)slide[slide.size() - 1], 0xFC);  // the end-of-file record
  }
  // Every key draws its own picture.
  for (size_t i = 0; i < kKeys.size(); ++i)
    for (size_t k = i + 1; k < kKeys.size(); ++k)
      EXPECT_NE(MemberBytes(korvane_paths::kUmlSlb, kKeys[i]), MemberBytes(korvane_paths::kUmlSlb, kKeys[k]))
          << kKeys[i] << " and " << kKeys[k];
}

struct KeyCase {
  const char* key;
  const char* command;
};

const KeyCase kKeyCases[] = {
    {"F", "UML_DIMFILL"},  {"NF", "UML_DIMNOFILL"}, {"T1", "UML_TARR1"}, {"T2", "UML_TARR2"},
    {"T3", "UML_TARR3"},   {"T4", "UML_TARR4"},     {"W3", "UML_WARR3"}, {"WA1", "UML_WARR1"},
    {"WA2", "UML_WARR2"},  {"WA4", "UML_WARR4"},
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.key << " runs " << c.command; }

class IconMenuKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(IconMenuKey, RunsItsCommand) {
  const KeyCase& c = GetParam();
  testutil::TempDir dir;
  testutil::Run({"cp", korvane_paths::kUmlSlb, dir / "uml.slb"});
  const std::string points = "point 10,20\npoint 80,60\n";
  Outcome picked = RunCommands(dir.path(), {"UML_ARROWSLIB"}, std::string("pick ") + c.key + "\n" + points);
  const std::vector<json> menus = picked.Calls("ads_displ_mod_slb_icon_menu");
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].at("args"), json::array({"3x3", "uml.slb", "Select Arrow type"}));
  EXPECT_EQ(menus[0].at("ret"), c.key);

  testutil::TempDir direct_dir;
  Outcome direct = RunCommands(direct_dir.path(), {c.command}, points);
  ASSERT_FALSE(direct.entities().empty());
  EXPECT_EQ(picked.entities(), direct.entities());
}

INSTANTIATE_TEST_SUITE_P(Umlkit, IconMenuKey, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.key); });

TEST(IconMenu, FoundInTheHostDirectoryToo) {
  testutil::TempDir dir;
  ASSERT_EQ(mkdir((dir / "host").c_str(), 0755), 0);
  testutil::Run({"cp", korvane_paths::kUmlSlb, dir / "host/uml.slb"});
  Request request = Umlkit({"UML_ARROWSLIB"}, "pick WA1\npoint 0,0\npoint 100,0\n");
  request.options = {"--host-dir", dir / "host"};
  Outcome out = RunHost(dir.path(), request);
  EXPECT_EQ(out.entities().size(), 2u);
}

// Names that are not keys, exactly and with case, run nothing and show nothing: the answers
// hold only the pick, so a command that asked for a point would end the run with an error.
TEST(IconMenu, OtherNamesAndNoChoiceRunNothing) {
  const std::string slide = MemberBytes(korvane_paths::kUmlSlb, "W3");
  for (const char* answer : {"pick w3", "pick WA3", "pick f", "pick T5", "pick W", "cancel"}) {
    SCOPED_TRACE(answer);
    testutil::TempDir dir;
    WriteLibrary(dir / "uml.slb", {"F", "w3", "WA3", "f", "T5", "W"}, slide);
    Outcome out = RunCommands(dir.path(), {"UML_ARROWSLIB"}, std::string(answer) + "\n");
    EXPECT_EQ(out.Calls("ads_displ_mod_slb_icon_menu").size(), 1u);
    EXPECT_TRUE(out.Calls("ads_get_point2D").empty());
    EXPECT_TRUE(out.Prompts().empty());
    EXPECT_TRUE(out.entities().empty());
  }
}

TEST(IconMenu, NoLibraryAnywhereRunsNothing) {
  testutil::TempDir dir;
  Outcome out = RunCommands(dir.path(), {"UML_ARROWSLIB"}, "");
  ASSERT_EQ(out.Calls("ads_displ_mod_slb_icon_menu").size(), 1u);
  EXPECT_TRUE(out.Calls("ads_displ_mod_slb_icon_menu")[0].at("ret").is_null());
  EXPECT_TRUE(out.Prompts().empty());
  EXPECT_TRUE(out.entities().empty());
}

}  // namespace
}  // namespace umltest
