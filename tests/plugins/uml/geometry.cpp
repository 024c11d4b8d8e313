/*
 * Compares recorded JSON entities with expected ones, pair by pair and in order, turning expected
 * points from arrow coordinates into drawing coordinates through Frame::World first.
 */
#include "geometry.h"

#include <gtest/gtest.h>

namespace umltest {

void ExpectEntities(const json& entities, const std::vector<ExpectedEntity>& expected,
                    const Frame& frame, double tolerance) {
  // A count mismatch leaves this helper at once, since the loop indexes both lists by the same i;
  // the calling test itself goes on.
  ASSERT_EQ(entities.size(), expected.size()) << entities.dump(1);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("entity " + std::to_string(i + 1) + ": " + entities[i].dump());
    const json& e = entities[i];
    const ExpectedEntity& x = expected[i];
    EXPECT_EQ(e.at("type").get<std::string>(), x.type);
    const json& points = e.at("points");
    ASSERT_EQ(points.size(), x.points.size());
    for (size_t k = 0; k < x.points.size(); ++k) {
      // With origin (10,20) and dir (0,1), the local point (5,2) becomes (8,25).
      const std::array<double, 2> w = frame.World(x.points[k]);
      EXPECT_NEAR(points[k][0].get<double>(), w[0], tolerance) << "x of point " << k + 1;
      EXPECT_NEAR(points[k][1].get<double>(), w[1], tolerance) << "y of point " << k + 1;
    }
    if (x.type == "text") {
      EXPECT_EQ(e.at("text").get<std::string>(), x.text);
      EXPECT_NEAR(e.at("height").get<double>(), x.size, tolerance);
      EXPECT_EQ(e.at("angle").get<double>(), 0.0);
      EXPECT_EQ(e.at("width_factor").get<double>(), 1.0);
      EXPECT_FALSE(e.at("centred").get<bool>());
    }
    if (x.type == "trace") {
      EXPECT_NEAR(e.at("width").get<double>(), x.size, tolerance);
    }
  }
}

}  // namespace umltest
