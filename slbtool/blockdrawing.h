// The drawing a block member holds: its prefix checked, its gzip data inflated and the result
// read as a drawing. slbtool's sheet and the stand-in host's BLOCKLIB both read members so.
#pragma once

#include <string>

#include "entity.h"
#include "libreader.h"
#include "picture.h"

// A drawing as a block member holds it: its entities in file order, the block definitions
// they refer to, and what the file holds that the model cannot (each left out with a sentence
// that names it).
struct BlockDrawing {
  std::vector<drawingfile::Entity> entities;
  drawingfile::BlockMap blocks;
  std::vector<std::string> warnings;
};

// The largest drawing a block member may inflate to; a larger one is refused rather than held.
enum { kMaxBlockDrawingBytes = 16 * 1024 * 1024 };

// Reads the member as a block drawing. False with *problem saying why when the member is no
// sound block or holds no drawing that can be read; *unreadable is then set when the library
// file itself could not be read.
bool ReadBlockDrawing(int fd, const LibraryMember& member, BlockDrawing* drawing,
                      std::string* problem, bool* unreadable);

// Reads a drawing from its text: hostsim's JSON drawing or a DXF file, told apart by their
// content. False with *problem saying why.
bool ParseDrawingText(const std::string& text, BlockDrawing* drawing, std::string* problem);

// The drawing fitted into the area and centred, in the host's colours on black (colours 0 and
// 7 white), as the host shows a block: inserts drawn flattened, texts level (a symbol's texts
// are) in a monospace font 1.2 times their height, as hostsim draws them. The items are
// added to *items; a drawing without extents adds none.
void DrawBlockDrawing(const BlockDrawing& drawing, const PictureRect& area, std::vector<PictureItem>* items);

// The drawing as an SVG picture of 200 by 150, as a cell of slbtool's sheet shows it.
std::string BlockSvg(const BlockDrawing& drawing);
