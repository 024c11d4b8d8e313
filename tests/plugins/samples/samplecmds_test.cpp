// The sample commands in the stand-in host: what they ask, say and make, read back from the
// host's journal and drawing files. Both forms are loaded: samplecmds.so, and samplemini.o
// linked into a module of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hostsim_driver.h"
#include "korvane_paths.h"
#include "testutil.h"

using hosttest::json;

namespace {

// Paths of the two plug-in modules that the tests load. The tables refer to these constants rather
// than spelling a path out, because BarChart tells the two forms apart by comparing the pointers,
// not the characters.
const char* const kFull = korvane_paths::kSamplecmdsPlugin;
const char* const kMini = korvane_paths::kSampleminiTestPlugin;
// Compared as a whole string with the last line of the dialogue, so it must match the command's
// message to the final point.
const char kAborted[] = "Command aborted.";
// The pie table is written in degrees while the journal holds radians; multiplying by this
// converts, so 108 becomes about 1.885.
const double kDeg = M_PI / 180.0;

using hosttest::IsHostNote;
using Session = hosttest::Outcome;

// Runs hostsim on the plug-in with the commands and the answers (one a line), and reads back
// the journal and the drawing. The run must end cleanly, with nothing on standard error: the
// host warns there about unfinished command scripts, and the sanitizers report there. Where
// a test expects one line there, allowed_err is a text that the line holds.
Session RunHost(const std::string& plugin, const std::vector<std::string>& commands,
                const std::string& answers, const std::vector<std::string>& options = {},
                const std::string& shell_prefix = "",
                const std::map<std::string, std::optional<std::string>>& env = {},
                const std::string& allowed_err = "") {
  // The request is filled in first and run once. The drawing has to be asked for here, because the
  // tests read the entities from the returned outcome.
  hosttest::Request request = hosttest::MakeRequest(plugin, commands, answers, options);
  request.drawing = true;
  // The shell runs the prefix and then replaces itself with the host, so exit status and signal
  // are the host's own. The last "sh" fills $0; without it the first word of the host's command
  // line would land there and be missing from "$@". The prefix is pasted in front of exec as it
  // stands, so it must bring its own joining operator, such as a closing &&.
  if (!shell_prefix.empty()) request.launcher = {"/bin/sh", "-c", shell_prefix + " exec \"$@\"", "sh"};
  request.env = env;
  Session s = hosttest::Run(request);
  // A failed run is recorded but does not stop the test: the ASSERT forms need a function that
  // returns void, and this one has to hand back the session. Callers therefore go on to their own
  // checks, which may fail as a consequence.
  EXPECT_TRUE(s.run.exited && s.run.exit_code == 0)
      << "hostsim status " << s.run.exit_code << " signal " << s.run.signal << "\n"
      << s.run.err;
  // In the other branch, one line means that the first line feed is also the last character. With
  // empty output both find() and size() - 1 give the largest size_t and would compare equal, so it
  // is the search for the text, made first, that rejects a missing warning.
  if (allowed_err.empty())
    EXPECT_EQ(s.run.err, "");
  else
    EXPECT_TRUE(s.run.err.find(allowed_err) != std::string::npos &&
                s.run.err.find('\n') == s.run.err.size() - 1)
        << s.run.err;
  return s;
}

// rfind with position 0 is a test for the prefix. The entity layer getter shares that prefix but
// is not counted as a question to the user, so it is taken out by name.
bool IsInput(const std::string& fn) { return fn.rfind("ads_get_", 0) == 0 && fn != "ads_get_entmke_layer"; }

// What the user saw and was asked, in order: each message as its text, each input request
// as "? fn [args]".
std::vector<std::string> Dialogue(const Session& s) {
  // An input request is rendered as its name and the compact JSON of its arguments, for instance ?
  // ads_get_int [8,"Enter Number of Bars:"]. Ask builds expected lines in the same form, so the
  // two must change together.
  std::vector<std::string> lines;
  for (const json& e : s.CommandCalls()) {
    const std::string fn = e["fn"];
    if (fn == "ads_prompt") lines.push_back(e["args"][0]);
    else if (IsInput(fn)) lines.push_back("? " + fn + " " + e["args"].dump());
  }
  return lines;
}

// Calls that make or change something, made after the last message or input request.
std::vector<std::string> MadeAfterDialogue(const Session& s) {
  // Two passes: the first finds the index of the last message or request, the second collects what
  // follows it. The second starts one past that index, so the journal must hold at least one
  // message or request; the callers look at Dialogue before they rely on this.
  const std::vector<json> calls = s.CommandCalls();
  size_t last = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::string fn = calls[i]["fn"];
    if (fn == "ads_prompt" || IsInput(fn)) last = i;
  }
  std::vector<std::string> made;
  for (size_t i = last + 1; i < calls.size(); ++i) {
    const std::string fn = calls[i]["fn"];
    // The test by prefix also takes in relatives such as ads_command_ent and ads_command_nil.
    // Calls that merely compute or look something up are left out, so they may follow a cancel
    // without failing a test.
    if (fn.rfind("ads_mke", 0) == 0 || fn == "ads_pie_slicep" || fn.rfind("ads_command", 0) == 0 ||
        fn == "ads_zoomscale" || fn.rfind("ads_gdi_", 0) == 0 || fn == "ads_rotated_colors_init")
      made.push_back(fn);
  }
  return made;
}

