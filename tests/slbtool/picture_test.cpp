// render and sheet as PNG pictures, decoded with cairo: their size, known pixels on known
// shapes, the size options, standard output, and the same geometry as the SVG picture.
#include <cairo.h>
#include <sys/stat.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libbuilder.h"
#include "slbtool_driver.h"
#include "slidemaker.h"
#include "testutil.h"

using slbtest::Example;
using slbtest::Slb;
using testutil::Exists;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// A PNG file decoded by cairo.
class Image {
 public:
  explicit Image(const std::string& png) {
    struct Reader {
      const std::string* data;
      size_t at;
    } reader{&png, 0};
    surface_ = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* out, unsigned int length) {
          Reader* r = static_cast<Reader*>(closure);
          if (r->data->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
          memcpy(out, r->data->data() + r->at, length);
          r->at += length;
          return CAIRO_STATUS_SUCCESS;
        },
        &reader);
  }
  ~Image() { cairo_surface_destroy(surface_); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  Rgb At(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + (size_t)y * cairo_image_surface_get_stride(surface_);
    uint32_t p;
    memcpy(&p, row + 4 * x, 4);
    return {(int)(p >> 16) & 0xFF, (int)(p >> 8) & 0xFF, (int)p & 0xFF};
  }

 private:
  cairo_surface_t* surface_;
};

