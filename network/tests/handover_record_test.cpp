// The hand-over record's byte form: round trip, texts that hold the
// separators, and refusal of damaged input.
#include "network/handover_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lbs::network::HandOverRecord;
using lbs::network::TextPairs;

// The texts hold the separators "&", "=" and "#", a percent sign, an empty value and non-ASCII
// bytes, so an encoding that skips one of them loses the round trip.
HandOverRecord Sample() {
  HandOverRecord r;
  r.url = "http://127.0.0.1:1/ws/render/bmd/tile/?a=1";
  // The explicit length 10 keeps the zero byte and the seven bytes after it; built from a plain C
  // string the body would stop at "bin".
  r.body = std::string("bin\0ary&=#", 10);
  r.headers = {{"If-None-Match", "\"e&t=a#g\""}, {"X-Empty", ""}, {"K=ey&", "v%25"}};
  r.urlParams = {{"q", "a&b=c#d"}, {"name", "\xe5\x9f\x8e \xe5\xb8\x82"}};
  r.signParams = {"q", "a&b", ""};
  r.handle = 0x0102030405060708ull;
  r.byteValues[0] = 0;
  r.byteValues[1] = 9;
  r.isPost = 1;
  r.noCompress = 1;
  r.bodyFromParams = 0;
  return r;
}

TEST(HandOverRecordTest, RoundTripKeepsSeparatorsInsideValues) {
  HandOverRecord in = Sample();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(lbs::network::serializeHandOverRecord(in, &bytes));
  // The layout's fixed parts: URL length first, the handle little-endian.
  ASSERT_GE(bytes.size(), 4u);
  // The two low bytes are enough to check here: the URL has 42 characters, so bytes[0] is 42 and
  // bytes[1] is 0.
  EXPECT_EQ(in.url.size(), bytes[0] | (bytes[1] << 8));
  HandOverRecord out;
  ASSERT_TRUE(lbs::network::parseHandOverRecord(bytes.data(), bytes.size(), &out));
  EXPECT_EQ(in.url, out.url);
  EXPECT_EQ(in.body, out.body);
  EXPECT_EQ(in.headers, out.headers);
  EXPECT_EQ(in.urlParams, out.urlParams);
  EXPECT_EQ(in.signParams, out.signParams);
  EXPECT_EQ(in.handle, out.handle);
  EXPECT_EQ(9, out.byteValues[1]);
  EXPECT_EQ(1u, out.isPost);
  EXPECT_EQ(1u, out.noCompress);
  EXPECT_EQ(0u, out.bodyFromParams);
  // No separator of an entry survives unescaped inside a key or value.
  std::string headers = lbs::network::encodePairs(in.headers);
  // "v%25" becomes "v%2525" because the percent sign itself is escaped; otherwise decoding would
  // turn the value into "v%". encodePairs closes each pair with "&", while encodeQuery below
  // leaves no "&" at the end.
  EXPECT_EQ("If-None-Match=%22e%26t%3Da%23g%22&X-Empty=&K%3Dey%26=v%2525&", headers);
  EXPECT_EQ("q=a%26b%3Dc%23d", lbs::network::encodeQuery({{"q", "a&b=c#d"}}));
}

TEST(HandOverRecordTest, DamagedRecordsAreRefused) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(lbs::network::serializeHandOverRecord(Sample(), &bytes));
  HandOverRecord out;
  // Cuts the record at each shorter length, 0 included, so a cut inside a field and one between
  // two fields are both refused.
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(lbs::network::parseHandOverRecord(bytes.data(), n, &out)) << "prefix " << n;
  }
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(lbs::network::parseHandOverRecord(longer.data(), longer.size(), &out));
  // A length beyond the input.
  std::vector<uint8_t> bad = bytes;
  // Byte 3 is the top byte of the URL length: 42 turns into 0x7F00002A, far more than the record
  // holds.
  bad[3] = 0x7F;
  EXPECT_FALSE(lbs::network::parseHandOverRecord(bad.data(), bad.size(), &out));
  EXPECT_FALSE(lbs::network::parseHandOverRecord(nullptr, 0, &out));
}

// The last "&" may be missing, but a pair needs its "=": "a=&=b&" is two pairs, one with an empty
// value and one with an empty key, while "a=1&b" is refused as a whole.
TEST(HandOverRecordTest, PairTextsDecodeStrictly) {
  struct Case {
    const char* text;
    bool ok;
    size_t count;
  } cases[] = {
      {"", true, 0},       {"a=1&", true, 1},  {"a=1&b=2", true, 2}, {"a=&=b&", true, 2}, {"a", false, 0},
      {"a=1&b", false, 0}, {"a=%2", false, 0}, {"a=%zz&", false, 0}, {"a=%41&", true, 1},
  };
  for (const Case& c : cases) {
    TextPairs pairs;
    EXPECT_EQ(c.ok, lbs::network::decodePairs(c.text, &pairs)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.count, pairs.size()) << c.text;
    }
  }
  std::vector<std::string> names;
  // Names are split at "&" before they are unescaped, so "b%26c" stays one name and comes out as
  // "b&c".
  EXPECT_TRUE(lbs::network::decodeNames("a&b%26c&", &names));
  EXPECT_EQ((std::vector<std::string>{"a", "b&c"}), names);
}

}  // namespace
