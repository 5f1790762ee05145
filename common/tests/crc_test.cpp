#include "common/crc.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "testkit/hex.h"
#include "testkit/process.h"

using namespace qvo;

TEST(Crc, KnownValues) {
  EXPECT_EQ(Crc16Buf("abc"), 0x1EE4);
  EXPECT_EQ(Crc16Buf(""), 0);
  EXPECT_EQ(Crc16Buf(nullptr, 0), 0);
  // The relation to CRC-16/XMODEM: two zero bytes appended to the data.
  EXPECT_EQ(Crc16Buf(std::string("abc\0\0", 5)), 0x9DD6);
  // Pieces give the same value as the whole.
  EXPECT_EQ(Crc16Update(Crc16Buf("a"), "bc", 2), 0x1EE4);
  // Byte by byte too, over every byte value and high CRC bits.
  uint16_t whole = 0, bytes = 0;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) {
      const uint8_t byte = static_cast<uint8_t>(b ^ (round * 0x5A));
      whole = Crc16Update(whole, &byte, 1);
      bytes = Crc16UpdateByte(bytes, byte);
      ASSERT_EQ(bytes, whole) << round << " " << b;
    }
  EXPECT_EQ(Crc16UpdateByte(Crc16UpdateByte(Crc16UpdateByte(0, 'a'), 'b'), 'c'), 0x1EE4);
}

TEST(Crc, AgreesWithPythonCrcHqxOfAugmentedData) {
  // For data d, Crc16Buf(d + 00 00) equals binascii.crc_hqx(d, 0).
  std::mt19937 rng(20240611);
  std::vector<std::string> samples = {"", "abc", std::string(1, '\0'), std::string(3, '\xFF')};
  for (int i = 0; i < 300; ++i) {
    std::string d(rng() % 600, '\0');
    for (char& c : d) c = static_cast<char>(rng());
    samples.push_back(d);
  }
  std::string hexLines;
  for (const std::string& d : samples) {
    hexLines += testkit::HexOf(d) + '\n';
  }
  std::string out;
  ASSERT_EQ(testkit::RunPython("import sys, binascii\n"
                               "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                               "    print(binascii.crc_hqx(bytes.fromhex(line), 0))\n",
                               {}, &out, hexLines),
            0);
  std::istringstream in(out);
  for (const std::string& d : samples) {
    unsigned expected = 0;
    ASSERT_TRUE(in >> expected);
    EXPECT_EQ(Crc16Buf(d + std::string(2, '\0')), expected) << "length " << d.size();
  }
}
