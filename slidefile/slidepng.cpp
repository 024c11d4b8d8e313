#include "slidepng_module.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "textescape.h"  // IsUtf8

namespace {

// kNoColour would come out as white here, so callers for which a colour is optional test for it
// first.
void SetColour(cairo_t* cr, PictureColour v) {
  cairo_set_source_rgb(cr, ((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0,
                       (v & 0xFF) / 255.0);
}

// The text as cairo takes it: UTF-8, with names that are not UTF-8 read as Latin-1 and control
// characters shown as '?', as the SVG writer shows them.
std::string DisplayUtf8(const std::string& text) {
  const bool utf8 = IsUtf8(text);
  std::string out;
  for (unsigned char c : text) {
    // NUL counts as a control character too, so the result can go to cairo as a C string without
    // being cut short.
    if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else if (c >= 0x80 && !utf8) {
      // A Latin-1 byte becomes a two-byte UTF-8 sequence: E9 gives C0 | 3 = C3 and 80 | 29 = A9.
      out += (char)(0xC0 | (c >> 6));
      out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)c;
    }
  }
  return out;
}

void Stroke(cairo_t* cr, const PictureItem& item) {
  // cairo_stroke uses up the path, but this early return leaves it in place. That is why the
  // rectangle and polygon cases clear the path themselves afterwards.
  if (item.stroke == kNoColour) return;
  SetColour(cr, item.stroke);
  cairo_set_line_width(cr, item.stroke_width);
  cairo_stroke(cr);
}

void PaintItem(cairo_t* cr, const PictureItem& item) {
  switch (item.kind) {
    case PictureItem::kRect:
      cairo_rectangle(cr, item.rect.x, item.rect.y, item.rect.width, item.rect.height);
      if (item.fill != kNoColour) {
        SetColour(cr, item.fill);
        // The preserving fill keeps the path for the outline, which is drawn second and so lies
        // over the edge of the fill.
        cairo_fill_preserve(cr);
      }
      Stroke(cr, item);
      cairo_new_path(cr);
      break;
    case PictureItem::kLine:
      cairo_set_line_cap(cr, item.round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
      cairo_move_to(cr, item.points[0].x, item.points[0].y);
      cairo_line_to(cr, item.points[1].x, item.points[1].y);
      Stroke(cr, item);
      // Caps and joins are put back to cairo's defaults after use, since the segments and
      // rectangles set none of their own.
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      break;
    case PictureItem::kPolygon:
      for (size_t i = 0; i < item.points.size(); ++i)
        (i ? cairo_line_to : cairo_move_to)(cr, item.points[i].x, item.points[i].y);
      cairo_close_path(cr);
      if (item.fill != kNoColour) {
        SetColour(cr, item.fill);
        cairo_fill_preserve(cr);
      }
      cairo_set_line_join(cr, item.round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
      Stroke(cr, item);
      cairo_new_path(cr);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      break;
    case PictureItem::kSegments:
      // An odd point at the end has no partner and is left out. The pairs form one path and are
      // stroked together.
      for (size_t i = 0; i + 1 < item.points.size(); i += 2) {
        cairo_move_to(cr, item.points[i].x, item.points[i].y);
        cairo_line_to(cr, item.points[i + 1].x, item.points[i + 1].y);
      }
      Stroke(cr, item);
      break;
    case PictureItem::kText: {
      const std::string text = DisplayUtf8(item.text);
      cairo_select_font_face(cr, item.font, CAIRO_FONT_SLANT_NORMAL,
                             CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr, item.font_size);
      double x = item.points[0].x;
      if (item.centred) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        // The advance is the width the pen moves, so text of advance 40 centred on x = 100 starts
        // at 80.
        x -= extents.x_advance / 2;
      }
      SetColour(cr, item.fill);
      cairo_move_to(cr, x, item.points[0].y);
      cairo_show_text(cr, text.c_str());
      cairo_new_path(cr);
      break;
    }
    case PictureItem::kGroup:
    case PictureItem::kClip:  // the caller clips to the group's rectangle
      cairo_save(cr);
      break;
    case PictureItem::kEnd:
      cairo_restore(cr);
      break;
    case PictureItem::kShapes: {
      PictureItem shape;
      // Each shape is expanded into the same item and painted by a nested call. ShapeItem makes a
      // line or a polygon, so the nesting goes no deeper.
      item.shapes->ForEach([&](const SlideShape& s) {
        ShapeItem(s, item.place, &shape);
        PaintItem(cr, shape);
      });
      break;
    }
  }
}

// Paints the rows [top, top + rows) of the image into a surface of that many rows.
class BandPainter {
 public:
  BandPainter(const Picture& picture, const PictureFit& fit) : picture_(picture), fit_(fit) {
    // Where each group ends, so that a group outside a band is passed over whole.
    std::vector<size_t> open;
    group_end_.assign(picture.items.size(), 0);
    for (size_t i = 0; i < picture.items.size(); ++i) {
      const PictureItem::Kind kind = picture.items[i].kind;
      if (kind == PictureItem::kGroup || kind == PictureItem::kClip) open.push_back(i);
      if (kind == PictureItem::kEnd && !open.empty()) {
        group_end_[open.back()] = i;
        open.pop_back();
      }
    }
  }

  // The pixels of the tile of `columns` columns from `left` and `rows` rows from `top`, or null
  // when cairo fails.
  cairo_surface_t* Paint(int left, int columns, int top, int rows) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns, rows);
    cairo_t* cr = cairo_create(surface);
    SetColour(cr, picture_.background);
    cairo_paint(cr);
    cairo_translate(cr, fit_.left - left, fit_.top - top);
    cairo_scale(cr, fit_.scale, fit_.scale);
    // The tile in picture units, widened by the widest stroke.
    const double from = (top - fit_.top) / fit_.scale - 4, to = (top + rows - fit_.top) / fit_.scale + 4;
    const double x_from = (left - fit_.left) / fit_.scale - 4,
                 x_to = (left + columns - fit_.left) / fit_.scale + 4;
    const std::vector<PictureItem>& items = picture_.items;
    std::vector<PictureRect> clips;  // of the groups open now
    for (size_t i = 0; i < items.size(); ++i) {
      const PictureItem& item = items[i];
      if (item.kind == PictureItem::kGroup) {
        if (item.rect.y > to || item.rect.y + item.rect.height < from || item.rect.x > x_to ||
            item.rect.x + item.rect.width < x_from) {
          i = group_end_[i];
          continue;
        }
        clips.push_back(item.clip);
      }
      PaintItem(cr, item);
      if (item.kind == PictureItem::kClip) {
        const PictureRect& c = clips.back();
        cairo_rectangle(cr, c.x, c.y, c.width, c.height);
        cairo_clip(cr);
        clips.push_back(c);
      }
      if (item.kind == PictureItem::kEnd && !clips.empty()) clips.pop_back();
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return nullptr;
    }
    return surface;
  }

 private:
  const Picture& picture_;
  const PictureFit& fit_;
  std::vector<size_t> group_end_;
};

// The widest tile cairo paints at once: its image surfaces hold at most 32,767 pixels a side,
// so a wider picture is painted in tiles across each band.
constexpr int kTileColumns = 16384;

// The state that libpng's callbacks reach. libpng reports errors with longjmp, so the function
// that sets the jump point holds no object with a destructor, and nothing that libpng calls
// back holds one either when it stops.
struct PngJob {
  int width = 0, height = 0, band_rows = 0;
  BandPainter* painter = nullptr;
  const PngSink* sink = nullptr;
  bool sink_failed = false;
  bool paint_failed = false;
  unsigned char* rows = nullptr;  // band_rows * width * 3 bytes: the band as RGB
  char message[200] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  PngJob* job = static_cast<PngJob*>(png_get_error_ptr(png));
  // The text is copied before the jump, cut to fit the buffer if it is longer. libpng requires
  // that an error handler does not return.
  snprintf(job->message, sizeof job->message, "%s", message);
  png_longjmp(png, 1);
}

// An empty handler keeps libpng from printing its warnings to stderr, which it does by default.
void OnPngWarning(png_structp, png_const_charp) {}

bool Deliver(PngJob* job, const void* data, size_t size) { return (*job->sink)(data, size); }

void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  PngJob* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (!Deliver(job, data, size)) {
    // Set before png_error, which does not come back. The flag lets WritePicturePng tell a
    // refusing sink from a fault in libpng.
    job->sink_failed = true;
    png_error(png, "the output refused the data");
  }
}