// The expected counterpart of a request line in Dialogue. A nullptr in args prints as null, and
// dump() puts no blanks after commas, which makes plain string comparison work.
std::string Ask(const std::string& fn, const json& args) { return "? " + fn + " " + args.dump(); }

// Starts with one empty part, so the result is not empty even for empty text, and a closing
// separator leaves an empty part at the end: "a\nb\n" gives "a", "b" and "". The script test
// counts on that last part to see the final line feed.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator) parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

// An optional minus, at least min_digits digits, a point and exactly six decimals.
bool IsSixDecimalNumber(const std::string& s, size_t min_digits) {
  // The subtraction below cannot wrap: begin is 1 just when the first character is a minus, and
  // then the point is found at 1 or later. For -999999999999999.375000 begin is 1 and point is 16,
  // which makes 15 digits before the point and 23 - 16 - 1 = 6 after it.
  const size_t begin = !s.empty() && s[0] == '-' ? 1 : 0;
  const size_t point = s.find('.');
  if (point == std::string::npos || point - begin < min_digits || s.size() - point - 1 != 6)
    return false;
  // A second point is refused here, since the first one is the sole position excused from being a
  // digit. The cast matters because isdigit is undefined for negative char values.
  for (size_t i = begin; i < s.size(); ++i)
    if (i != point && !isdigit((unsigned char)s[i])) return false;
  return true;
}

// One call as [fn, args], the way the tests below list what a command sent.
json Sent(const std::string& fn, json args = json::array()) { return json::array({fn, std::move(args)}); }

// ---------------------------------------------------------------- registration

TEST(SampleRegistration, EachFormRegistersItsCommandsAndAnswersTheCallbacks) {
  struct Case {
    const char* plugin;
    std::vector<std::string> calls;  // fn and first argument, in order
  };
  const Case cases[] = {
      {kFull,
       {"ads_add_command_to_Korvane BARCHART", "ads_prompt BARCHART registered.",
        "ads_add_command_to_Korvane PULSEZOOM", "ads_prompt PULSEZOOM registered.",
        "ads_add_command_to_Korvane CMD", "ads_prompt CMD registered.",
        "ads_add_command_to_Korvane OFFS", "ads_prompt OFFS registered.",
        "ads_add_command_to_Korvane PIECHART", "ads_prompt PIECHART registered.",
        "ads_add_command_to_Korvane HVLOGO", "ads_prompt HVLOGO registered.",
        "ads_prompt Executing save callback !", "ads_prompt Executing exit callback !"}},
      {kMini,
       {"ads_add_command_to_Korvane BARCHART", "ads_add_command_to_Korvane PULSEZOOM",
        "ads_prompt BARCHART registered.", "ads_prompt Executing save callback !",
        "ads_prompt Executing exit callback !"}},
  };
  // No command is run, so the journal holds what loading and leaving produce: the registrations,
  // their messages and the two callbacks. The full form reports after each registration, the mini
  // form once after both, and the order of the list checks that.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plugin);
    Session s = RunHost(c.plugin, {}, "");
    std::vector<std::string> calls;
    // Entries without "fn" are the host's own notes. The calls expected here have a string as
    // first argument, which get<std::string> relies on; it throws on another type.
    for (const json& e : s.journal)
      if (e.contains("fn"))
        calls.push_back(e["fn"].get<std::string>() + " " + e["args"][0].get<std::string>());
    EXPECT_EQ(calls, c.calls);
  }
  // The functions behind the names are the documented ones.
  Session s = RunHost(kFull, {}, "");
  // The second argument of a registration is the name of the function behind the command. The
  // order has to be that of the registrations, the same as in the table above.
  std::vector<std::string> functions;
  for (const json& e : s.journal)
    if (e.value("fn", "") == "ads_add_command_to_Korvane") functions.push_back(e["args"][1]);
  EXPECT_EQ(functions, (std::vector<std::string>{"sample_new_command", "yetanother_sample_new_cmd",
                                                 "yetanother_cmd_func", "concentric_offset",
                                                 "pie_chart_command", "hvlogo_command"}));
}

// ---------------------------------------------------------------- PIECHART

struct Slice {
  // Start and end angle in degrees, measured from 0 and running on from one slice to the next,
  // with the colour number expected for it.
  double start_deg, end_deg;
  int color;
};

// The segments field is what the user answers, not how many slices come out: shares and slices are
// shorter when the circle fills up early, as with 1000000 segments and two shares.
struct PieCase {
  const char* name;
  int segments;
  std::vector<double> shares;  // the answers given, all of them asked for
  std::vector<Slice> slices;
};

