// Drawings opened with --open (hostsim's JSON drawing, DXF files of other programs, compressed
// block drawings) and every kind of entity and a block written back by each writer, read with
// independent readers: ezdxf, Python's XML parser, the slide parser.
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "hostsim_driver.h"
#include "korvane_paths.h"
#include "slide.h"
#include "testutil.h"

using hosttest::json;
using testutil::Contains;
using testutil::PythonHas;
using testutil::ReadFile;
using testutil::TempDir;

namespace {

const std::string kHostsim = korvane_paths::kHostsim;

// Every new kind and a block whose insert is moved, scaled five times and turned 30 degrees;
// each entity in a colour of its own, so that the slide's shapes can be told apart.
const char kAllKinds[] =
    "{\"blocks\":{\n"
    "\"RES\":{\"base\":[1,1,0],\"entities\":[\n"
    "{\"type\":\"line\",\"points\":[[1,1,0],[3,1,0]],\"color\":2},\n"
    "{\"type\":\"circle\",\"points\":[[2,1,0]],\"color\":4,\"radius\":0.5},\n"
    "{\"type\":\"arc\",\"points\":[[2,1,0]],\"color\":8,\"radius\":1,\"start\":0,\"end\":3.141592653589793},\n"
    "{\"type\":\"text\",\"points\":[[1,2,0]],\"color\":9,\"text\":\"R1\",\"height\":0.5}\n"
    "]}},\n"
    "\"entities\":[\n"
    "{\"type\":\"line\",\"points\":[[0,0,0],[100,0,0]]},\n"
    "{\"type\":\"circle\",\"points\":[[20,20,0]],\"color\":1,\"radius\":10},\n"
    "{\"type\":\"arc\",\"points\":[[50,20,0]],\"color\":5,\"radius\":10,\"start\":0,\"end\":1.5707963267948966},\n"
    "{\"type\":\"polyline\",\"points\":[[60,40,0],[80,40,0],[80,60,0]],\"color\":3,\"width\":2,\"end_width\":0.5},\n"
    "{\"type\":\"polyline\",\"points\":[[0,40,0],[10,40,0],[10,50,0],[0,50,0]],\"color\":6,\"closed\":true},\n"
    "{\"type\":\"insert\",\"points\":[[30,60,0]],\"block\":\"RES\",\"scale\":5,\"angle\":0.5235987755982988},\n"
    "{\"type\":\"trace\",\"points\":[[0,80,0],[40,80,0]],\"color\":12,\"width\":3},\n"
    "{\"type\":\"pie\",\"points\":[[70,80,0]],\"color\":11,\"radius\":8,\"start\":0,\"end\":2}\n"
    "]}\n";

// Nothing here sets a working directory, so callers name their files by paths under their own
// TempDir. The result comes back unchecked: a caller looks at exited before it trusts exit_code.
testutil::RunResult Hostsim(const std::vector<std::string>& args) {
  std::vector<std::string> argv{kHostsim};
  argv.insert(argv.end(), args.begin(), args.end());
  return testutil::Run(argv);
}

// With -c, Python puts "-c" itself in sys.argv[0], so the first of args is the script's
// sys.argv[1]. A script that raises ends with a non-zero status, which the callers turn into a
// failure showing its stderr.
testutil::RunResult Python(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return testutil::Run(argv);
}

// Each test gets a fresh directory and its own run of hostsim, which opens kAllKinds and writes it
// in five formats without a plug-in or a command. The tests then look at the output files from
// different sides, so a change to kAllKinds shifts the expected numbers in all of them.
class HostsimEveryKind : public testing::Test {
 protected:
  // A fatal failure here keeps googletest from running the test body, so the tests may take the
  // five files as written.
  void SetUp() override {
    testutil::WriteFile(dir_ / "all.json", kAllKinds);
    // One run writes all the formats, so differences between them come from the writers and not
    // from separate readings of the input.
    const auto r = Hostsim({"--open", dir_ / "all.json", "--drawing", dir_ / "d.json", "--svg", dir_ / "d.svg", "--dxf",
                            dir_ / "d.dxf", "--sld", dir_ / "d.sld", "--dxs", dir_ / "d.dxs"});
    ASSERT_TRUE(r.exited && r.exit_code == 0) << r.err;
    // Warnings go to stderr, so an empty one shows that the drawing was read and written without
    // any complaint about a kind of entity.
    ASSERT_EQ(r.err, "");
  }
  TempDir dir_;
};

// The test goes from the parsed JSON to a round trip: first single values, then the bytes of the
// same drawing opened again.
TEST_F(HostsimEveryKind, TheDrawingFileKeepsEveryKindAndTheBlockAndADxsComesBackTheSame) {
  const json d = json::parse(ReadFile(dir_ / "d.json"));
  // Only the entities of the drawing itself count. The four inside block RES stay under "blocks".
  ASSERT_EQ(d["entities"].size(), 8u);
  std::vector<std::string> types;
  for (const json& e : d["entities"]) types.push_back(e["type"]);
  // The order is that of kAllKinds. The checks below pick entities by index, so they rest on this
  // one: 3 is the tapered polyline, 4 the closed one, 5 the insert.
  EXPECT_EQ(types, (std::vector<std::string>{"line", "circle", "arc", "polyline", "polyline", "insert", "trace", "pie"}));
  EXPECT_EQ(d["entities"][5]["id"], 6);  // numbered from 1 in file order
  EXPECT_EQ(d["entities"][5]["block"], "RES");
  EXPECT_EQ(d["entities"][3]["end_width"], 0.5);
  EXPECT_EQ(d["entities"][4]["closed"], true);
  EXPECT_EQ(d["blocks"]["RES"]["base"], json::array({1, 1, 0}));
  EXPECT_EQ(d["blocks"]["RES"]["entities"][3]["text"], "R1");

  // The block drawing is the drawing file; opened again, plain or compressed, it gives the
  // same drawing byte for byte.
  EXPECT_EQ(ReadFile(dir_ / "d.dxs"), ReadFile(dir_ / "d.json"));
  // The path is passed as $1 (the extra "sh" fills $0), so the shell never splits or expands it.
  // With -c gzip writes to stdout and leaves d.dxs in place for the plain round below, and -n
  // keeps the file's name and time out of the header.
  auto r = testutil::Run({"/bin/sh", "-c", "gzip -n -c \"$1\" > \"$1.gz\"", "sh", dir_ / "d.dxs"});
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.err;
  // The bytes can match only because numbering from 1 in file order gives a reopened entity the id
  // it had before.
  for (const std::string in : {"d.dxs", "d.dxs.gz"}) {
    r = Hostsim({"--open", dir_ / in, "--drawing", dir_ / "again.json"});
    ASSERT_TRUE(r.exited && r.exit_code == 0) << in << ": " << r.err;
    EXPECT_EQ(ReadFile(dir_ / "again.json"), ReadFile(dir_ / "d.json")) << in;
  }
}

// The script prints the tags in drawing order, then the insert's group, then the numbers of a
// circle, an arc and the scaled block, to be compared as one text.
TEST_F(HostsimEveryKind, SvgHasAShapeForEachKindAndTheInsertAsAGroupOfItsBlock) {
  if (!PythonHas("xml.etree.ElementTree")) GTEST_SKIP() << "/usr/bin/python3 cannot parse XML";
  // SVG's y axis points down, so the drawing sits in a group flipped by scale(1,-1). Inside it the
  // coordinates are the drawing's own, which is why the circle is still expected at 20 20. If no
  // group has exactly that transform, the [0] raises and the script fails.
  const char* script =
      "import sys, xml.etree.ElementTree as E\n"
      "ns = '{http://www.w3.org/2000/svg}'\n"
      "r = E.parse(sys.argv[1]).getroot()\n"
      "g = [x for x in r.iter(ns + 'g') if x.get('transform') == 'scale(1,-1)'][0]\n"
      "print(' '.join(x.tag[len(ns):] for x in g))\n"
      "b = g.find(ns + 'g')\n"
      "print(b.get('data-block'), ' '.join(x.tag[len(ns):] for x in b))\n"
      "print(g[1].get('cx'), g[1].get('cy'), g[1].get('r'), g[1].get('fill'))\n"
      "print(g[2].get('d'))\n"
      "print(b[1].get('r'), b[3].text)\n";
  // Two expected values worked out: the arc about (50,20) with radius 10 from 0 to 90 degrees
  // starts at (60,20) and ends at (50,30), and the block's circle of radius 0.5 under scale 5 has
  // radius 2.5.
  const auto r = Python(script, {dir_ / "d.svg"});
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.err;
  EXPECT_EQ(r.out,
            "line circle path path polygon g polygon path\n"
            "RES line circle path text\n"
            "20 20 10 none\n"
            "M 60 20 A 10 10 0 0 1 50 30\n"
            "2.5 R1\n");
}

// Numbers are printed with six decimals, without trailing zeros and with tiny values as 0, so
// rounding noise or a "-0" cannot upset the comparison. SOLID entities are skipped by the script,
// so the expected text says nothing about them.
TEST_F(HostsimEveryKind, DxfReadsBackWithEzdxfEveryEntityAndTheBlockWhereItWasDrawn) {
  if (!PythonHas("ezdxf")) GTEST_SKIP() << "/usr/bin/python3 cannot import ezdxf (Debian's python3-ezdxf)";
  // The block's entities through ezdxf's virtual entities of the INSERT: where the insert draws
  // them, as ezdxf itself places them.
  const char* script =
      "import sys, ezdxf\n"
      "doc = ezdxf.readfile(sys.argv[1])\n"
      "f = lambda v: ('%.6f' % (0.0 if abs(v) < 5e-7 else v)).rstrip('0').rstrip('.')\n"
      "p = lambda v: '(' + ','.join(f(c) for c in tuple(v)[:2]) + ')'\n"
      "def show(e, pre=''):\n"
      "    t = e.dxftype()\n"
      "    if t == 'CIRCLE': print(pre + t, e.dxf.color, p(e.dxf.center), f(e.dxf.radius))\n"
      "    elif t == 'ARC': print(pre + t, e.dxf.color, p(e.dxf.center), f(e.dxf.radius), f(e.dxf.start_angle % 360), f(e.dxf.end_angle % 360))\n"
      "    elif t == 'LINE': print(pre + t, e.dxf.color, p(e.dxf.start), p(e.dxf.end))\n"
      "    elif t == 'TEXT': print(pre + t, e.dxf.color, p(e.dxf.insert), f(e.dxf.height), f(e.dxf.rotation), e.dxf.text)\n"
      "    elif t == 'POLYLINE': print(pre + t, e.dxf.color, e.is_closed, ' '.join(p(v.dxf.location) + '/' + f(v.dxf.start_width) + '/' + f(v.dxf.end_width) for v in e.vertices))\n"
      "    elif t == 'INSERT':\n"
      "        print(pre + t, e.dxf.name, p(e.dxf.insert), f(e.dxf.xscale), f(e.dxf.yscale), f(e.dxf.rotation))\n"
      "        for v in e.virtual_entities(): show(v, '  ')\n"
      "    else: print(pre + t)\n"
      "for e in doc.modelspace():\n"
      "    if e.dxftype() not in ('SOLID',): show(e)\n"
      "print('base', p(doc.blocks.get('RES').block.dxf.base_point))\n"
      "print('errors', len(doc.audit().errors))\n";
  // How a block point is placed: take off the base (1,1), scale by 5, turn by 30 degrees, add
  // (30,60). The line's end (3,1) becomes (2,0), (10,0), (8.660254,5) and at last (38.660254,65).
  // The pie comes out as a line, an arc and a line; its end of 2 radians is 114.591559 degrees.
  const auto r = Python(script, {dir_ / "d.dxf"});
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.err;
  // The wide polyline tapers from 2 to 0.5 over its 40 units: 1.25 at its corner.
  EXPECT_EQ(r.out,
            "LINE 7 (0,0) (100,0)\n"
            "CIRCLE 1 (20,20) 10\n"
            "ARC 5 (50,20) 10 0 90\n"
            "POLYLINE 3 False (60,40)/2/1.25 (80,40)/1.25/0.5 (80,60)/0.5/0.5\n"
            "POLYLINE 6 True (0,40)/0/0 (10,40)/0/0 (10,50)/0/0 (0,50)/0/0\n"
            "INSERT RES (30,60) 5 5 30\n"
            "  LINE 2 (30,60) (38.660254,65)\n"
            "  CIRCLE 4 (34.330127,62.5) 2.5\n"
            "  ARC 8 (34.330127,62.5) 5 30 210\n"
            "  TEXT 9 (27.5,64.330127) 2.5 30 R1\n"
            "TRACE\n"
            "LINE 11 (70,80) (78,80)\n"
            "ARC 11 (70,80) 8 0 114.591559\n"
            "LINE 11 (66.670825,87.274379) (70,80)\n"
            "base (1,1)\n"
            "errors 0\n");
}

// A slide keeps no kinds of entity, only coloured vectors and fills. The test counts the shapes by
// colour, which works because kAllKinds gives each entity a colour of its own.
TEST_F(HostsimEveryKind, SlideDrawsCirclesAndArcsAsVectorsAndTheBlockFlattened) {
  const std::string bytes = ReadFile(dir_ / "d.sld");
  Slide slide;
  std::string problem;
  ASSERT_TRUE(ParseSlide((const unsigned char*)bytes.data(), bytes.size(), &slide, &problem)) << problem;
  // The key is the colour and the value the number of shapes in it. A colour that was never drawn
  // has no entry, so a shape in an unexpected colour also breaks the comparison.
  std::map<int, int> vectors, fills;
  std::vector<SlidePoint> circle;
  slide.shapes.ForEach([&](const SlideShape& s) {
    (s.fill ? fills : vectors)[s.colour]++;
    // Both ends of each vector are taken, as an unfilled shape uses its first two points. In a
    // closed ring every corner then appears twice, which leaves the mean below at the centre.
    if (!s.fill && s.colour == 1) circle.insert(circle.end(), s.points, s.points + 2);
  });
  // Whole turns in 36 vectors, a quarter in 9, a half in 18; the wide polyline as two filled
  // quadrilaterals with their outlines; the block's line, circle, arc and text in their colours.
  EXPECT_EQ(vectors, (std::map<int, int>{{7, 1}, {1, 36}, {5, 9}, {3, 8}, {6, 4}, {2, 1}, {4, 36}, {8, 18}, {9, 4},
                                         {12, 4}, {11, 26}}));
  // The wide polyline in colour 3 has 2 fills and 2 times 4 outline vectors, hence the 8 above.
  // The trace in colour 12 has 1 fill and 4 vectors, and the pie in colour 11 has 1 fill.
  EXPECT_EQ(fills, (std::map<int, int>{{3, 2}, {12, 1}, {11, 1}}));
  // The circle's vectors lie on a circle (to the pixel).
  double cx = 0, cy = 0;
  // The centre is not known in slide pixels, so it is taken as the mean of the ring's 72 end
  // points, two for each of the 36 vectors.
  for (const SlidePoint& p : circle) {
    cx += p.x;
    cy += p.y;
  }
  cx /= (double)circle.size();
  cy /= (double)circle.size();
  // The start values lie outside any distance on a slide, so the first point replaces low, and
  // high grows from 0.
  double low = 1e9, high = 0;
  for (const SlidePoint& p : circle) {
    const double d = std::hypot(p.x - cx, p.y - cy);
    low = std::min(low, d);
    high = std::max(high, d);
  }
  // Without a lower bound, a circle shrunk to almost a point would pass the next check too.
  EXPECT_GT(low, 20);
  // The tolerance leaves room for corners rounded to whole pixels, which moves each a little off
  // the true circle.
  EXPECT_LT(high - low, 1.5);
}

// Entity 6 is the insert, and the whole block is picked through that one number.
TEST(HostsimOpen, AnOpenedEntityIsPickedByItsNumberAndAnInsertIsOneEntity) {
  TempDir dir;
  testutil::WriteFile(dir / "all.json", kAllKinds);
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {"--open", dir / "all.json"}, korvane_paths::kHostsimProbePlugin,
                                          {"probe_entity"}, "entity 6\n");
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_EQ(run.Prompts(), std::vector<std::string>{"entity 6"});
  ASSERT_FALSE(run.HostNotes("drawing opened").empty());
  // Eight, as in the file: the insert counts once and the contents of RES not at all.
  EXPECT_EQ(run.HostNotes("drawing opened")[0]["entities"], 8);
  // The block's own entities are no entities of the drawing.
  run = hosttest::RunIn(dir.path(), {"--open", dir / "all.json"}, korvane_paths::kHostsimProbePlugin, {"probe_entity"},
                        "entity 9\n");
  // Nine is the first number past the drawing's eight. Were the block's four entities numbered as
  // well, it would exist and the run would not end with 3.
  EXPECT_EQ(run.status(), 3);
  EXPECT_TRUE(Contains(run.run.err, "the drawing has no entity 9")) << run.run.err;
}