void OnPngFlush(png_structp) {}

// Paints one band, tile by tile across, and hands its rows to libpng as RGB bytes.
bool WriteBand(PngJob* job, png_structp png, int top) {
  const int rows = std::min(job->band_rows, job->height - top);
  const size_t row_bytes = (size_t)job->width * 3;
  for (int left = 0; left < job->width; left += kTileColumns) {
    const int columns = std::min(kTileColumns, job->width - left);
    cairo_surface_t* tile = job->painter->Paint(left, columns, top, rows);
    if (tile == nullptr) return false;
    const unsigned char* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    for (int y = 0; y < rows; ++y) {
      const uint32_t* pixel = reinterpret_cast<const uint32_t*>(data + (size_t)y * stride);
      unsigned char* out = job->rows + (size_t)y * row_bytes + (size_t)left * 3;
      for (int x = 0; x < columns; ++x) {
        out[3 * x] = (unsigned char)(pixel[x] >> 16);
        out[3 * x + 1] = (unsigned char)(pixel[x] >> 8);
        out[3 * x + 2] = (unsigned char)pixel[x];
      }
    }
    cairo_surface_destroy(tile);
  }
  // libpng may leave by longjmp here; nothing above is left to free then.
  for (int y = 0; y < rows; ++y) png_write_row(png, job->rows + (size_t)y * row_bytes);
  return true;
}

