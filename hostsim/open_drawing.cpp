/*
 * Reads a drawing file whole, inflates it when it is gzip, parses it into a DrawingData and only
 * then moves blocks and entities into the caller's Drawing. Each step that can fail comes before
 * the first DefineBlock, which is why a false return leaves the drawing as it was.
 */
#include "open_drawing.h"

#include "blockdata.h"
#include "fileio.h"
#include "reader.h"
#include "textescape.h"

namespace hostsim {

namespace {

// A compressed drawing inflates to this much at most: a file that would inflate further is
// refused before it fills the memory.
constexpr uint64_t kMaxDrawingBytes = 512ull << 20;

}  // namespace

bool OpenDrawing(const std::string& path, Drawing& drawing, std::vector<std::string>* warnings, std::string* error) {
  const std::string shown = EscapeControlBytes(path);
  std::string bytes, problem;
  if (!ReadRegularFile(path, &bytes, &problem)) {
    *error = shown + ": it " + problem;
    return false;
  }
  // The size test keeps the two index reads in range; the casts matter because plain char may be
  // signed, and 0x8B would then compare as a negative number.
  if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0x1F && (unsigned char)bytes[1] == 0x8B) {
    std::string inflated;
    uint64_t total = 0;
    const bool ok = InflateGzip(
        (const unsigned char*)bytes.data(), bytes.size(),
        [&](const unsigned char* data, size_t size) {
          // Tested before the append, so inflated never exceeds the limit; the message below takes
          // a failure with an empty problem for this refusal.
          if (inflated.size() + size > kMaxDrawingBytes) return false;
          inflated.append((const char*)data, size);
          return true;
        },
        &total, &problem);
    if (!ok) {
      *error = shown + ": " + (problem.empty() ? "inflates to more than " + std::to_string(kMaxDrawingBytes >> 20) +
                                                     " MiB, more than a drawing here may be"
                                               : problem);
      return false;
    }
    bytes = std::move(inflated);
  }
  drawingfile::DrawingData data;
  if (!drawingfile::ParseDrawing(bytes, &data, &problem)) {
    *error = shown + ": " + problem;
    return false;
  }
  for (auto& [name, block] : data.blocks) drawing.DefineBlock(name, std::move(block));
  for (Entity& e : data.entities) {
    Entity& made = drawing.Create(e.kind, e.color, e.layer);
    const int id = made.id;
    // The move overwrites the whole entity, including the number Create gave it, so that number is
    // saved first and put back.
    made = std::move(e);
    made.id = id;
    made.in_drawing = false;
    drawing.Enter(id);
  }
  for (const std::string& w : data.warnings) warnings->push_back(shown + ": " + w);
  return true;
}

}  // namespace hostsim
