// The journal's writer against the JSON library: the same values must give the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "entity.h"
#include "jsonvalue.h"
#include "jsonwriter.h"

namespace {

using drawingfile::Entity;
using drawingfile::EntityKind;
using drawingfile::Json;
using drawingfile::JsonLine;
using drawingfile::JsonWriter;

// Each call formats into a fresh writer, so no earlier value or comma can leak into the result,
// and returns a copy that outlives that writer. The flag picks the method under test: Number is
// held against JsonNumber, Double against a plain Json value.
std::string Written(double v, bool as_number) {
  JsonWriter w;
  as_number ? w.Number(v) : w.Double(v);
  return std::string(w.text());
}

TEST(JsonWriter, NumbersAreWrittenAsTheLibraryWritesThem) {
  // The list sits on the edges of double formatting: both zeros, the smallest subnormal and the
  // largest finite value, the switch to exponents, and NaN and the infinities, which JSON has no
  // number for. 9007199254740993 has no double of its own and rounds to 9007199254740992.
  const double kValues[] = {0.1, 1e21, 1e-7, 20.000000000000004, -0.0, 0.0, 1e308, -1e308, 5e-324, 1e16,
                            1.2345678901234568e20, 0.0001, 0.001, 123456789012345.6, 1e15, 1e22, -2.5, 1.0 / 3,
                            9007199254740992.0, 9007199254740993.0, -9007199254740991.0, 42, -7,
                            std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), M_PI,
                            std::nan(""), INFINITY, -INFINITY};
  for (double v : kValues) {
    EXPECT_EQ(Written(v, true), JsonLine(drawingfile::JsonNumber(v))) << v;
    EXPECT_EQ(Written(v, false), JsonLine(Json(v))) << v;
  }
  // Random doubles of every magnitude: bit patterns drawn at random.
  std::mt19937_64 random(20261221);
  // The fixed seed repeats the same sequence in every run, so a failure can be reproduced. ASSERT
  // stops at the first mismatch instead of reporting up to 200000 of them.
  for (int i = 0; i < 200000; ++i) {
    const uint64_t bits = random();
    double v;
    // Copying the bits reinterprets them without breaking the aliasing rules; NaNs, infinities and
    // subnormals can turn up too.
    memcpy(&v, &bits, sizeof v);
    ASSERT_EQ(Written(v, true), JsonLine(drawingfile::JsonNumber(v))) << v;
  }
}

TEST(JsonWriter, TextsAreEscapedAsTheLibraryEscapesThem) {
  const std::string kTexts[] = {
      "",
      "plain",
      "quote \" backslash \\ slash /",
      std::string("controls \x01\x08\t\n\x0b\x0c\r\x1b\x1f\x7f", 14),
      std::string("a NUL \0 inside", 14),
      "UTF-8: \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
      "Latin-1: \xe9\xff\x80",
      "cut sequence \xe2\x82",
      "overlong \xc0\xaf and surrogate \xed\xa0\x80",
      "past U+10FFFF \xf4\x90\x80\x80",
      "\xc2\x85 C1 control as UTF-8",
      std::string(10000, '\x01') + std::string(5000, '\xe9'),  // past the writer's first room
  };
  for (const std::string& t : kTexts) {
    JsonWriter w;
    w.Text(t);
    EXPECT_EQ(w.text(), JsonLine(drawingfile::JsonText(t))) << t;
  }
  JsonWriter w;
  // The cast hands over a typed null pointer, to be written just as JsonText renders it.
  w.Text(static_cast<const char*>(nullptr));
  EXPECT_EQ(w.text(), JsonLine(drawingfile::JsonText(static_cast<const char*>(nullptr))));
}

TEST(JsonWriter, NestedValuesTakeTheirCommasAndEveryEntityKindMatchesItsBuiltForm) {
  JsonWriter w;
  w.BeginObject();
  w.Key("fn");
  w.Text("f");
  w.Key("args");
  w.BeginArray();
  // The expected text shows what becomes of these: -0.0 comes out as 0 and 1e-7 as 1e-07.
  const double p[3] = {1.5, -0.0, 1e-7};
  w.Point(p);
  w.Point(nullptr);
  w.BeginArray();
  w.EndArray();
  w.BeginObject();
  w.EndObject();
  w.Int(-3);
  w.Unsigned(18446744073709551615ull);
  w.Bool(true);
  w.Value(Json::array({1, "x", nullptr}));
  w.EndArray();
  w.Key("ret");
  w.Null();
  w.EndObject();
  EXPECT_EQ(w.text(), R"({"fn":"f","args":[[1.5,0,1e-07],null,[],{},-3,18446744073709551615,true,[1,"x",null]],"ret":null})");

  for (EntityKind kind : {EntityKind::kLine, EntityKind::kText, EntityKind::kTrace, EntityKind::kSolid,
                          EntityKind::kPie, EntityKind::kCircle, EntityKind::kArc, EntityKind::kPolyline,
                          EntityKind::kInsert}) {
    // Every kind gets the same fully filled entity, so a field that one form writes and the other
    // leaves out shows up as a difference. The text holds a byte that is not UTF-8 and a line
    // feed, the block name a quote, so escaping is covered here as well.
    Entity e;
    e.kind = kind;
    e.id = 12;
    e.points = {{0.1, 2, -0.0}, {1e21, 3.25, 0}};
    e.text = "t\xe9\n";
    e.block = "B\"1";
    e.height = 2.5;
    e.angle = 0.30000000000000004;
    e.width = 1;
    e.end_width = 0.5;
    e.radius = 7;
    e.start = 0.1;
    e.end = 6.2;
    e.scale = 2;
    e.closed = true;
    e.centred = true;
    JsonWriter ew;
    drawingfile::WriteEntityJson(ew, e);
    EXPECT_EQ(ew.text(), JsonLine(drawingfile::EntityJson(e))) << drawingfile::KindName(kind);
  }
}

}  // namespace
