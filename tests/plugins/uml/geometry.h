// Expected entities of an arrow, written in the arrow's own frame: `along` from the first point
// toward the second, `across` to the left of that direction. The frame is mapped onto the
// drawing with the first point and the arrow's unit direction.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "umlkit_host.h"

namespace umltest {

struct Local {
  double along, across;
};

struct ExpectedEntity {
  std::string type;           // line, text, trace, solid
  std::vector<Local> points;  // in the arrow's frame
  std::string text = "";      // text only
  double size = 0;            // text: height; trace: width
};

struct Frame {
  std::array<double, 2> origin;  // the first point
  std::array<double, 2> dir;     // unit direction of the arrow's x axis

  std::array<double, 2> World(const Local& p) const {
    return {origin[0] + p.along * dir[0] - p.across * dir[1],
            origin[1] + p.along * dir[1] + p.across * dir[0]};
  }
};

// Checks that entities (JSON entities from the drawing or a journaled set) are the expected
// ones in order, each point within tolerance; colour and layer are not looked at here.
void ExpectEntities(const json& entities, const std::vector<ExpectedEntity>& expected,
                    const Frame& frame, double tolerance = 1e-9);

}  // namespace umltest
