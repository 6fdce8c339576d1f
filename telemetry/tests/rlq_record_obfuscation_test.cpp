// Record line obfuscation: the XXTEA reference vectors, the line layout
// (only letters, digits and "%"), round trips, and the refusal of cut,
// malformed and foreign lines.
#include "telemetry/rlq_record_obfuscation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

bool OnlyLineCharacters(const std::string& line) {
  for (char c : line) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '%';
    if (!ok) return false;
  }
  return true;
}

TEST(RlqRecordObfuscationTest, XxteaReferenceVectors) {
  const struct {
    uint32_t key[4];
    uint32_t plain[4];
    size_t count;
    uint32_t cipher[4];
  } kVectors[] = {
      {{0, 0, 0, 0}, {0, 0}, 2, {0x053704ab, 0x575d8c80}},
      {{0, 1, 2, 3}, {0, 1, 2, 3}, 4, {0x3419501e, 0x9c1ef12d, 0x694842e0, 0x70918bb8}},
  };
  for (const auto& row : kVectors) {
    uint32_t v[4];
    std::copy(row.plain, row.plain + row.count, v);
    rlq::xxteaEncipher(v, row.count, row.key);
    for (size_t i = 0; i < row.count; ++i) EXPECT_EQ(v[i], row.cipher[i]) << "word " << i;
    rlq::xxteaDecipher(v, row.count, row.key);
    for (size_t i = 0; i < row.count; ++i) EXPECT_EQ(v[i], row.plain[i]) << "word " << i;
  }
}

TEST(RlqRecordObfuscationTest, ShortTexts) {
  std::string out = "kept";
  EXPECT_FALSE(rlq::obfuscateRecord("", &out));
  EXPECT_EQ(out, "kept") << "an empty text leaves the output alone";
  for (const char* text : {"a", "ab", "abc"}) {
    out = "kept";
    EXPECT_TRUE(rlq::obfuscateRecord(text, &out)) << text;
    EXPECT_EQ(out, "") << text;
  }
  out = "kept";
  EXPECT_FALSE(rlq::deobfuscateRecord("", &out));
  EXPECT_EQ(out, "kept");
}

TEST(RlqRecordObfuscationTest, LineLengthsFollowThePadding) {
  // n = length + 1; the block is floor(n / 4) + 1 words; base64 of it.
  const struct {
    size_t length;
    size_t blockBytes;
  } kTable[] = {{4, 8}, {6, 8}, {7, 12}, {11, 16}, {12, 16}, {100, 104}};
  for (const auto& row : kTable) {
    const std::string text(row.length, 'x');
    std::string line;
    ASSERT_TRUE(rlq::obfuscateRecord(text, &line));
    const size_t base64Chars = (row.blockBytes + 2) / 3 * 4;
    const size_t equals = (3 - row.blockBytes % 3) % 3;
    const size_t escapes = static_cast<size_t>(std::count(line.begin(), line.end(), '%'));
    EXPECT_EQ(line.size() - 2 * escapes, base64Chars) << row.length << " characters";
    const std::string tail = equals == 0 ? std::string() : equals == 1 ? "%3D" : "%3D%3D";
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    EXPECT_EQ(line.substr(0, line.size() - tail.size()).find("%3D"), std::string::npos);
    EXPECT_TRUE(OnlyLineCharacters(line)) << line;
  }
  std::string line;
  ASSERT_TRUE(rlq::obfuscateRecord("abcd", &line));
  const size_t escapes = static_cast<size_t>(std::count(line.begin(), line.end(), '%'));
  EXPECT_EQ(line.size() - 2 * escapes, 12u) << "12 base64 characters, the one '=' escaped";
  EXPECT_EQ(line.substr(line.size() - 3), "%3D");
}

