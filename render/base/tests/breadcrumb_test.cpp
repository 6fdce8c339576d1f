/*
 * Checks the byte layout of the static Breadcrumb record, the limits its writers enforce, and the
 * clock value TimingProbe leaves in its slot. Writers fill the record and the tests read raw bytes
 * back through Data(), so the expected offsets and byte order are fixed here as literals. The
 * record is shared by the whole process, which is why the fixture clears it before each test.
 */
#include "render/base/breadcrumb.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "qtk/clock.h"

namespace vitrel {
namespace {

std::vector<uint8_t> Bytes(int32_t offset, int32_t count) {
  std::vector<uint8_t> out;
  for (int32_t i = 0; i < count; ++i) out.push_back(Breadcrumb::Data()[offset + i]);
  return out;
}

class BreadcrumbTest : public ::testing::Test {
 protected:
  void SetUp() override { Breadcrumb::ClearForTesting(); }
};

// The kind is added to the lowest byte without a carry: kind 17 writes 0x04030212, read back as
// 0x12, 2, 3, 4.
TEST_F(BreadcrumbTest, ValuesLandLittleEndianAtTheirKindOffsets) {
  struct Case {
    int32_t kind;
    int32_t offset;
  } cases[] = {{0, 4},   {1, 20},   {2, 32},   {3, 44},   {4, 68},   {5, 92},   {6, 96},   {7, 100},  {8, 104},
               {9, 108}, {10, 120}, {11, 128}, {12, 138}, {13, 150}, {14, 166}, {15, 182}, {16, 198}, {17, 202}};
  for (const Case& c : cases) {
    // Some fields touch, such as kind 5 at 92 and kind 6 at 96. Without this clear, bytes left by
    // the previous kind would break the zero checks on either side.
    Breadcrumb::ClearForTesting();
    Breadcrumb::SetValue(c.kind, 0x04030201 + c.kind);
    EXPECT_EQ(Bytes(c.offset, 4), (std::vector<uint8_t>{static_cast<uint8_t>(1 + c.kind), 2, 3, 4}))
        << "kind " << c.kind;
    EXPECT_EQ(Breadcrumb::Data()[c.offset - 1], 0) << "kind " << c.kind;
    EXPECT_EQ(Breadcrumb::Data()[c.offset + 4], 0) << "kind " << c.kind;
  }
  Breadcrumb::ClearForTesting();
  Breadcrumb::SetValue(1, 258);
  EXPECT_EQ(Bytes(20, 4), (std::vector<uint8_t>{0x02, 0x01, 0x00, 0x00}));
}

// Kind 18 is one past the last kind in the offset table. The arguments are non-zero, mostly all
// one bits, so a stray write would show up against the cleared record.
TEST_F(BreadcrumbTest, OutOfRangeKindsAndRecordsChangeNothing) {
  Breadcrumb::SetValue(18, -1);
  Breadcrumb::SetValue(-1, -1);
  Breadcrumb::SetRange(18, 1, 2);
  uint64_t token[3] = {~0ull, ~0ull, ~0ull};
  Breadcrumb::SetToken(-3, token);
  int marker = 0;
  Breadcrumb::SetObject(3, &marker, -1, -1);
  Breadcrumb::SetObject(-1, &marker, -1, -1);
  for (int32_t i = 0; i < Breadcrumb::kRecordSize; ++i) ASSERT_EQ(Breadcrumb::Data()[i], 0) << i;
}

TEST_F(BreadcrumbTest, CompositeWriters) {
  // The pair starts 4 bytes after the kind 12 field at 138 and fills 142 to 149.
  Breadcrumb::SetRange(12, 0x11223344u, 0x55667788u);
  EXPECT_EQ(Bytes(142, 8), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}));