// The first run makes its own input for the second: probe_shapes draws, then probe_entity asks for
// an entity with no answers given, and the run stops there.
TEST(HostsimOpen, TheDrawingOfARunCutShortOpensWithAWarningThatSaysSo) {
  TempDir dir;
  // An answers error leaves the drawing so far, marked as incomplete.
  hosttest::Outcome cut = hosttest::RunIn(dir.path(), {"--drawing", dir / "cut.json"}, korvane_paths::kHostsimProbePlugin,
                                          {"probe_shapes", "probe_entity"}, "");
  // The same status as for an answer that names no entity. The drawing must be written all the
  // same, since the next run opens it.
  ASSERT_EQ(cut.status(), 3) << cut.run.err;
  // An incomplete drawing is still opened and the status is 0. The warning carries the error that
  // ended the earlier run.
  const auto r = Hostsim({"--open", dir / "cut.json", "--drawing", dir / "again.json"});
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.err;
  EXPECT_TRUE(Contains(r.err, "hostsim: warning: " + (dir / "cut.json") +
                                  ": the drawing is of a run that ended on an error: no answer left for ads_get_entity"))
      << r.err;
  // What was drawn before the cut is kept.
  EXPECT_EQ(json::parse(ReadFile(dir / "again.json"))["entities"].size(), 6u);
}