bool RunPng(PngJob* job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, job, OnPngWrite, OnPngFlush);
  png_set_IHDR(png, info, (png_uint_32)job->width, (png_uint_32)job->height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Drawings of few colours on a flat background: without filters they compress best, and level 3
  // takes half the time of the default level for about as small a file.
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int top = 0; top < job->height; top += job->band_rows) {
    if (!WriteBand(job, png, top)) {
      job->paint_failed = true;
      png_destroy_write_struct(&png, &info);
      return false;
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePng(const Picture& picture, const PictureFit& fit, const PngSink& sink,
                     std::string* problem) {
  problem->clear();
  const double w = std::ceil(fit.width - 1e-6), h = std::ceil(fit.height - 1e-6);
  if (!(w >= 1 && h >= 1 && w <= kMaxPngSide && h <= kMaxPngSide)) {
    *problem = "a PNG picture is 1 to " + std::to_string(kMaxPngSide) + " pixels a side, not " +
               std::to_string((long long)w) + " x " + std::to_string((long long)h);
    return false;
  }
  if (w * h > kMaxPngPixels) {
    *problem = "would be " + std::to_string((long long)w) + " x " + std::to_string((long long)h) +
               " pixels; a PNG picture holds at most " + std::to_string(kMaxPngPixels);
    return false;
  }
  BandPainter painter(picture, fit);
  PngJob job;
  job.width = (int)w;
  job.height = (int)h;
  // About 4 MiB of pixels a band.
  job.band_rows = std::max(1, std::min(job.height, (int)((4u << 20) / ((size_t)w * 4))));
  std::vector<unsigned char> rows((size_t)job.band_rows * (size_t)w * 3);
  job.painter = &painter;
  job.sink = &sink;
  job.rows = rows.data();
  if (RunPng(&job)) return true;
  if (job.sink_failed) return false;
  *problem = job.paint_failed ? std::string("cairo could not paint the picture")
                              : std::string("libpng could not write the picture: ") + job.message;
  return false;
}

void ReleaseCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const PngPainter* korvane_png_painter() {
  static const PngPainter painter = {kPngPainterVersion, WritePng, ReleaseCaches};
  return &painter;
}