  uint64_t token[3] = {0x0102030405060708ull, 0x1112131415161718ull, 0x2122232425262728ull};
  // Three 64-bit words fill 44 to 67; the probes at 44 and 51 are the lowest and highest byte of
  // the first word.
  Breadcrumb::SetToken(3, token);
  EXPECT_EQ(Bytes(44, 1)[0], 0x08);
  EXPECT_EQ(Bytes(51, 1)[0], 0x01);
  EXPECT_EQ(Bytes(52, 1)[0], 0x18);
  EXPECT_EQ(Bytes(60, 1)[0], 0x28);
  EXPECT_EQ(Bytes(67, 1)[0], 0x21);

  Breadcrumb::SetDumpAndSize(7, 0x100);
  EXPECT_EQ(Bytes(4, 4), (std::vector<uint8_t>{7, 0, 0, 0}));
  EXPECT_EQ(Bytes(16, 4), (std::vector<uint8_t>{0, 1, 0, 0}));

  // Two 16-bit values at 8 and 10 and a 32-bit one at 12 exactly fill the gap between the dump id
  // and the size.
  Breadcrumb::SetTextureSize(0x0102, 0x0304, 0x0A0B0C0Du);
  EXPECT_EQ(Bytes(8, 8), (std::vector<uint8_t>{0x02, 0x01, 0x04, 0x03, 0x0D, 0x0C, 0x0B, 0x0A}));
  // The dump id at 4 and the size at 16 are untouched by the texture size.
  EXPECT_EQ(Bytes(4, 1)[0], 7);
  EXPECT_EQ(Bytes(16, 2), (std::vector<uint8_t>{0, 1}));

  Breadcrumb::SetTriple(1, -1, 3);
  EXPECT_EQ(Bytes(108, 12), (std::vector<uint8_t>{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}));

  // No object lives at this address, so the test relies on it being stored and not followed. The
  // expected bytes need an 8-byte pointer.
  uintptr_t fake = static_cast<uintptr_t>(0x0000123456789ABCull);
  Breadcrumb::SetObject(2, reinterpret_cast<const void*>(fake), 5, 6);
  EXPECT_EQ(Bytes(182, 16), (std::vector<uint8_t>{0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}));
}

TEST_F(BreadcrumbTest, TextIsStoredOnlyForOneTo820Characters) {
  std::string longest(820, 'x');
  Breadcrumb::SetText(longest.c_str());
  EXPECT_EQ(Breadcrumb::Data()[202], 'x');
  EXPECT_EQ(Breadcrumb::Data()[202 + 819], 'x');
  // The longest text ends at byte 1021, so 1022 must still be zero.
  EXPECT_EQ(Breadcrumb::Data()[202 + 820], 0);

  std::string too_long(821, 'y');
  Breadcrumb::SetText(too_long.c_str());
  // A refused text also removes the earlier one, since this byte held 'x' before the call.
  EXPECT_EQ(Breadcrumb::Data()[202], 0);

  Breadcrumb::SetText("frame");
  EXPECT_EQ(Bytes(202, 6), (std::vector<uint8_t>{'f', 'r', 'a', 'm', 'e', 0}));
  Breadcrumb::SetText("");
  EXPECT_EQ(Breadcrumb::Data()[202], 0);
  // Puts a character back first, so the zero below proves that null clears the text.
  Breadcrumb::SetText("a");
  Breadcrumb::SetText(nullptr);
  EXPECT_EQ(Breadcrumb::Data()[202], 0);
}

TEST(TimingProbeTest, EndStoresTheWallClockInMicroseconds) {
  TimingProfileRegistry registry;
  int64_t slot = TimingProbe::Begin();
  EXPECT_EQ(slot, 0);
  // Two clock readings bracket the call, because the exact stored time cannot be known in advance.
  int64_t before = qtk::WallClockMicros();
  TimingProbe::End(&registry, &kProbeLayout, &slot, 2);
  int64_t after = qtk::WallClockMicros();
  EXPECT_GE(slot, before);
  EXPECT_LE(slot, after);
  TimingProbe::End(nullptr, nullptr, nullptr, 3);  // a null slot is ignored
}

}  // namespace
}  // namespace vitrel