// Makes DXF files of both releases with ezdxf: a block drawn by an insert, the kinds hostsim
// draws, a centred text, a layer of a name with its colour, and entities it does not draw.
const char kEzdxfDrawings[] =
    "import sys, ezdxf\n"
    "for ver in ('R12', 'R2010'):\n"
    "    doc = ezdxf.new(ver)\n"
    "    doc.layers.new('walls', dxfattribs={'color': 3})\n"
    "    msp = doc.modelspace()\n"
    "    blk = doc.blocks.new('RES', base_point=(1, 1))\n"
    "    blk.add_line((1, 1), (3, 1), dxfattribs={'color': 2})\n"
    "    blk.add_circle((2, 1), 0.5)\n"
    "    blk.add_arc((2, 1), 1, 0, 180)\n"
    "    msp.add_line((0, 0), (10, 0), dxfattribs={'color': 1, 'layer': 'walls'})\n"
    "    msp.add_circle((5, 5), 2, dxfattribs={'layer': 'walls'})\n"
    "    msp.add_arc((5, 5), 3, 0, 90)\n"
    "    msp.add_text('Caf\\u00e9 \\u2126', dxfattribs={'height': 2.5}).set_pos((4, 2), align='MIDDLE_CENTER')\n"
    "    if ver == 'R12':\n"
    "        msp.add_polyline2d([(0, 0), (4, 0), (4, 4)], dxfattribs={'default_start_width': 0.5, 'default_end_width': 0.5})\n"
    "    else:\n"
    "        msp.add_lwpolyline([(0, 0), (4, 0), (4, 4)], dxfattribs={'const_width': 0.5})\n"
    "        msp.add_ellipse((0, 0), (2, 0), 0.5)\n"
    "        msp.add_mtext('notes')\n"
    "    msp.add_solid([(0, 0), (1, 0), (0, 1)])\n"
    "    msp.add_blockref('RES', (10, 10), dxfattribs={'xscale': 2, 'yscale': 2, 'rotation': 90})\n"
    "    doc.saveas(sys.argv[1] + '/ezdxf_' + ver + '.dxf')\n";

