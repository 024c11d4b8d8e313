/*
 * Checks the conversion of doubles and integers between byte orders. The functions under test
 * depend on two global settings, double_order and int_order, where 0 means unknown, 1 big-endian
 * and 2 little-endian. Probing sets them from the host, and some tests set them by hand to reach a
 * path the host would not choose. The fixture clears both before each test.
 */
#include "byteorder.h"

#include <cstring>
#include <ostream>

#include <gtest/gtest.h>

namespace {

// The big-endian IEEE 754 image of 3.1415926, with the same bytes reversed below.
const unsigned char kPiStored[8] = {0x40, 0x09, 0x21, 0xFB, 0x4D, 0x12, 0xD8, 0x4A};
const unsigned char kPiReversed[8] = {0x4A, 0xD8, 0x12, 0x4D, 0xFB, 0x21, 0x09, 0x40};

// Looks at the byte with the lowest address: 1 is stored as 01 00 on a little-endian host. It does
// not use the code under test.
bool HostIsLittleEndian() {
  const uint16_t one = 1;
  unsigned char first;
  memcpy(&first, &one, 1);
  return first == 1;
}

class ByteOrder : public ::testing::Test {
 protected:
  // The settings are globals, so a probe in one test would otherwise carry over into the next.
  void SetUp() override { double_order = int_order = 0; }
};

TEST_F(ByteOrder, SettingsStartUnknown) {
  EXPECT_EQ(DoubleOrder(), 0);
  EXPECT_EQ(DoubleOrderUnknown(), 1);
}

TEST_F(ByteOrder, ProbesRecognizeTheHost) {
  ProbeDoubleOrder();
  ProbeIntOrder();
  const int expected = HostIsLittleEndian() ? 2 : 1;
  EXPECT_EQ(DoubleOrder(), expected);
  EXPECT_EQ(DoubleOrderUnknown(), 0);
  EXPECT_EQ(int_order, expected);
}

TEST_F(ByteOrder, IntOrderProbesOnlyWhenUnknown) {
  EXPECT_EQ(IntOrder(), HostIsLittleEndian() ? 2 : 1);
  // Set by hand, 1 must survive the next call; on a little-endian host a new probe would give 2.
  int_order = 1;
  EXPECT_EQ(IntOrder(), 1);
}

TEST_F(ByteOrder, DoubleImagesAreTold) {
  EXPECT_EQ(IsBigEndianDoubleImage(kPiStored), 1);
  EXPECT_EQ(IsBigEndianDoubleImage(kPiReversed), 0);
  EXPECT_EQ(IsLittleEndianDoubleImage(kPiReversed), 1);
  EXPECT_EQ(IsLittleEndianDoubleImage(kPiStored), 0);
}

TEST_F(ByteOrder, ReadDoubleOnThisHostBeforeAndAfterTheProbe) {
  if (!HostIsLittleEndian()) GTEST_SKIP() << "the stored image is read as is on this host";
  // The first pass runs with the order still unknown, the second after the probe; both must
  // reverse the stored bytes.
  for (int probed = 0; probed < 2; ++probed) {
    if (probed) ProbeDoubleOrder();
    double value = 0;
    EXPECT_EQ(ReadDouble(&value, kPiStored), &value);
    EXPECT_EQ(value, 3.1415926) << "probed " << probed;
    unsigned char copy[8];
    CopyDouble(copy, kPiStored);
    EXPECT_EQ(memcmp(copy, kPiReversed, 8), 0);
  }
}

TEST_F(ByteOrder, BigEndianSettingTakesTheBytesAsTheyAre) {
  double_order = 1;
  double value = 0;
  ReadDouble(&value, kPiStored);
  // The bits are compared, not the values, since on a little-endian host the unreversed bytes make
  // some other number.
  uint64_t bits;
  memcpy(&bits, &value, 8);
  uint64_t raw;
  memcpy(&raw, kPiStored, 8);
  EXPECT_EQ(bits, raw);
  unsigned char copy[8];
  CopyDouble(copy, kPiStored);
  EXPECT_EQ(memcmp(copy, kPiStored, 8), 0);
}

struct SwapCase {
  const char* name;
  int order;  // int_order before the call, or -1 for "probed on this host"
  unsigned char four[4];
  unsigned char two[2];
};
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

// Only order 1 reverses: 78 56 34 12 becomes 12 34 56 78. An unknown order leaves the bytes alone.
const SwapCase kSwapCases[] = {
    {"UnprobedLeavesValues", 0, {0x78, 0x56, 0x34, 0x12}, {0x34, 0x12}},
    {"LittleEndianLeavesValues", 2, {0x78, 0x56, 0x34, 0x12}, {0x34, 0x12}},
    {"BigEndianReverses", 1, {0x12, 0x34, 0x56, 0x78}, {0x12, 0x34}},
};

class ByteOrderSwap : public ByteOrder, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(ByteOrderSwap, ConvertsOnlyForABigEndianSetting) {
  const SwapCase& c = GetParam();
  int_order = c.order;
  unsigned char four[4] = {0x78, 0x56, 0x34, 0x12};
  unsigned char two[2] = {0x34, 0x12};
  Swap4(four);
  Swap2(two);
  EXPECT_EQ(memcmp(four, c.four, 4), 0);
  EXPECT_EQ(memcmp(two, c.two, 2), 0);
  EXPECT_EQ(int_order, c.order) << "Swap must never probe";
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, ByteOrderSwap, ::testing::ValuesIn(kSwapCases),
                         [](const ::testing::TestParamInfo<SwapCase>& i) { return i.param.name; });

TEST_F(ByteOrder, ReverseCopy) {
  const unsigned char src[3] = {1, 2, 3};
  unsigned char dst[3] = {9, 9, 9};
  EXPECT_EQ(ReverseCopy(dst, src, 0), 0);
  // A count of zero or less copies nothing and returns 0, so dst keeps its 9.
  EXPECT_EQ(ReverseCopy(dst, src, -2), 0);
  EXPECT_EQ(dst[0], 9);
  EXPECT_EQ(ReverseCopy(dst, src, 3), 3);
  EXPECT_EQ(dst[0], 3);
  EXPECT_EQ(dst[1], 2);
  EXPECT_EQ(dst[2], 1);
}

}  // namespace