TEST(RlqRecordObfuscationTest, RoundTrips) {
  std::string lines;
  for (const std::string& text :
       {std::string("abcd"), std::string("[2026-01-01][e][grp][tag]line"), std::string("multi\nline\r\ntext"),
        std::string(1000, 'z'), std::string("\xe4\xb8\xad\xe6\x96\x87 utf-8 \xf0\x9f\x98\x80"),
        std::string("\x01\x02\x03\x04\x05\xff\xfe", 7)}) {
    std::string line;
    ASSERT_TRUE(rlq::obfuscateRecord(text, &line));
    EXPECT_TRUE(OnlyLineCharacters(line)) << "no line break, no '+' or '/'";
    std::string back;
    ASSERT_TRUE(rlq::deobfuscateRecord(line, &back)) << line;
    EXPECT_EQ(back, text);
  }
  // Every length from 4 to 40 characters, each padding count.
  for (size_t length = 4; length <= 40; ++length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + (i * 7) % 26));
    std::string line, back;
    ASSERT_TRUE(rlq::obfuscateRecord(text, &line));
    ASSERT_TRUE(rlq::deobfuscateRecord(line, &back)) << length;
    EXPECT_EQ(back, text);
  }
}

TEST(RlqRecordObfuscationTest, EscapesDecodeInEitherCase) {
  std::string line;
  // A text whose line holds at least one "%2B" or "%2F" besides "%3D".
  std::string text = "find an escape";
  for (int i = 0; line.find("%2") == std::string::npos; ++i) {
    text = "find an escape " + std::to_string(i);
    ASSERT_TRUE(rlq::obfuscateRecord(text, &line));
    ASSERT_LT(i, 1000);
  }
  std::string lower = line;
  for (size_t at = lower.find('%'); at != std::string::npos; at = lower.find('%', at + 1)) {
    lower[at + 2] = static_cast<char>(tolower(lower[at + 2]));
    lower[at + 1] = static_cast<char>(tolower(lower[at + 1]));
  }
  std::string back;
  ASSERT_TRUE(rlq::deobfuscateRecord(lower, &back));
  EXPECT_EQ(back, text);
}

TEST(RlqRecordObfuscationTest, RefusesDamagedLines) {
  const std::string text = "a record line of some length [x][y] z";
  std::string line;
  ASSERT_TRUE(rlq::obfuscateRecord(text, &line));
  ASSERT_GE(line.size(), 8u);
  std::string cutEscape;
  ASSERT_TRUE(rlq::obfuscateRecord("abcd", &cutEscape));
  const std::string kDamaged[] = {
      cutEscape.substr(0, cutEscape.size() - 1),   // ends in "%3"
      cutEscape.substr(0, cutEscape.size() - 2),   // ends in "%"
      line.substr(0, line.size() - 4),             // cut short
      line.substr(4),                              // head missing
      line + "AAAA",                               // a group too many
      "abc",                                       // too short
      "AAAA%3D",                                   // fewer than two words
      line.substr(0, 6) + "+" + line.substr(7),    // a space
      line.substr(0, 6) + "%zz" + line.substr(7),  // not an escape
      line.substr(0, 6) + "%3D" + line.substr(6),  // "=" inside
  };
  for (const std::string& damaged : kDamaged) {
    std::string out = "kept";
    EXPECT_FALSE(rlq::deobfuscateRecord(damaged, &out)) << damaged;
    EXPECT_EQ(out, "kept");
  }
  // One flipped character anywhere is caught by the padding check.
  int accepted = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '%') {
      i += 2;
      continue;
    }
    std::string flipped = line;
    flipped[i] = flipped[i] == 'A' ? 'B' : 'A';
    std::string out;
    if (rlq::deobfuscateRecord(flipped, &out) && out != text) ++accepted;
  }
  EXPECT_EQ(accepted, 0);
}

TEST(RlqRecordObfuscationTest, TheKeyIsASetting) {
  rlq::RecordObfuscationKey other = rlq::kDefaultRecordObfuscationKey;
  other.bytes[5] ^= 0x40;
  const std::string text = "the same text under two keys";
  std::string a, b;
  ASSERT_TRUE(rlq::obfuscateRecord(text, &a));
  ASSERT_TRUE(rlq::obfuscateRecord(text, &b, other));
  EXPECT_NE(a, b);
  std::string back;
  ASSERT_TRUE(rlq::deobfuscateRecord(b, &back, other));
  EXPECT_EQ(back, text);
  back = "kept";
  EXPECT_FALSE(rlq::deobfuscateRecord(b, &back)) << "a line of another key does not pass the padding check";
  EXPECT_EQ(back, "kept");
}

}  // namespace
