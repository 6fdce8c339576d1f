/*
 * Checks the CRC-32, MD5, Base64, coordinate range and MurmurHash64B functions against known
 * answers, and CRC-32 also against zlib and a slow bitwise reference. The CRC tests rest on
 * chaining: the finished CRC of one call is the seed of the next, so a buffer cut at some point
 * must give the CRC of the whole. The MD5 tests share a fixture that writes real files into a
 * temporary directory, then compare the digests taken from file, memory and parts. Refusals are
 * tested as well, with output buffers filled beforehand so that a stray write shows.
 */
#include "qtk/checksum.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

TEST(ChecksumCrc32Test, KnownValuesAndContinuation) {
  EXPECT_EQ(qtk::Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(qtk::Crc32("abc", 3), 0x352441C2u);
  EXPECT_EQ(qtk::Crc32("", 0), 0u);
  EXPECT_EQ(qtk::Crc32Update(0x12345678u, "", 0), 0x12345678u);
  // A null pointer wins over the length: ten bytes are announced, but none may be read and the
  // seed comes back as it was.
  EXPECT_EQ(qtk::Crc32Update(0x12345678u, nullptr, 10), 0x12345678u);

  std::string data;
  // Because 7 is odd, the narrowed values 3, 10, 17 and so on run through all 256 byte values
  // before they repeat.
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7 + 3));
  const uint32_t whole = qtk::Crc32(data.data(), static_cast<uint32_t>(data.size()));
  // Splits 0 and 1000 leave one of the two calls without bytes. At 0 the second call continues
  // from CRC 0 and must equal a fresh start; at 1000 it has to hand back the first result.
  for (size_t split : {size_t{0}, size_t{1}, size_t{500}, size_t{999}, size_t{1000}}) {
    uint32_t first = qtk::Crc32(data.data(), static_cast<uint32_t>(split));
    uint32_t rest = qtk::Crc32Update(first, data.data() + split, static_cast<uint32_t>(data.size() - split));
    EXPECT_EQ(rest, whole) << "split at " << split;
  }
}