// A PNG file decoded row by row with libpng, keeping only the rows asked for: cairo decodes
// nothing wider than 32,767 pixels, and a whole wide picture is more than a test should hold.
class PngRows {
 public:
  PngRows(const std::string& png, const std::vector<int>& keep) {
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(read);
    struct Reader {
      const std::string* data;
      size_t at;
    } reader{&png, 0};
    if (setjmp(png_jmpbuf(read))) {
      png_destroy_read_struct(&read, &info, nullptr);
      rows_.clear();
      return;
    }
    png_set_read_fn(read, &reader, [](png_structp p, png_bytep out, png_size_t length) {
      Reader* r = static_cast<Reader*>(png_get_io_ptr(p));
      if (r->data->size() - r->at < length) png_error(p, "short");
      memcpy(out, r->data->data() + r->at, length);
      r->at += length;
    });
    png_read_info(read, info);
    width_ = (int)png_get_image_width(read, info);
    height_ = (int)png_get_image_height(read, info);
    if (png_get_color_type(read, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(read, info) == 8) {
      std::vector<unsigned char> row((size_t)width_ * 3);
      for (int y = 0; y < height_; ++y) {
        png_read_row(read, row.data(), nullptr);
        if (std::find(keep.begin(), keep.end(), y) != keep.end()) rows_[y] = row;
      }
      ok_ = true;
    }
    png_destroy_read_struct(&read, &info, nullptr);
  }

  bool ok() const { return ok_; }
  int width() const { return width_; }
  int height() const { return height_; }
  Rgb At(int x, int y) const {
    const std::vector<unsigned char>& row = rows_.at(y);
    return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  }

 private:
  bool ok_ = false;
  int width_ = 0, height_ = 0;
  std::map<int, std::vector<unsigned char>> rows_;
};

::testing::AssertionResult Near(const Rgb& got, const Rgb& want, int tolerance = 8) {
  if (abs(got.r - want.r) <= tolerance && abs(got.g - want.g) <= tolerance &&
      abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "rgb(" << got.r << "," << got.g << "," << got.b
                                       << "), not rgb(" << want.r << "," << want.g << "," << want.b
                                       << ")";
}

const Rgb kBlack = {0, 0, 0}, kBlue = {0, 0, 255};

// The known slide (200 x 100 units, y flipped): a red vector at y 80 from x 10 to 110, and a
// blue fill (150,90) (190,90) (170,40). A pixel on the vector is red, antialiased over the two
// rows that the line of width 1 covers half each.
void ExpectKnownSlide(const Image& image, double scale, double left, double top) {
  auto X = [&](double x) { return (int)(left + x * scale); };
  auto Y = [&](double y) { return (int)(top + y * scale); };
  EXPECT_TRUE(Near(image.At(X(170), Y(75)), kBlue)) << "inside the fill";
  EXPECT_TRUE(Near(image.At(X(100), Y(10)), kBlack)) << "nothing drawn there";
  Rgb a = image.At(X(60), Y(80) - 1), b = image.At(X(60), Y(80));
  EXPECT_GE(a.r + b.r, 200 * std::min(scale, 1.0)) << "on the red vector";
  EXPECT_LE(std::max({a.g, a.b, b.g, b.b}), 10) << "red only";
  EXPECT_GT(a.r, 0) << "antialiased: both rows are touched";
  EXPECT_GT(b.r, 0) << "antialiased: both rows are touched";
}

TEST(SlbtoolPicture, RenderAsPngAtItsOwnAndAChosenSize) {
  TempDir dir;
  WriteFile(dir / "lib.slb", libbuilder::Library({{"KNOWN", slidemaker::KnownSlide(2, false)}}));
  struct Case {
    std::vector<std::string> options;
    int width, height;
    double scale, left, top;
  };
  const Case cases[] = {
      {{}, 200, 100, 1, 0, 0},
      {{"--width", "400"}, 400, 200, 2, 0, 0},
      {{"--height=50"}, 100, 50, 0.5, 0, 0},
      // Fitted into both and centred: a band of the black screen above and below.
      {{"--width", "400", "--height", "400"}, 400, 400, 2, 0, 100},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", dir / "lib.slb", "KNOWN", dir / "known.png"};
    args.insert(args.begin() + 1, c.options.begin(), c.options.end());
    RunResult r = Slb(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "KNOWN: 5 shapes -> " + dir / "known.png" + "\n");
    Image image(ReadFile(dir / "known.png"));
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.width(), c.width) << testing::PrintToString(c.options);
    EXPECT_EQ(image.height(), c.height) << testing::PrintToString(c.options);
    ExpectKnownSlide(image, c.scale, c.left, c.top);
    if (c.top > 0) {
      EXPECT_TRUE(Near(image.At(5, 5), kBlack)) << "the band above";
    }
  }
  // --format picks the format whatever the name says; - is standard output.
  RunResult r = Slb({"render", "--format", "png", dir / "lib.slb", "KNOWN", "-"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Image image(r.out);
  ASSERT_TRUE(image.ok());
  ExpectKnownSlide(image, 1, 0, 0);
  r = Slb({"render", "--format=svg", dir / "lib.slb", "KNOWN", dir / "known.png"});
  EXPECT_EQ(ReadFile(dir / "known.png").rfind("<?xml", 0), 0u);
}

TEST(SlbtoolPicture, SheetAsPngHasTheSvgSheetsSize) {
  TempDir dir;
  WriteFile(dir / "lib.slb", libbuilder::Library({{"KNOWN", slidemaker::KnownSlide(2, false)},
                                                  {"BROKEN", slidemaker::KnownSlide(2, false).substr(0, 40)}}));
  RunResult r = Slb({"sheet", dir / "lib.slb", dir / "sheet.PNG"});
  EXPECT_EQ(r.exit_code, 2) << r.err;  // BROKEN is crossed out and reported
  Image image(ReadFile(dir / "sheet.PNG"));
  ASSERT_TRUE(image.ok());
  // Two cells of 200 with a gap of 12 and margins of 16, as in the SVG sheet; one row of 172
  // under a title of 30.
  EXPECT_EQ(image.width(), 444);
  EXPECT_EQ(image.height(), 16 + 30 + 150 + 22 + 16);
  EXPECT_TRUE(Near(image.At(3, 3), {0x2b, 0x2b, 0x2b})) << "the sheet's background";
  // The first cell at (16, 46): the slide fitted into 188 x 138 keeps its proportions, 0.94
  // picture units a unit, 22 units down to centre it.
  ExpectKnownSlide(image, 0.94, 16 + 6, 46 + 6 + 22);
  // The second cell is crossed out in red: its middle lies on both strokes.
  const Rgb middle = image.At(228 + 100, 46 + 75);
  EXPECT_GE(middle.r, 200);
  EXPECT_LE(std::max(middle.g, middle.b), 10);
}

TEST(SlbtoolPicture, PngLooksLikeTheSvgDrawnByAnotherProgram) {
  // Real slides as PNG and as SVG, the SVG drawn by rsvg-convert: the shapes land on the same
  // pixels. (Texts are left out: the two programs hint the same font differently.)
  if (system("command -v rsvg-convert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  TempDir dir;
  std::vector<libbuilder::Member> members;
  for (const char* slide : slbtest::kSlides) members.push_back({slide, ReadFile(Example(slide))});
  WriteFile(dir / "lib.slb", libbuilder::Library(members));
  for (const libbuilder::Member& m : members) {
    ASSERT_EQ(Slb({"render", dir / "lib.slb", m.name, dir / "ours.png"}).exit_code, 0);
    ASSERT_EQ(Slb({"render", dir / "lib.slb", m.name, dir / "drawn.svg"}).exit_code, 0);
    RunResult r = testutil::Run({"rsvg-convert", "-o", dir / "theirs.png", dir / "drawn.svg"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Image ours(ReadFile(dir / "ours.png")), theirs(ReadFile(dir / "theirs.png"));
    ASSERT_TRUE(ours.ok() && theirs.ok());
    // Ours rounds a fractional height up, rsvg-convert down.
    EXPECT_EQ(ours.width(), theirs.width()) << m.name;
    EXPECT_LE(abs(ours.height() - theirs.height()), 1) << m.name;
    long differing = 0;
    const int width = std::min(ours.width(), theirs.width());
    const int height = std::min(ours.height(), theirs.height());
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (!Near(ours.At(x, y), theirs.At(x, y), 48)) ++differing;
    EXPECT_LT(differing, (long)width * height / 500) << m.name << ": " << differing << " pixels differ";
  }
}

// Wider than cairo paints at once (32,767 pixels): the picture is painted in tiles across, and
// what lies in the last tiles is drawn as in the first.
TEST(SlbtoolPicture, PngWiderThanOneTile) {
  TempDir dir;
  // 2000 x 10 units: a red vector all along y 5, blue squares at both ends.
  slidemaker::Slide slide(2, false, 2000, 10, 200.0);
  slide.Colour(1).Vector(0, 5, 2000, 5).Colour(5);
  slide.Fill({{10, 2}, {90, 2}, {90, 4}, {10, 4}});
  slide.Fill({{1910, 2}, {1990, 2}, {1990, 4}, {1910, 4}});
  WriteFile(dir / "lib.slb", libbuilder::Library({{"WIDE", slide.End()}}));
  for (const char* width : {"40000", "70000"}) {
    RunResult r = Slb({"render", "--width", width, dir / "lib.slb", "WIDE", dir / "wide.png"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const double scale = atoi(width) / 2000.0;
    auto Y = [&](double y) { return (int)((10 - y) * scale); };
    PngRows image(ReadFile(dir / "wide.png"), {Y(3), Y(5), Y(5) - 1, Y(8)});
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.width(), atoi(width));
    EXPECT_EQ(image.height(), (int)(10 * scale));
    for (double x : {50.0, 1000.0, 1640.0, 1950.0}) {
      const int px = (int)(x * scale);
      Rgb a = image.At(px, Y(5) - 1), b = image.At(px, Y(5));
      EXPECT_GE(a.r + b.r, 200) << "on the red vector at x " << px;
      EXPECT_TRUE(Near(image.At(px, Y(8)), kBlack)) << "nothing drawn at x " << px;
    }
    EXPECT_TRUE(Near(image.At((int)(50 * scale), Y(3)), kBlue)) << "the square on the left";
    EXPECT_TRUE(Near(image.At((int)(1950 * scale), Y(3)), kBlue)) << "the square on the right";
  }
}

// cairo, fontconfig and libpng are loaded only to draw a PNG picture, from the painter module
// beside the program; without the module a PNG is refused with the reason and SVG still works.
TEST(SlbtoolPicture, PngPainterLoadedOnlyForPngPictures) {
  TempDir dir;
  WriteFile(dir / "lib.slb", libbuilder::Library({{"KNOWN", slidemaker::KnownSlide(2, false)}}));
  auto LoadsCairo = [&](const std::vector<std::string>& args) {
    testutil::RunOptions options;
    options.env["LD_DEBUG"] = "libs";
    RunResult r = testutil::Run(testutil::SlbtoolArgv(args), options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.err.find("libcairo.so") != std::string::npos;
  };
  EXPECT_FALSE(LoadsCairo({"list", dir / "lib.slb"}));
  EXPECT_FALSE(LoadsCairo({"render", dir / "lib.slb", "KNOWN", dir / "k.svg"}));
  EXPECT_TRUE(LoadsCairo({"render", dir / "lib.slb", "KNOWN", dir / "k.png"}));

  // A copy of the program with no module beside it.
  ASSERT_EQ(mkdir((dir / "bin").c_str(), 0755), 0);
  WriteFile(dir / "bin/slbtool", ReadFile(korvane_paths::kSlbtool));
  ASSERT_EQ(chmod((dir / "bin/slbtool").c_str(), 0755), 0);
  RunResult r = testutil::Run({dir / "bin/slbtool", "render", dir / "lib.slb", "KNOWN", dir / "x.png"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("x.png: could not load the PNG painter: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("korvane-slidepng.so"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(dir / "x.png"));
  r = testutil::Run({dir / "bin/slbtool", "render", dir / "lib.slb", "KNOWN", dir / "x.svg"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(SlbtoolPicture, FailedPngLeavesNothing) {
  TempDir dir;
  WriteFile(dir / "lib.slb", libbuilder::Library({{"KNOWN", slidemaker::KnownSlide(2, false)}}));
  RunResult r = Slb({"render", "--width", "1000000", dir / "lib.slb", "KNOWN", dir / "big.png"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("big.png: would be 1000000 x 500000 pixels"), std::string::npos) << r.err;
  r = Slb({"render", dir / "lib.slb", "KNOWN", dir / "no-such-dir/x.png"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(testutil::ListDir(dir.path()), std::vector<std::string>{"lib.slb"});
  r = Slb({"render", "--width", "0", dir / "lib.slb", "KNOWN", dir / "x.png"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("--width takes a number from 1 to 1000000"), std::string::npos) << r.err;
  r = Slb({"sheet", "--format", "gif", dir / "lib.slb", dir / "x.png"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(Exists(dir / "x.png"));
}

}  // namespace