// One percent is 3.6 degrees, so a share of 30 ends at 108. Three of them use 90, the fourth is
// cut to the 10 left and runs from 324 to 360. A negative share moves the running angle back: -10
// ends at -36, and 50 more ends at -36 + 180 = 144. Colours follow 1, 3, 5, 6, 2, 4 and start
// again at 1 with the seventh slice.
const PieCase kPieCases[] = {
    {"FourThirtiesCutTheLastToTen", 4, {30, 30, 30, 30},
     {{0, 108, 1}, {108, 216, 3}, {216, 324, 5}, {324, 360, 6}}},
    {"TenTwentyThirtyLeaveFortyEmpty", 3, {10, 20, 30}, {{0, 36, 1}, {36, 108, 3}, {108, 216, 5}}},
    // Full before the last: the next positive share is cut to 0 and nothing more is asked.
    {"FullBeforeTheLastGivesAnEmptyLastSlice", 4, {60, 40, 5},
     {{0, 216, 1}, {216, 360, 3}, {360, 360, 5}}},
    {"SevenSlicesTurnTheColoursRound", 7, {10, 10, 10, 10, 10, 10, 10},
     {{0, 36, 1}, {36, 72, 3}, {72, 108, 5}, {108, 144, 6}, {144, 180, 2}, {180, 216, 4},
      {216, 252, 1}}},
    {"NegativeShareIsTaken", 2, {-10, 50}, {{0, -36, 1}, {-36, 144, 3}}},
    {"HugeCountEndsWhenTheCircleIsFull", 1000000, {100, 1}, {{0, 360, 1}, {360, 360, 3}}},
};

// GoogleTest finds this function by the type of its argument and prints the case's name in a
// failure instead of the bytes of the struct.
void PrintTo(const PieCase& c, std::ostream* os) { *os << c.name; }

class PieChart : public ::testing::TestWithParam<PieCase> {};

TEST_P(PieChart, DrawsTheSharesAsSlices) {
  const PieCase& c = GetParam();
  // The answers must stand in the order of the command's questions: radius, count, centre, then
  // one share after another. A surplus line would make the host fail, so this also proves that no
  // share is asked for once the circle is full.
  std::string answers = "double 2.5\nint " + std::to_string(c.segments) + "\npoint 4,-3\n";
  for (double share : c.shares) answers += "double " + std::to_string(share) + "\n";
  Session s = RunHost(kFull, {"PIECHART"}, answers);

  std::vector<std::string> expected = {
      "PIECHART Sample ZEVA application.", "   This command draws a pie sslice diagramm.",
      Ask("ads_get_double", {nullptr, "Enter radius of the pie:"}),
      Ask("ads_get_int", {nullptr, "Enter Number of pie segments:"}),
      Ask("ads_get_point2D", {nullptr, "Pie chart center point:"})};
  // Slices are numbered from 0 in the prompt. The texts have to equal the plug-in's letter for
  // letter, spelling included, so a change of wording there needs the same change here.
  for (size_t i = 0; i < c.shares.size(); ++i)
    expected.push_back(Ask("ads_get_double",
                           {nullptr, "Enter precentage of the pie allowed to the pieslise # " +
                                         std::to_string(i) + ":"}));
  EXPECT_EQ(Dialogue(s), expected);

  // Stops the test on a wrong count, because the loop indexes the entities by the table's slices.
  ASSERT_EQ(s.entities().size(), c.slices.size());
  for (size_t i = 0; i < c.slices.size(); ++i) {
    SCOPED_TRACE("slice " + std::to_string(i));
    const json& e = s.entities()[i];
    EXPECT_EQ(e["type"], "pie");
    EXPECT_EQ(e["center"], json({4, -3, 0}));
    EXPECT_EQ(e["radius"], 2.5);
    // Angles are sums of converted percentages and carry rounding, hence the tolerance; the radius
    // 2.5 and the centre are exact in binary and can be compared directly.
    EXPECT_NEAR(e["start"].get<double>(), c.slices[i].start_deg * kDeg, 1e-12);
    EXPECT_NEAR(e["end"].get<double>(), c.slices[i].end_deg * kDeg, 1e-12);
    EXPECT_EQ(e["color"], c.slices[i].color);
  }
  // The rotation is started with the six colours and ended within the run.
  ASSERT_EQ(s.CommandCalls("ads_rotated_colors_init").size(), 1u);
  // The first argument, 6, is the number of colours that follow. A matching free call is required
  // below, so the rotation does not outlive the command.
  EXPECT_EQ(s.CommandCalls("ads_rotated_colors_init")[0]["args"], json({6, 1, 3, 5, 6, 2, 4}));
  EXPECT_EQ(s.CommandCalls("ads_rotated_colors_free").size(), 1u);
}