// Bit-at-a-time CRC-32 straight from the definition, as the reference.
uint32_t BitwiseCrc32(uint32_t crc, const uint8_t* bytes, size_t length) {
  // Takes and returns a finished CRC. Inverting on entry undoes the inversion on return, so calls
  // can be chained; a crc of 0 starts the register at all ones, and a length of 0 returns crc
  // unchanged.
  uint32_t c = ~crc;
  for (size_t i = 0; i < length; ++i) {
    c ^= bytes[i];
    // Bits leave at the low end, so the polynomial is in its bit-reversed form. A register of 2
    // shifts to 1, and that 1 then shifts out and leaves 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

TEST(ChecksumCrc32Test, MatchesTheDefinitionAndZlibForEveryShape) {
  // Random bytes with room for unaligned starts and ends.
  std::vector<uint8_t> data((1 << 20) + 64);
  // A fixed start gives the same bytes on each run, so a failure can be repeated. It must not be
  // zero, because the xor and shift steps would then produce zeros only.
  uint32_t x = 0x2545F491u;
  for (uint8_t& b : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 7);
  }
  // Around every width the folding works in (16-byte lanes, 64- and 256-byte
  // strides, the table tail) and past 64 KiB.
  const size_t lengths[] = {0,     1,     2,     3,      7,      8,    9,    15,   16,   17,   31,    32,
                            33,    63,    64,    65,     127,    128,  129,  255,  256,  257,  511,   512,
                            513,   1000,  1023,  1024,   1025,   4096, 4099, 8191, 8192, 8193, 16384, 52 * 1024 + 5,
                            65535, 65536, 65537, 100003, 1 << 20};
  // The furthest read ends at 8 + 1048576 = 1048584, inside the 1048640 bytes of data. A larger
  // start or length needs more room in the vector.
  for (size_t start = 0; start < 9; ++start) {
    for (size_t length : lengths) {
      const uint8_t* p = data.data() + start;
      const uint32_t want = BitwiseCrc32(0, p, length);
      const uint32_t got = qtk::Crc32(p, static_cast<uint32_t>(length));
      EXPECT_EQ(got, want) << "start " << start << " length " << length;
      // zlib is a second, independent answer, so a mistake shared by the reference and the tested
      // code would still show.
      EXPECT_EQ(got, static_cast<uint32_t>(crc32(0L, p, static_cast<uInt>(length))))
          << "start " << start << " length " << length;
      // Continuing from any finished CRC, as a second call would.
      const uint32_t seed = 0xDEADBEEFu;
      EXPECT_EQ(qtk::Crc32Update(seed, p, static_cast<uint32_t>(length)), BitwiseCrc32(seed, p, length))
          << "start " << start << " length " << length;
      EXPECT_EQ(qtk::Crc32Update(seed, p, static_cast<uint32_t>(length)),
                static_cast<uint32_t>(crc32(seed, p, static_cast<uInt>(length))))
          << "start " << start << " length " << length;
    }
  }

  // A buffer fed in uneven pieces gives the CRC of the whole.
  const size_t whole_length = 100000 + 5;
  const uint32_t whole = BitwiseCrc32(0, data.data() + 3, whole_length);
  const size_t pieces[] = {1, 7, 8, 13, 64, 65, 4096, 999};
  uint32_t crc = 0;
  size_t done = 0;
  // The loop ends on the bytes done, while i only picks the next piece in turn.
  for (size_t i = 0; done < whole_length; ++i) {
    size_t n = pieces[i % (sizeof(pieces) / sizeof(pieces[0]))];
    // One round of pieces is 5253 bytes. After 19 rounds and the six pieces up to 65, 40 bytes
    // remain, so the 4096 piece is cut to 40 here.
    if (n > whole_length - done) n = whole_length - done;
    crc = qtk::Crc32Update(crc, data.data() + 3 + done, static_cast<uint32_t>(n));
    done += n;
  }
  EXPECT_EQ(crc, whole);

  // Two calls split anywhere around the folding widths give the CRC of the
  // whole, for a whole both under and past 64 KiB.
  for (size_t total : {size_t{4099}, size_t{65536 + 77}}) {
    const uint8_t* p = data.data() + 5;
    const uint32_t want = static_cast<uint32_t>(crc32(0L, p, static_cast<uInt>(total)));
    // Most splits put the second call at a start and a length that fit none of the widths. With
    // total - 1 it gets a single byte, and with total it gets none and must return first.
    for (size_t split : {size_t{1}, size_t{15}, size_t{16}, size_t{63}, size_t{64}, size_t{255}, size_t{256},
                         size_t{257}, size_t{4000}, total - 1, total}) {
      const uint32_t first = qtk::Crc32(p, static_cast<uint32_t>(split));
      EXPECT_EQ(qtk::Crc32Update(first, p + split, static_cast<uint32_t>(total - split)), want)
          << "total " << total << " split " << split;
    }
  }
  // Null bytes leave the CRC as it is, whatever the length (zlib alone
  // would answer 0).
  EXPECT_EQ(qtk::Crc32Update(whole, nullptr, 0), whole);
  EXPECT_EQ(qtk::Crc32Update(whole, nullptr, 123), whole);
}

// Gives each test its own directory, with Write as the way to put files into it. Write records the
// paths because TearDown deletes just what is in files_; a file made by other means would keep the
// directory from being removed.
class ChecksumMd5Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/qtk_checksum_XXXXXX";
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs without its
    // directory.
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    // The files go first, since rmdir refuses a directory that still has entries.
    for (const std::string& f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string Write(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    // ASSERT_NE returns without a value and cannot be used in a function that returns a string,
    // hence the non-fatal check followed by the test for null.
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      fwrite(content.data(), 1, content.size(), f);
      fclose(f);
    }
    files_.push_back(path);
    return path;
  }

  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(ChecksumMd5Test, DigestsOfFiles) {
  // RFC 1321 test suite, plus lengths around the 56-byte padding boundary
  // and across the 1024-byte read chunks.
  struct Case {
    std::string content;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  int i = 0;
  for (const Case& c : cases) {
    // The counter gives each case its own file, f0 to f8, so no case reads the content of another.
    std::string path = Write("f" + std::to_string(i++), c.content);
    char out[33];
    // With the buffer full of Z, the comparison passes only if the call writes the 32 digits and
    // the terminator, which together take the 33 bytes.
    memset(out, 'Z', sizeof(out));
    ASSERT_TRUE(qtk::Md5OfFile(path.c_str(), out));
    EXPECT_STREQ(out, c.digest) << "length " << c.content.size();
    // The in-memory digest agrees with the file's.
    char memory[33];
    ASSERT_TRUE(qtk::Md5OfBytes(c.content.data(), c.content.size(), memory));
    EXPECT_STREQ(memory, c.digest) << "length " << c.content.size();
    // So does the digest of its three thirds (block boundaries fall inside
    // the parts).
    const size_t cut1 = c.content.size() / 3;
    const size_t cut2 = 2 * c.content.size() / 3;
    const void* parts[3] = {c.content.data(), c.content.data() + cut1, c.content.data() + cut2};
    // For 80 bytes the cuts are 26 and 53, giving parts of 26, 27 and 27. For one byte both cuts
    // are 0, so two empty parts come before the real one.
    const uint64_t lengths[3] = {cut1, cut2 - cut1, c.content.size() - cut2};
    ASSERT_TRUE(qtk::Md5OfParts(parts, lengths, 3, memory));
    EXPECT_STREQ(memory, c.digest) << "length " << c.content.size();
  }
  char out[33];
  EXPECT_TRUE(qtk::Md5OfBytes(nullptr, 0, out));
  EXPECT_STREQ(out, "d41d8cd98f00b204e9800998ecf8427e");
  // A null pointer stands for the empty message only when the length is 0; with a length of 1 it
  // is refused. The calls on parts below apply the same rule to each part.
  EXPECT_FALSE(qtk::Md5OfBytes(nullptr, 1, out));
  EXPECT_FALSE(qtk::Md5OfBytes("a", 1, nullptr));
  const void* nullPart[1] = {nullptr};
  const uint64_t zero[1] = {0};
  const uint64_t one[1] = {1};
  EXPECT_TRUE(qtk::Md5OfParts(nullPart, zero, 1, out));
  EXPECT_STREQ(out, "d41d8cd98f00b204e9800998ecf8427e");
  // With a count of zero, neither array has to exist.
  EXPECT_TRUE(qtk::Md5OfParts(nullptr, nullptr, 0, out));
  EXPECT_FALSE(qtk::Md5OfParts(nullPart, one, 1, out));
  EXPECT_FALSE(qtk::Md5OfParts(nullptr, one, 1, out));
  EXPECT_FALSE(qtk::Md5OfParts(nullPart, zero, -1, out));
}

TEST_F(ChecksumMd5Test, Failures) {
  char out[33] = "untouched";
  EXPECT_FALSE(qtk::Md5OfFile(nullptr, out));
  EXPECT_FALSE(qtk::Md5OfFile((dir_ + "/missing").c_str(), out));
  EXPECT_STREQ(out, "untouched");
  // This file exists and can be read, so the null output is the only reason left for the refusal.
  std::string path = Write("x", "abc");
  EXPECT_FALSE(qtk::Md5OfFile(path.c_str(), nullptr));
}

TEST(ChecksumBase64Test, Encode) {
  struct Case {
    std::string input;
    const char* output;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"abc", "YWJj"},
      {"ab", "YWI="},
      {std::string("\xFB\xFF\x00", 3), "+/8A"},
  };
  // The last case needs its explicit length because it holds a NUL. FB FF 00 splits into the
  // six-bit groups 62, 63, 60 and 0, which are +, /, 8 and A, so it reaches both symbols of the
  // alphabet.
  for (const Case& c : cases) {
    char out[16];
    const int64_t expected = static_cast<int64_t>(strlen(c.output));
    // The capacity counts the terminator and the result does not. Passing expected + 1 therefore
    // proves that the smallest sufficient buffer is accepted.
    ASSERT_EQ(qtk::Base64Encode(c.input.data(), c.input.size(), out, expected + 1), expected) << c.input;
    EXPECT_STREQ(out, c.output);
  }
}

TEST(ChecksumBase64Test, RefusesSmallOutputAndNulls) {
  char out[8];
  memset(out, 'Z', sizeof(out));
  // Three bytes encode to four characters and need five with the terminator, so a capacity of 4 is
  // one short. The check after it shows that nothing is written before the refusal.
  EXPECT_EQ(qtk::Base64Encode("abc", 3, out, 4), -1);
  EXPECT_EQ(out[0], 'Z');
  EXPECT_EQ(qtk::Base64Encode("a", 1, out, 4), -1);
  // Null input is refused even with length 0, unlike in Md5OfBytes.
  EXPECT_EQ(qtk::Base64Encode(nullptr, 0, out, 8), -1);
  EXPECT_EQ(qtk::Base64Encode("abc", 3, nullptr, 8), -1);
  // A length whose encoded size does not fit the result is refused, not
  // wrapped into a small size.
  EXPECT_EQ(qtk::Base64Encode("abc", UINT64_MAX, out, sizeof(out)), -1);
  // This length encodes to 2^64 - 4 characters, which fits 64 unsigned bits but not the signed
  // result. For UINT64_MAX itself, adding 2 to round up would wrap to 1 and make the size 0.
  EXPECT_EQ(qtk::Base64Encode("abc", UINT64_MAX / 4 * 3, out, UINT64_MAX), -1);
  EXPECT_EQ(out[0], 'Z');
}

TEST(ChecksumLonLatTest, RangeWithTolerance) {
  // The limits are inclusive with a small tolerance: 1e-13 beyond passes, 1e-6 beyond does not.
  // NaN needs its own cases because its comparisons with a limit are false, so a check that only
  // looks for values outside the range would let it through.
  struct Case {
    double lon;
    double lat;
    bool valid;
  } cases[] = {
      {180, 90, true},       {-180, -90, true},       {0, 0, true},         {180.000001, 0, false},
      {0, 90 + 1e-13, true}, {-180 - 1e-13, 0, true}, {0, -90.0001, false}, {181, 0, false},
      {0, NAN, false},       {NAN, 0, false},         {INFINITY, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qtk::IsValidLonLat(c.lon, c.lat), c.valid) << c.lon << ", " << c.lat;
  }
}

}  // namespace