// The virtual entities of every INSERT as ezdxf places them, one line each.
const char kEzdxfInsertParts[] =
    "import sys, ezdxf\n"
    "f = lambda v: ('%.6f' % (0.0 if abs(v) < 5e-7 else v)).rstrip('0').rstrip('.')\n"
    "p = lambda v: '(' + ','.join(f(c) for c in tuple(v)[:2]) + ')'\n"
    "for e in ezdxf.readfile(sys.argv[1]).modelspace().query('INSERT'):\n"
    "    for v in e.virtual_entities():\n"
    "        t = v.dxftype()\n"
    "        if t == 'LINE': print(t, p(v.dxf.start), p(v.dxf.end))\n"
    "        elif t == 'CIRCLE': print(t, p(v.dxf.center), f(v.dxf.radius))\n"
    "        elif t == 'ARC': print(t, p(v.dxf.center), f(v.dxf.radius), f(v.dxf.start_angle % 360), f(v.dxf.end_angle % 360))\n";

// The same expectations hold for both releases except for the kinds that only R2010 gets. At the
// end each drawing is written back as DXF and its insert compared with the original through ezdxf.
TEST(HostsimOpen, DxfFilesOfEzdxfOpenWithWhatHostsimDrawsAndTheRestNamed) {
  if (!PythonHas("ezdxf")) GTEST_SKIP() << "/usr/bin/python3 cannot import ezdxf (Debian's python3-ezdxf)";
  TempDir dir;
  // One call writes both files, ezdxf_R12.dxf and ezdxf_R2010.dxf, and the loop builds the same
  // names.
  auto r = Python(kEzdxfDrawings, {dir.path()});
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.err;
  for (const std::string ver : {"R12", "R2010"}) {
    SCOPED_TRACE(ver);
    const std::string in = dir / ("ezdxf_" + ver + ".dxf");
    // The JSON shows what was understood of the file, the DXF is for the comparison at the end.
    r = Hostsim({"--open", in, "--drawing", dir / "d.json", "--dxf", dir / "d.dxf"});
    ASSERT_TRUE(r.exited && r.exit_code == 0) << r.err;
    const json d = json::parse(ReadFile(dir / "d.json"));
    std::vector<std::string> types;
    for (const json& e : d["entities"]) types.push_back(e["type"]);
    // The polyline is a POLYLINE in R12 and an LWPOLYLINE in R2010, yet both give the same kind.
    // ELLIPSE and MTEXT are missing from the list because they are left out on reading.
    EXPECT_EQ(types, (std::vector<std::string>{"line", "circle", "arc", "text", "polyline", "solid", "insert"}));
    const json& e = d["entities"];
    // The line lies on "walls" too, whose colour is 3, but a colour of its own goes before that of
    // the layer.
    EXPECT_EQ(e[0]["color"], 1);
    EXPECT_EQ(e[1]["color"], 3);  // by layer: the colour of "walls"
    EXPECT_EQ(e[1]["radius"], 2);
    // DXF gives angles in degrees and the drawing holds radians, so 90 becomes half of pi, give or
    // take the rounding.
    EXPECT_NEAR(e[2]["end"].get<double>(), M_PI / 2, 1e-12);
    EXPECT_EQ(e[3]["text"], "Caf\xc3\xa9 \xe2\x84\xa6");  // through \U+2126 in R12, UTF-8 in R2010
    EXPECT_EQ(e[3]["centred"], true);
    // For a centred text the point kept is the middle that the script aligned it to, not a lower
    // left corner.
    EXPECT_EQ(e[3]["points"][0], json::array({4, 2, 0}));
    // The width comes from the default start and end widths in R12 and from the constant width in
    // R2010, and must end up as both "width" and "end_width".
    EXPECT_EQ(e[4]["points"].size(), 3u);
    EXPECT_EQ(e[4]["width"], 0.5);
    EXPECT_EQ(e[4]["end_width"], 0.5);
    EXPECT_EQ(e[6]["block"], "RES");
    EXPECT_EQ(e[6]["scale"], 2);
    EXPECT_NEAR(e[6]["angle"].get<double>(), M_PI / 2, 1e-12);
    EXPECT_EQ(d["blocks"].size(), 1u);  // the spaces' own blocks are no blocks of the drawing
    EXPECT_EQ(d["blocks"]["RES"]["entities"].size(), 3u);
    // What it does not draw is named, with where it is; so is the layer that is not a number.
    if (ver == "R2010") {
      // The expected text stops before the line number, which depends on how ezdxf lays out the
      // file.
      EXPECT_TRUE(Contains(r.err, "ezdxf_R2010.dxf: left out 1 ELLIPSE at line ")) << r.err;
      EXPECT_TRUE(Contains(r.err, "ezdxf_R2010.dxf: left out 1 MTEXT at line ")) << r.err;
    }
    // The name is lost but not the colour: the circle above still has the 3 of "walls".
    EXPECT_TRUE(Contains(r.err, "what is on the layers \"walls\" is on layer 0")) << r.err;

    // Written again as DXF, the block's entities come out where ezdxf put them in the original.
    const auto original = Python(kEzdxfInsertParts, {in});
    // The same script reads both files, so ezdxf's own placing of the insert is the measure for
    // each.
    const auto written = Python(kEzdxfInsertParts, {dir / "d.dxf"});
    ASSERT_TRUE(original.exited && original.exit_code == 0) << original.err;
    EXPECT_EQ(written.out, original.out);
    // The literal text keeps two empty outputs from counting as equal. The block's line from (1,1)
    // to (3,1) is (2,0) long, scaled (4,0), turned by 90 degrees (0,4), so it ends at (10,14); the
    // arc from 0 to 180 turns into 90 to 270.
    EXPECT_EQ(original.out,
              "LINE (10,10) (10,14)\n"
              "CIRCLE (10,12) 1\n"
              "ARC (10,12) 2 90 270\n");
  }
}