// The generator turns the name field into the last part of the test's name. Names within a table
// must therefore be unique and made of letters and digits, without blanks or signs. The bar and
// cancel tables below do the same.
INSTANTIATE_TEST_SUITE_P(Cases, PieChart, ::testing::ValuesIn(kPieCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A pie with no segment, or with more than memory holds shares for, is refused at once.
TEST(PieChartRefuses, SegmentCountsBelowOne) {
  // The radius is asked before the count, so two answers are enough. The centre would be the next
  // question, and its absence shows that the refusal comes straight after the count.
  for (const char* count : {"0", "-5"}) {
    SCOPED_TRACE(count);
    Session s = RunHost(kFull, {"PIECHART"}, std::string("double 1\nint ") + count + "\n");
    EXPECT_EQ(Dialogue(s).back(), "A pie chart needs at least 1 segment.");
    EXPECT_TRUE(s.CommandCalls("ads_get_point2D").empty());
    EXPECT_TRUE(MadeAfterDialogue(s).empty());
    EXPECT_TRUE(s.entities().empty());
  }
}

TEST(PieChartRefuses, ASegmentCountWhoseSharesDoNotFitInMemory) {
  // Memory is capped below the 16 GiB that the largest count's shares take: by the address
  // space limit, or, where the sanitizers reserve address space of their own, by theirs.
  // The sanitizer says on standard error that it refused the allocation.
  std::string prefix;
  // With an empty map, prefix and allowed text the run is an ordinary one; the two branches below
  // each fill in the part that their kind of build needs.
  std::map<std::string, std::optional<std::string>> env;
  const char* allowed_err = "";
  if (korvane_paths::kSanitizedBuild) {
    // Returning null instead of ending the process lets the command reach its own message. The cap
    // of 4096 MiB lies well under the request of 2147483647 shares at 8 bytes, about 16 GiB.
    env["ASAN_OPTIONS"] = "allocator_may_return_null=1:max_allocation_size_mb=4096";
    allowed_err = "WARNING: AddressSanitizer failed to allocate 0x400000000 bytes";
  } else {
    // The limit is in KiB, so about 3.8 GiB: room for the host, too little for the shares. The
    // closing && joins it to the exec that RunHost adds, and keeps the host from starting if the
    // limit cannot be set.
    prefix = "ulimit -v 4000000 &&";
  }
  Session s =
      RunHost(kFull, {"PIECHART"}, "double 1\nint 2147483647\n", {}, prefix, env, allowed_err);
  EXPECT_EQ(Dialogue(s).back(), "Not enough memory for that many pie segments.");
  EXPECT_TRUE(s.CommandCalls("ads_get_point2D").empty());
  EXPECT_TRUE(s.entities().empty());
}

// ---------------------------------------------------------------- BARCHART

struct Trace {
  // The two ends of one bar's line, from the base to the height, and its colour. The bar's
  // thickness is not here, because it equals the case's spacing.
  double x0, y0, x1, y1;
  int color;
};

// One chart: the form and layout, the answers given, the prompt expected for the spacing, and
// where bars and title must lie.
struct BarCase {
  const char* name;
  const char* plugin;
  const char* layout;
  double start_x, start_y, spacing;
  std::vector<double> heights;
  const char* spacing_prompt;
  std::vector<Trace> traces;
  double title_x, title_y;
};

// Horizontal bars stand side by side at start_x + i * spacing, and their title sits midway between
// first and last, 0.4 below the start: from 10,5 with two bars and spacing 2 that is 10 + 2 / 2 =
// 11 and 5 - 0.4 = 4.6. Vertical bars go down from the start in the full form (5, then 3) and up
// in the mini form, which also keeps the X axis prompt for them.
const BarCase kBarCases[] = {
    {"Horizontal", kFull, "HORIZONTAL", 0, 0, 1, {2, 3, 4}, "Distance along X axis:",
     {{0, 0, 0, 2, 5}, {1, 0, 1, 3, 6}, {2, 0, 2, 4, 5}}, 1, -0.4},
    {"Vertical", kFull, "VERTICAL", 0, 0, 1, {2, 3, 4}, "Distance along Y axis:",
     {{0, 0, 2, 0, 5}, {0, -1, 3, -1, 6}, {0, -2, 4, -2, 5}}, 0, -1.6},
    {"HorizontalAwayFromTheOrigin", kFull, "HORIZONTAL", 10, 5, 2, {1, 1}, "Distance along X axis:",
     {{10, 5, 10, 6, 5}, {12, 5, 12, 6, 6}}, 11, 4.6},
    {"VerticalAwayFromTheOrigin", kFull, "VERTICAL", 10, 5, 2, {1, 1}, "Distance along Y axis:",
     {{10, 5, 11, 5, 5}, {10, 3, 11, 3, 6}}, 10, 2.4},
    {"MiniHorizontal", kMini, "HORIZONTAL", 0, 0, 1, {2, 3, 4}, "Distance along X axis:",
     {{0, 0, 0, 2, 5}, {1, 0, 1, 3, 6}, {2, 0, 2, 4, 5}}, 1, -0.4},
    {"MiniVerticalStacksUpwards", kMini, "VERTICAL", 0, 0, 1, {2, 3, 4}, "Distance along X axis:",
     {{0, 0, 2, 0, 5}, {0, 1, 3, 1, 6}, {0, 2, 4, 2, 5}}, 0, 1.6},
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

class BarChart : public ::testing::TestWithParam<BarCase> {};

TEST_P(BarChart, DrawsTouchingBarsAndTheTitle) {
  const BarCase& c = GetParam();
  // Compares addresses, which holds because the table uses the constant itself.
  const bool mini = c.plugin == kMini;
  const std::string count = "int " + std::to_string(c.heights.size()) + "\n";
  const std::string layout = std::string("kword ") + c.layout + "\n";
  std::ostringstream answers;
  // The full form asks for the count and then the layout, the mini form the other way round. The
  // answers and the expected dialogue below both swap these two, and must stay in step.
  answers << (mini ? layout + count : count + layout) << "point " << c.start_x << ","
          << c.start_y << "\ndouble " << c.spacing << "\n";
  for (double h : c.heights) answers << "double " << h << "\n";
  answers << "string Sales\n";
  Session s = RunHost(c.plugin, {"BARCHART"}, answers.str());

  const std::string ask_count = Ask("ads_get_int", {8, "Enter Number of Bars:"});
  const std::string ask_layout = Ask(
      "ads_get_kword", {"What type of barchart you want to create:", "HORIZONTAL", "VERTICAL"});
  std::vector<std::string> expected = {"Barchart drafting command."};
  expected.push_back(mini ? ask_layout : ask_count);
  expected.push_back(mini ? ask_count : ask_layout);
  expected.push_back(Ask("ads_get_point2D", {nullptr, "Bar chart start point:"}));
  expected.push_back(Ask("ads_get_double", {nullptr, c.spacing_prompt}));
  for (size_t i = 0; i < c.heights.size(); ++i)
    expected.push_back(Ask("ads_get_double", {nullptr, "Bar height:"}));
  // The success messages come before the title is asked for. The bars are complete by then, which
  // is why cancelling the title leaves them in the drawing.
  expected.insert(expected.end(), {"Barchart has been created. ", "Ok.",
                                   Ask("ads_get_string", {"Bar Chart", "Enter bar chart title "})});
  EXPECT_EQ(Dialogue(s), expected);

  // One entity per bar and one for the title, which is made last; the code below takes it with
  // back().
  ASSERT_EQ(s.entities().size(), c.traces.size() + 1);
  for (size_t i = 0; i < c.traces.size(); ++i) {
    SCOPED_TRACE("bar " + std::to_string(i));
    const json& e = s.entities()[i];
    const Trace& t = c.traces[i];
    EXPECT_EQ(e["type"], "trace");
    EXPECT_NEAR(e["points"][0][0].get<double>(), t.x0, 1e-9);
    EXPECT_NEAR(e["points"][0][1].get<double>(), t.y0, 1e-9);
    EXPECT_NEAR(e["points"][1][0].get<double>(), t.x1, 1e-9);
    EXPECT_NEAR(e["points"][1][1].get<double>(), t.y1, 1e-9);
    // Neighbouring bars lie one spacing apart, so a width of exactly one spacing makes them touch
    // without a gap or an overlap.
    EXPECT_EQ(e["width"], c.spacing);
    EXPECT_EQ(e["color"], t.color);
    EXPECT_EQ(e["layer"], 0);
  }
  const json& title = s.entities().back();
  EXPECT_EQ(title["type"], "text");
  EXPECT_EQ(title["text"], "Sales");
  EXPECT_EQ(title["height"], 0.2);
  EXPECT_EQ(title["centred"], true);
  EXPECT_EQ(title["angle"], 0);
  EXPECT_EQ(title["width_factor"], 1);
  EXPECT_NEAR(title["points"][0][0].get<double>(), c.title_x, 1e-9);
  EXPECT_NEAR(title["points"][0][1].get<double>(), c.title_y, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, BarChart, ::testing::ValuesIn(kBarCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two cancels are forgiven and the third request takes 0.5. The journal then shows three requests
// for the spacing plus two for the heights. A third cancel would abort, as the
// BarSpacingThreeTimes case checks.
TEST(BarChartInput, TheSpacingIsAskedUpToThreeTimes) {
  Session s = RunHost(kFull, {"BARCHART"},
                      "int 2\nkword VERTICAL\npoint 0,0\ncancel\ncancel\ndouble 0.5\n"
                      "double 1\ndouble 1\ndefault\n");
  EXPECT_EQ(s.CommandCalls("ads_get_double").size(), 3u + 2u);
  ASSERT_EQ(s.entities().size(), 3u);
  EXPECT_EQ(s.entities()[0]["width"], 0.5);
  // The layout is vertical, so the second bar lies one spacing of 0.5 below the start.
  EXPECT_NEAR(s.entities()[1]["points"][0][1].get<double>(), -0.5, 1e-12);
  EXPECT_EQ(s.entities()[2]["text"], "Bar Chart");  // the title's default
}

// The first answer takes the default of the count. Eight heights must then be used up, and eight
// bars and a title make nine entities. Heights of 1 to 8 differ, so a bar drawn out of order would
// show.
TEST(BarChartInput, TheDefaultCountIsEight) {
  std::string answers = "default\nkword HORIZONTAL\npoint 0,0\ndouble 1\n";
  for (int i = 0; i < 8; ++i) answers += "double " + std::to_string(i + 1) + "\n";
  answers += "string T\n";
  Session s = RunHost(kFull, {"BARCHART"}, answers);
  ASSERT_EQ(s.entities().size(), 9u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(s.entities()[i]["color"], i % 2 == 0 ? 5 : 6);
    EXPECT_NEAR(s.entities()[i]["points"][1][1].get<double>(), i + 1.0, 1e-12);
  }
}

// A chart without bars has no last bar to place the title by: it ends after the spacing,
// with no further message and no title.
TEST(BarChartInput, NoBarsMakeNoTitle) {
  struct Case {
    const char* plugin;
    const char* answers;
  };
  // Zero and a negative count are taken as answers and lead to an empty chart, not to the abort
  // message. Both layouts and both forms are covered.
  for (const Case& c : {Case{kFull, "int 0\nkword HORIZONTAL\npoint 0,0\ndouble 1\n"},
                        Case{kFull, "int -3\nkword VERTICAL\npoint 0,0\ndouble 1\n"},
                        Case{kMini, "kword VERTICAL\nint 0\npoint 0,0\ndouble 1\n"}}) {
    SCOPED_TRACE(c.answers);
    Session s = RunHost(c.plugin, {"BARCHART"}, c.answers);
    const std::vector<std::string> dialogue = Dialogue(s);
    // Five lines are the greeting, the count, the layout, the start point and the spacing. The
    // assertion also guards the back() that follows.
    ASSERT_EQ(dialogue.size(), 5u);
    EXPECT_EQ(dialogue.back().rfind("? ads_get_double", 0), 0u) << dialogue.back();
    EXPECT_TRUE(MadeAfterDialogue(s).empty());
    EXPECT_TRUE(s.entities().empty());
  }
}

// ---------------------------------------------------------------- every cancel

struct CancelCase {
  const char* name;
  const char* plugin;
  const char* command;
  const char* answers;  // ends with the cancel
  size_t entities;      // what stays in the drawing
};

// Slices are drawn after the shares have been collected, so a cancel at the third share leaves
// nothing. Bars are drawn as their heights arrive: with spacing 1 and height 2 given, a cancel at
// the second height keeps one bar. The spacing cases need three cancels, because the first two
// only repeat the question.
const CancelCase kCancelCases[] = {
    {"PieRadius", kFull, "PIECHART", "cancel\n", 0},
    {"PieSegments", kFull, "PIECHART", "double 1\ncancel\n", 0},
    {"PieCenter", kFull, "PIECHART", "double 1\nint 3\ncancel\n", 0},
    {"PieFirstShare", kFull, "PIECHART", "double 1\nint 3\npoint 0,0\ncancel\n", 0},
    {"PieLaterShare", kFull, "PIECHART", "double 1\nint 3\npoint 0,0\ndouble 20\ndouble 20\ncancel\n", 0},
    {"BarCount", kFull, "BARCHART", "cancel\n", 0},
    {"BarLayout", kFull, "BARCHART", "int 2\ncancel\n", 0},
    {"BarStart", kFull, "BARCHART", "int 2\nkword HORIZONTAL\ncancel\n", 0},
    {"BarSpacingThreeTimes", kFull, "BARCHART",
     "int 2\nkword HORIZONTAL\npoint 0,0\ncancel\ncancel\ncancel\n", 0},
    {"BarFirstHeight", kFull, "BARCHART", "int 2\nkword HORIZONTAL\npoint 0,0\ndouble 1\ncancel\n", 0},
    {"BarSecondHeightKeepsTheFirstBar", kFull, "BARCHART",
     "int 2\nkword HORIZONTAL\npoint 0,0\ndouble 1\ndouble 2\ncancel\n", 1},
    {"BarTitleKeepsTheBars", kFull, "BARCHART",
     "int 2\nkword VERTICAL\npoint 0,0\ndouble 1\ndouble 2\ndouble 3\ncancel\n", 2},
    {"MiniBarLayout", kMini, "BARCHART", "cancel\n", 0},
    {"MiniBarCount", kMini, "BARCHART", "kword VERTICAL\ncancel\n", 0},
    {"MiniBarSpacingThreeTimes", kMini, "BARCHART",
     "kword VERTICAL\nint 1\npoint 0,0\ncancel\ncancel\ncancel\n", 0},
    {"MiniBarTitleKeepsTheBars", kMini, "BARCHART",
     "kword VERTICAL\nint 1\npoint 0,0\ndouble 1\ndouble 2\ncancel\n", 1},
    {"CrossCenter", kFull, "CMD", "cancel\n", 0},
    {"OffsetEntity", kFull, "OFFS", "cancel\n", 0},
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class Cancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(Cancel, AbortsAtOnceAndKeepsWhatWasMade) {
  const CancelCase& c = GetParam();
  Session s = RunHost(c.plugin, {c.command}, c.answers);
  // Every answer was asked for (the host fails on any left over), and after the cancel the
  // command only says so.
  ASSERT_FALSE(Dialogue(s).empty());
  // Being the last line of the dialogue, the message proves that no question or remark followed
  // it; the next check adds that nothing was made afterwards.
  EXPECT_EQ(Dialogue(s).back(), kAborted);
  EXPECT_TRUE(MadeAfterDialogue(s).empty());
  EXPECT_EQ(s.entities().size(), c.entities);
  // No host command script and no colour rotation may have been started by the time of the cancel,
  // since each of them would need a closing call.
  EXPECT_TRUE(s.CommandCalls("ads_command").empty());
  EXPECT_TRUE(s.CommandCalls("ads_rotated_colors_init").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Cancel, ::testing::ValuesIn(kCancelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- PULSEZOOM

TEST(PulseZoom, ZoomsOutAndInWithAPauseAfterEachStep) {
  struct Case {
    const char* plugin;
    int passes;
    int seconds;
  };
  // The full form makes 2 passes with pauses of 1 second, the mini form 4 with pauses of 3. A pass
  // is four steps by 0.8 and four by 1.2, and a step logs a zoom and a sleep: 2 * 8 * 2 = 32 calls
  // for the full form and 64 for the mini. The option spares the real waiting, while the sleeps
  // still appear in the journal.
  for (const Case& c : {Case{kFull, 2, 1}, Case{kMini, 4, 3}}) {
    SCOPED_TRACE(c.plugin);
    Session s = RunHost(c.plugin, {"PULSEZOOM"}, "", {"--no-sleep"});
    std::vector<std::string> expected;
    for (int pass = 0; pass < c.passes; ++pass)
      for (const char* factor : {"0.8", "1.2"})
        for (int step = 0; step < 4; ++step) {
          expected.push_back(std::string("ads_zoomscale [") + factor + "]");
          expected.push_back("sleep [" + std::to_string(c.seconds) + "]");
        }
    std::vector<std::string> calls;
    for (const json& e : s.CommandCalls())
      calls.push_back(e["fn"].get<std::string>() + " " + e["args"].dump());
    EXPECT_EQ(calls, expected);
  }
}

// ---------------------------------------------------------------- CMD

TEST(Cross, DrawsTwoTracesWithTheHostsCommandAndErasesThem) {
  struct Case {
    const char* center;
    const char* first;   // the two point lines of each TRACE script
    const char* second;
    const char* press;   // the answer to "Press to continue ..."
  };
  // The ends lie 1.414214 from the centre along both axes, which is an arm of length 2 at 45
  // degrees. For the centre 3.5,-2 the first trace starts at 3.5 + 1.414214 = 4.914214 and -2 +
  // 1.414214 = -0.585786. The second case cancels the closing question, and the cross is erased
  // just the same.
  const Case cases[] = {
      {"0,0", "1.414214,1.414214\n-1.414214,-1.414214", "-1.414214,1.414214\n1.414214,-1.414214",
       "string"},
      {"3.5,-2", "4.914214,-0.585786\n2.085786,-3.414214", "2.085786,-0.585786\n4.914214,-3.414214",
       "cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.center);
    Session s = RunHost(kFull, {"CMD"}, std::string("point ") + c.center + "\n" + c.press + "\n");
    EXPECT_EQ(Dialogue(s),
              (std::vector<std::string>{"This command draws a simple cross.",
                                        Ask("ads_get_point2D", {nullptr, "Enter cross center:"}),
                                        Ask("ads_get_string", {nullptr, "Press to continue ..."})}));
    std::vector<json> scripts;
    // Questions, messages and the two calculation helpers are dropped. ads_entlast stays in,
    // because its place matters: it has to follow its own trace directly to return that trace and
    // not the other.
    for (const json& e : s.CommandCalls())
      if (e["fn"] != "ads_prompt" && !IsInput(e["fn"]) && e["fn"] != "ads_polar" &&
          e["fn"] != "ads_rad")
        scripts.push_back(Sent(e["fn"], e["args"]));
    // A TRACE script is complete in one string, ended by Nil. ERASE is left open instead: the two
    // entities are passed to it one at a time, and the final nil call closes it. Leaving that out
    // would make the host warn about an unfinished script.
    const json expected = json::array({
        Sent("ads_command", json::array({"COLOR\nMAGENTA\n"})),
        Sent("ads_command", json::array({std::string("TRACE\n0.2\n") + c.first + "\nNil\n"})),
        Sent("ads_entlast"),
        Sent("ads_command", json::array({std::string("TRACE\n0.2\n") + c.second + "\nNil\n"})),
        Sent("ads_entlast"),
        Sent("ads_command", json::array({"ERASE\n"})),
        Sent("ads_command_ent", json::array({1})),
        Sent("ads_command_ent", json::array({2})),
        Sent("ads_command_nil"),
    });
    EXPECT_EQ(json(scripts), expected);
    // The host made the two traces (its entities 1 and 2, as ads_entlast said) and erased them.
    const std::vector<json> last = s.CommandCalls("ads_entlast");
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0]["ret"], 1);
    EXPECT_EQ(last[1]["ret"], 2);
    EXPECT_TRUE(s.entities().empty());
  }
}

// Coordinates next to the host's limit (1e15) print with 15 digits before the point: the
// scripts carry them whole. Beyond it the host refuses the answer, so no larger one reaches
// the command.
TEST(Cross, ScriptsHoldCoordinatesOfAnySizeTheHostTakes) {
  // Adding 1.414 to 999999999999998 still gives a number below 1e15, so the ends keep 15 digits
  // before the point. The two centres put both signs on both axes.
  for (const char* center : {"999999999999998,-999999999999998", "-999999999999998,999999999999998"}) {
    SCOPED_TRACE(center);
    Session s = RunHost(kFull, {"CMD"}, std::string("point ") + center + "\nstring\n");
    const std::vector<json> commands = s.CommandCalls("ads_command");
    // The four are COLOR, the two TRACE scripts and ERASE, so the loop below looks at indices 1
    // and 2.
    ASSERT_EQ(commands.size(), 4u);
    double cx, cy;
    ASSERT_EQ(sscanf(center, "%lf,%lf", &cx, &cy), 2);
    for (size_t i : {1, 2}) {
      const std::vector<std::string> lines = Split(commands[i]["args"][0], '\n');
      // TRACE, the width, two points and Nil make five lines, and the closing line feed adds an
      // empty sixth part.
      ASSERT_EQ(lines.size(), 6u);
      EXPECT_EQ(lines[0], "TRACE");
      EXPECT_EQ(lines[1], "0.2");
      EXPECT_EQ(lines[4], "Nil");
      EXPECT_EQ(lines[5], "");  // the script ends with a line feed
      for (size_t line : {2, 3}) {
        const std::vector<std::string> xy = Split(lines[line], ',');
        ASSERT_EQ(xy.size(), 2u) << lines[line].substr(0, 40);
        for (size_t k = 0; k < 2; ++k) {
          EXPECT_TRUE(IsSixDecimalNumber(xy[k], 15)) << xy[k];
          // The arms (1.414 from the centre) survive at this magnitude, to the double's 0.125.
          const double d = std::fabs(std::stod(xy[k]) - (k == 0 ? cx : cy));
          // Doubles of this size are 0.125 apart, and the step nearest to 1.414214 is 1.375. An
          // end can thus print as 999999999999999.375000, where d is 1.375 and misses by 0.039.
          EXPECT_NEAR(d, 1.414214, 0.125) << xy[k];
        }
      }
    }
  }
  // Goes round RunHost, which would record the expected exit status and error text as failures.
  hosttest::Request request = hosttest::MakeRequest(kFull, {"CMD"}, "point 1e308,-1e308\nstring\n");
  const Session refused = hosttest::Run(request);
  EXPECT_EQ(refused.status(), 3);
  EXPECT_NE(refused.run.err.find("answers line 1: a number beyond the coordinate limit of 1e15"), std::string::npos)
      << refused.run.err;
  EXPECT_TRUE(refused.CommandCalls("ads_command").empty());
}

// ---------------------------------------------------------------- OFFS

TEST(ConcentricOffset, OffsetsTheEntityThroughSixPointsAndEnds) {
  // The host's CIRCLE gives the entity to offset (a trace cannot be offset).
  Session s = RunHost(kFull, {"CIRCLE", "OFFS"}, "point 20,0\ndouble 5\nentity last\n");
  json calls = json::array();
  // Marks the stretch of the journal that belongs to OFFS. It opens at the entry named OFFS and
  // closes when the host announces the save callback, which keeps the calls of CIRCLE and the
  // callbacks' messages out of the comparison.
  bool offs = false;
  for (const json& e : s.journal) {
    if (e.value("name", "") == "OFFS") offs = true;
    if (IsHostNote(e, "calling ads_save_callback")) offs = false;
    if (offs && e.contains("fn") && e["fn"] != "ads_polar" && e["fn"] != "ads_pset")
      calls.push_back(Sent(e["fn"], e["args"]));
  }
  json expected = json::array({Sent("ads_get_entity", json::array({"Select offsetable entity."})),
                               Sent("ads_command", json::array({"OFFSET\nTHROUGH\n"}))});
  // The through points run along the X axis from 0 to 10 in steps of 2. The circle is centred at
  // 20,0, so the offsets passing through them have radii 20, 18 and so on down to 10. Entity 1,
  // the circle, is passed again before each point. The whole numbers here match the journal's
  // decimals, as json compares numbers by value.
  for (int i = 0; i <= 5; ++i) {
    expected.push_back(Sent("ads_command_ent", json::array({1})));
    expected.push_back(Sent("ads_command_pnt2d", json::array({json::array({2 * i, 0, 0})})));
  }
  expected.push_back(Sent("ads_command_nil"));
  EXPECT_EQ(calls, expected);
}

// ---------------------------------------------------------------- HVLOGO

TEST(Logo, DrawsFourLinesOnAPanelAndNothingInTheDrawing) {
  Session s = RunHost(kFull, {"HVLOGO"}, "");
  const std::vector<std::string> lines = {
      "Korvane. CAD system for Linux OS.", "Korvane add-on tools, 2026.",
      "All rights reserved by the Korvane add-on tools authors.",
      "See the documentation that came with the tools to learn more."};
  // The order counts: the panel is filled in colour 7 first, and the text colour is set
  // afterwards, so that the lines are drawn over it.
  json expected = json::array({Sent("ads_gdi_setfont_Small"),
                               Sent("ads_gdi_setcolor_fixed", json::array({7})),
                               Sent("ads_gdi_bar", json::array({10, 10, 400, 120})),
                               Sent("ads_gdi_setcolor_fixed", json::array({3}))});
  // The text heights are taken from the journal's return values, so the test does not depend on
  // the size of the host's font. There must be four, because the loop indexes them by line.
  const std::vector<json> heights = s.CommandCalls("ads_gdi_textheight");
  ASSERT_EQ(heights.size(), 4u);
  int y = 35;
  for (size_t i = 0; i < lines.size(); ++i) {
    expected.push_back(Sent("ads_gdi_moveto", json::array({20, y})));
    expected.push_back(Sent("ads_gdi_outtext", json::array({lines[i]})));
    expected.push_back(Sent("ads_gdi_textheight", json::array({lines[i]})));
    // The next line starts below the measured height plus a gap of 5: with a height of 12, for
    // example, the lines would lie at 35, 52, 69 and 86.
    y += heights[i]["ret"].get<int>() + 5;
  }
  json calls = json::array();
  for (const json& e : s.CommandCalls()) calls.push_back(Sent(e["fn"], e["args"]));
  EXPECT_EQ(calls, expected);
  EXPECT_TRUE(s.entities().empty());
}

}  // namespace