namespace {

// Covers the word loop, the single-word step and every tail length: each
// length hashes differently, the alignment of the bytes does not matter,
// and the seed's both halves count.
TEST(MurmurHash64BTest, LengthsTailsAlignmentAndSeed) {
  EXPECT_EQ(qtk::MurmurHash64B("", 0, 0), 0u);
  EXPECT_EQ(qtk::MurmurHash64B(nullptr, 12, 0), 0u);
  // The 17 characters reach each step of the hash: two rounds of eight bytes and one tail byte at
  // full length, or eight, then four, then up to three at lengths 12 to 15.
  const std::string text = "B0017-2-14-indoor";
  std::vector<uint64_t> seen;
  std::vector<char> shifted(text.size() + 1);
  for (size_t length = 0; length <= text.size(); ++length) {
    const uint64_t hash = qtk::MurmurHash64B(text.data(), length, qtk::kMurmurIndoorSeed);
    for (uint64_t other : seen) EXPECT_NE(hash, other) << "length " << length;
    seen.push_back(hash);
    // Below full length, the byte after the copy is still zero, while text has its next character
    // there. A hash that read past length would therefore differ as well.
    memcpy(shifted.data() + 1, text.data(), length);
    EXPECT_EQ(qtk::MurmurHash64B(shifted.data() + 1, length, qtk::kMurmurIndoorSeed), hash) << "length " << length;
  }
  const uint64_t base = qtk::MurmurHash64B(text.data(), text.size(), qtk::kMurmurIndoorSeed);
  EXPECT_NE(qtk::MurmurHash64B(text.data(), text.size(), qtk::kMurmurIndoorSeed + 1), base);
  // Bit 40 lies in the upper 32 bits of the seed, which a hash taking only a 32-bit seed would
  // drop.
  EXPECT_NE(qtk::MurmurHash64B(text.data(), text.size(), qtk::kMurmurIndoorSeed | (uint64_t{1} << 40)), base);
  // A one-bit change anywhere in the input changes both halves.
  std::string flipped = text;
  // Turns the first '-' (0x2D) into ',' (0x2C).
  flipped[5] ^= 1;
  const uint64_t other = qtk::MurmurHash64B(flipped.data(), flipped.size(), qtk::kMurmurIndoorSeed);
  EXPECT_NE(other >> 32, base >> 32);
  EXPECT_NE(other & 0xFFFFFFFFu, base & 0xFFFFFFFFu);
}

}  // namespace