// Blocks B0 to B6, each of ten inserts of the next: one insert of B0 would draw ten million
// lines.
std::string MultiplyingBlocks() {
  // The text stays small, 7 blocks of 10 entities, while the drawing grows tenfold with each
  // level: six levels of inserts reach B6 a million times, and each time it holds 10 lines.
  std::string s = "{\"blocks\":{";
  for (int i = 0; i < 7; ++i) {
    s += (i ? ",\"B" : "\"B") + std::to_string(i) + "\":{\"entities\":[";
    for (int k = 0; k < 10; ++k) {
      // The last block holds lines, so the chain ends without naming a missing block and without a
      // circle. Only the number of entities is left as a reason to refuse it.
      if (i == 6)
        s += std::string(k ? "," : "") + "{\"type\":\"line\",\"points\":[[0,0],[1,1]]}";
      else
        s += std::string(k ? "," : "") + "{\"type\":\"insert\",\"points\":[[0,0]],\"block\":\"B" +
             std::to_string(i + 1) + "\"}";
    }
    s += "]}";
  }
  // One insert of B0 is enough to set off the whole chain.
  return s + "},\"entities\":[{\"type\":\"insert\",\"points\":[[0,0]],\"block\":\"B0\"}]}";
}

TEST(HostsimOpen, ADamagedDrawingIsRefusedWithWhereItIsAndNothingIsWritten) {
  const struct {
    const char* what;
    // The ending does not settle the format: c.dxs holds DXF text and h.dxs JSON, and each must
    // get the message of its own reader.
    const char* name;
    // A std::string rather than a char pointer, because the gzip case has a zero byte in it. Its
    // length is given as 11, 4 header bytes and the 7 of "garbage"; without it the text would end
    // at the zero.
    std::string data;
    std::string error;  // after "hostsim: cannot open DIR/NAME: "
  } cases[] = {
      {"a number that is none", "a.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\nabc\n  0\nENDSEC\n",
       "line 8: group 10 wants a number, not \"abc\""},
      {"a group code that is none", "b.dxf", "  0\nSECTION\n  2\nENTITIES\nxyz\nLINE\n", "line 5: \"xyz\" is not a group code"},
      {"a code without its value", "c.dxs", "  0\nSECTION\n  2\nENTITIES\n  0\n",
       "line 5: group code 0 has no value (the file ends)"},
      {"a section cut short", "d.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n",
       "line 1: the ENTITIES section has no ENDSEC: the file ends early"},
      {"a block cut short", "e.dxf", "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nB\n  0\nLINE\n  0\nENDSEC\n",
       "line 5: the BLOCK \"B\" has no ENDBLK before the next ENDSEC"},
      {"an insert of no block", "f.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nINSERT\n  2\nNOPE\n  0\nENDSEC\n  0\nEOF\n",
       "line 5: the INSERT draws the block \"NOPE\", which the file does not define"},
      {"a JSON drawing cut short", "g.json", "{\"entities\":[\n{\"type\":\"line\",\"points\":[[0,0,0],[1,1,0]]},\n{\"type\":",
       "line 3, column 9: not a JSON drawing"},
      {"a circle without its radius", "h.dxs", "{\"entities\":[\n{\"type\":\"circle\",\"points\":[[0,0,0]]}\n]}\n",
       "the drawing's entity 1: it has no \"radius\""},
      {"an insert of no block in JSON", "i.json", "{\"entities\":[{\"type\":\"insert\",\"points\":[[0,0]],\"block\":\"X\"}]}",
       "the drawing's entity 1: it draws the block \"X\", which the drawing does not define"},
      {"bad gzip data", "j.dxs.gz", std::string("\x1f\x8b\x08\x00garbage", 11), "the gzip data ends early"},
      {"an empty file", "k.dxs", "", "it is empty: no drawing"},
      {"a number past any double", "n.json", "{\"entities\":[{\"type\":\"circle\",\"points\":[[0,0]],\"radius\":1e5789}]}",
       "not a JSON drawing: number overflow parsing '1e5789'"},
      {"a block that draws itself", "l.dxf",
       "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nA\n  0\nINSERT\n  2\nA\n  0\nENDBLK\n  0\nENDSEC\n",
       "line 5: the BLOCK \"A\": the block draws itself through the inserts in it"},
      {"blocks that multiply beyond any memory", "m.json", MultiplyingBlocks(),
       "block \"B0\": the drawing's inserts draw more than 1000000 entities"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so that the listing below cannot show files of an earlier
    // one.
    TempDir dir;
    testutil::WriteFile(dir / c.name, c.data);
    // The run asks for a journal, three kinds of output and a command that draws, so there is
    // plenty that would show up if the run went on after the failed open.
    const auto r = Hostsim({"--open", dir / c.name, "--journal", dir / "j.jsonl", "--drawing", dir / "d.json", "--svg",
                            dir / "d.svg", "--dxs", dir / "d.dxs", korvane_paths::kHostsimProbePlugin, "probe_shapes"});
    // Status 5 tells a drawing that cannot be opened from the 3 of a run that ends on its answers.
    EXPECT_TRUE(r.exited && r.exit_code == 5) << r.err;
    EXPECT_TRUE(Contains(r.err, "hostsim: cannot open " + (dir / c.name) + ": " + c.error)) << r.err;
    // The input alone is left: not even the journal may be created before the drawing has been
    // read without error.
    EXPECT_EQ(testutil::ListDir(dir.path()), std::vector<std::string>{c.name});
  }
}

}  // namespace
