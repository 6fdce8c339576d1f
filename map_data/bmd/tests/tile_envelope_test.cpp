// The response envelope: round trip of fixture tiles, refusal of
// oversized, mismatching, damaged, cut and changed messages, and the
// fixture city's tile set of one envelope per grid key; DecodeResponse and
// ResponseDecoder agree on all of it.
#include "map_data/bmd/tile_envelope.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "devkit/fixture/bmd_encoder.h"
#include "devkit/fixture/fixture_city.h"
#include "map_data/bmd/bmd_constants.h"
#include "qtk/checksum.h"

namespace bmd {
namespace {

// The pointer is into the string's own buffer, so the string must stay alive and unchanged until
// the decoder returns.
const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Hand-written protobuf pieces, so that tests can declare what the encoder
// never writes.
void Varint(std::string* out, uint64_t v) {
  // Low groups go first, with the high bit set while more follow: 8000 is written as 0xC0 0x3E,
  // that is 0x40 with the high bit set and then 8000 >> 7 = 62. A value of 0 skips the loop and
  // still takes one byte.
  while (v >= 0x80) {
    out->push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out->push_back(static_cast<char>(v));
}
// Wire type 0 adds nothing to the shifted number, so field 1 gets the tag 0x08.
void VarintField(std::string* out, int tag, uint64_t v) {
  Varint(out, static_cast<uint64_t>(tag) << 3);
  Varint(out, v);
}
// Wire type 2 is a length and then the bytes, so field 2 gets the tag 0x12. Nested messages are
// written the same way: a tile is built in a string of its own first, because its length has to
// precede it.
void BytesField(std::string* out, int tag, const std::string& b) {
  Varint(out, (static_cast<uint64_t>(tag) << 3) | 2);
  Varint(out, b.size());
  out->append(b);
}
// The message with its check appended: the CRC-32 of its bytes as field 3
// (fixed32), last.
std::string Checked(std::string msg) {
  // Taken before the tag is appended: the CRC covers neither the check's tag nor its value.
  const uint32_t crc = qtk::Crc32(msg.data(), static_cast<uint32_t>(msg.size()));
  // Field 3 with wire type 5: (3 << 3) | 5 = 0x1d.
  msg.push_back('\x1d');
  // Lowest byte first, the order in which MessageReader::Fixed32 puts them together again.
  for (int i = 0; i < 4; ++i) msg.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  return msg;
}
// The buffer starts at LZ4's worst-case size and is then cut to what was written. Empty input
// still gives a block of one 0 byte, the one form Unpack takes for a raw size of 0.
std::string Compress(const std::string& raw) {
  std::string out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(raw.size()))), '\0');
  const int n = LZ4_compress_default(raw.data(), &out[0], static_cast<int>(raw.size()), static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}
// A response with status 0 and one tile without names. The raw size is given apart from the
// payload so that the two can disagree, while the check still matches and cannot be the reason for
// a refusal.
std::string Message(uint64_t raw_size, const std::string& payload) {
  std::string blob;
  VarintField(&blob, 1, 42);
  VarintField(&blob, 2, 1);
  VarintField(&blob, 3, 8000);
  VarintField(&blob, 4, raw_size);
  BytesField(&blob, 5, payload);
  std::string msg;
  VarintField(&msg, 1, 0);
  BytesField(&msg, 2, blob);
  return Checked(msg);
}

// Takes tiles from the end of the city's list in steps of 37, so a count of 5 reads the offsets 0,
// 37, 74, 111 and 148 from the last one. The list must hold more than (count - 1) * 37 tiles, or
// the unsigned index wraps around.
TileResponse CityResponse(size_t count) {
  FixtureCity city(3);
  TileResponse response;
  const std::vector<FixtureTileId> tiles = city.Tiles();
  for (size_t i = 0; i < count; ++i) {
    TileBlob blob;
    EXPECT_TRUE(city.MakeBlob(tiles[tiles.size() - 1 - i * 37], &blob));
    response.blobs.push_back(std::move(blob));
  }
  return response;
}

bool SameBlob(const TileBlob& a, const TileBlob& b) {
  return a.key == b.key && a.data_type == b.data_type && a.version == b.version && a.main == b.main &&
         a.names == b.names;
}
// Copies the viewed bytes out to compare them. The view points into the decoder's buffer, so it
// has to be compared before that decoder's next Decode, which may overwrite or reallocate the
// buffer.
bool SameBlob(const TileBlobView& a, const TileBlob& b) {
  return a.key == b.key && a.data_type == b.data_type && a.version == b.version &&
         std::string(reinterpret_cast<const char*>(a.main), a.main_size) == b.main &&
         std::string(reinterpret_cast<const char*>(a.names), a.names_size) == b.names;
}

// Decodes with both decoders; false unless they agree (in what they accept
// and in the tiles they give). *accepted tells whether they accepted.
bool BothDecode(const std::string& msg, ResponseDecoder* decoder, bool* accepted, TileResponse* out = nullptr) {
  TileResponse owned;
  // An empty message goes in as a null pointer with size 0, which ScanResponse accepts as input
  // and then refuses for want of a status and a check.
  const uint8_t* data = msg.empty() ? nullptr : U8(msg);
  *accepted = DecodeResponse(data, msg.size(), &owned);
  // A false return means the decoders disagree, not that the message was refused. Callers
  // therefore test the return value and *accepted separately.
  if (decoder->Decode(data, msg.size()) != *accepted) return false;
  // A refusal must leave no tiles behind in either decoder, including those unpacked before the
  // damaged one was reached.
  if (!*accepted) return owned.blobs.empty() && decoder->blobs().empty();
  if (decoder->status() != owned.status || decoder->blobs().size() != owned.blobs.size()) return false;
  for (size_t i = 0; i < owned.blobs.size(); ++i) {
    if (!SameBlob(decoder->blobs()[i], owned.blobs[i])) return false;
  }
  // Written only for an accepted message; after a refusal the caller's response keeps its earlier
  // content.
  if (out != nullptr) *out = std::move(owned);
  return true;
}

TEST(TileEnvelopeTest, RoundTrip) {
  TileResponse response = CityResponse(5);
  // Its empty main part travels as LZ4's one-byte block, and the encoder leaves out both names
  // fields, so the decoders have to give empty names without having read any.
  response.blobs.push_back(TileBlob());  // an empty tile without names
  // The scan takes any 32-bit status, so a value other than 0 shows that the number itself is
  // carried through.
  response.status = 7;
  std::string bytes;
  ASSERT_TRUE(EncodeResponse(response, &bytes));
  TileResponse back;
  ResponseDecoder decoder;
  bool accepted = false;
  ASSERT_TRUE(BothDecode(bytes, &decoder, &accepted, &back));
  ASSERT_TRUE(accepted);
  EXPECT_EQ(back.status, 7u);
  ASSERT_EQ(back.blobs.size(), response.blobs.size());
  for (size_t i = 0; i < back.blobs.size(); ++i) EXPECT_TRUE(SameBlob(back.blobs[i], response.blobs[i])) << i;
}

TEST(TileEnvelopeTest, RefusesDeclaredSizesItCannotKeep) {
  const std::string raw(1000, 'x');
  const std::string packed = Compress(raw);
  TileResponse out;
  // The same payload under its true size is accepted, so the refusals below come from the declared
  // size alone.
  std::string ok = Message(raw.size(), packed);
  ASSERT_TRUE(DecodeResponse(U8(ok), ok.size(), &out));
  ASSERT_EQ(out.blobs.size(), 1u);
  EXPECT_EQ(out.blobs[0].main, raw);

  struct Case {
    const char* what;
    std::string msg;
  };
  // Sizes above the cap are refused by the scan, before anything is decompressed. One byte too
  // many gets as far as Unpack, where LZ4 yields 1000 bytes and not 1001; one too few leaves the
  // block no room for its last byte. The garbage is a tile field (0x12) that declares 0xFFFFFFFF
  // bytes with none following, under a check that matches.
  const Case cases[] = {
      {"above the cap", Message(uint64_t{kMaxTileRawBytes} + 1, packed)},
      {"far above the cap", Message(0xFFFFFFFFull, packed)},
      {"larger than the block", Message(raw.size() + 1, packed)},
      {"smaller than the block", Message(raw.size() - 1, packed)},
      {"not LZ4", Message(raw.size(), std::string(50, '\xFF'))},
      {"empty block with size", Message(10, "")},
      {"garbage", Checked(std::string("\x12\xFF\xFF\xFF\xFF\x0F", 6))},
  };
  ResponseDecoder decoder;
  for (const Case& c : cases) {
    // out is reused from case to case and first holds the accepted tile above, so the empty list
    // also shows that DecodeResponse resets its result before it scans.
    EXPECT_FALSE(DecodeResponse(U8(c.msg), c.msg.size(), &out)) << c.what;
    EXPECT_TRUE(out.blobs.empty()) << c.what;
    bool accepted = true;
    EXPECT_TRUE(BothDecode(c.msg, &decoder, &accepted)) << c.what;
    EXPECT_FALSE(accepted) << c.what;
  }
  // The encoder refuses what the decoder would.
  TileResponse huge;
  huge.blobs.resize(1);
  // One byte above the cap, which Pack refuses before it compresses.
  huge.blobs[0].main.assign(kMaxTileRawBytes + 1, 'a');
  std::string bytes;
  EXPECT_FALSE(EncodeResponse(huge, &bytes));
  TileResponse many;
  // The tiles are empty and would each pack, so it is the count that is refused, before any
  // packing.
  many.blobs.resize(kMaxResponseBlobs + 1);
  EXPECT_FALSE(EncodeResponse(many, &bytes));
}

TEST(TileEnvelopeTest, RefusesTooManyBlobsAndTooMuchInAll) {
  // A tile of the largest allowed size made of one repeated byte packs into a small block, so the
  // message stays short while its declared raw sizes add up to the limit.
  const std::string raw(kMaxTileRawBytes, 'z');
  const std::string packed = Compress(raw);
  std::string blob;
  VarintField(&blob, 1, 1);
  VarintField(&blob, 2, 1);
  VarintField(&blob, 3, 8000);
  VarintField(&blob, 4, raw.size());
  BytesField(&blob, 5, packed);
  std::string msg;
  VarintField(&msg, 1, 0);
  // Rounded down, so this many full tiles stay within the total and one more exceeds it: with a
  // total of 10 and a cap of 4, two tiles make 8 and a third makes 12. The count must not pass
  // kMaxResponseBlobs either, or the first message would be refused.
  const size_t fits = kMaxResponseRawBytes / kMaxTileRawBytes;
  for (size_t i = 0; i < fits; ++i) BytesField(&msg, 2, blob);
  TileResponse out;
  ResponseDecoder decoder;
  bool accepted = false;
  // Checked works on a copy, so msg stays without a check and can take one more tile below.
  EXPECT_TRUE(BothDecode(Checked(msg), &decoder, &accepted, &out));
  EXPECT_TRUE(accepted);
  EXPECT_EQ(out.blobs.size(), fits);
  BytesField(&msg, 2, blob);
  EXPECT_TRUE(BothDecode(Checked(msg), &decoder, &accepted));
  EXPECT_FALSE(accepted);

  std::string empty_blob;
  VarintField(&empty_blob, 4, 0);
  BytesField(&empty_blob, 5, Compress(""));
  std::string many;
  for (size_t i = 0; i <= kMaxResponseBlobs; ++i) BytesField(&many, 2, empty_blob);
  many = Checked(many);
  EXPECT_FALSE(DecodeResponse(U8(many), many.size(), &out));
  EXPECT_FALSE(decoder.Decode(U8(many), many.size()));
}

// One decoder over responses of very different sizes: what it gives for
// each is that response's, while its buffer grows and shrinks.
TEST(TileEnvelopeTest, ResponseDecoderReadsResponseAfterResponse) {
  TileResponse big;
  big.blobs.resize(2);
  big.blobs[0].key = 1;
  // This part alone fills the size the decoder keeps, so the names and the second tile push the
  // buffer beyond it. A later response whose total is within kKeptRawBytes then makes Decode swap
  // in a smaller buffer.
  big.blobs[0].main.assign(ResponseDecoder::kKeptRawBytes, 'a');
  big.blobs[0].names.assign(1000, 'n');
  big.blobs[1].key = 2;
  big.blobs[1].main.assign(ResponseDecoder::kKeptRawBytes / 2, 'b');
  TileResponse small = CityResponse(3);
  std::string big_bytes, small_bytes;
  ASSERT_TRUE(EncodeResponse(big, &big_bytes));
  ASSERT_TRUE(EncodeResponse(small, &small_bytes));
  ResponseDecoder decoder;
  // The order covers growing, going back to small, and the same response twice in a row at either
  // size, where the buffer is reused without a resize.
  for (const TileResponse* response : {&small, &big, &small, &small, &big, &big, &small}) {
    // Chosen by address, as the list holds pointers to these two objects.
    const std::string& bytes = response == &big ? big_bytes : small_bytes;
    ASSERT_TRUE(decoder.Decode(U8(bytes), bytes.size()));
    ASSERT_EQ(decoder.blobs().size(), response->blobs.size());
    for (size_t i = 0; i < response->blobs.size(); ++i) EXPECT_TRUE(SameBlob(decoder.blobs()[i], response->blobs[i]));
  }
  // A refused response leaves no tiles of the one before.
  EXPECT_FALSE(decoder.Decode(U8(small_bytes), small_bytes.size() - 1));
  // Decode clears its views before it scans, so this holds although the buffer may still contain
  // the earlier tiles' bytes.
  EXPECT_TRUE(decoder.blobs().empty());
}

// Fields of the wrong wire type, numbers too large for their field, a field
// numbered 0, varints longer than 10 bytes, groups, fields cut short,
// missing required fields: refused by both decoders; unknown fields of
// every other wire type are skipped.
TEST(TileEnvelopeTest, MalformedFieldsAreRefused) {
  const std::string raw(300, 'q');
  const std::string packed = Compress(raw);
  // Builds a complete, valid tile and lets the case append its bytes inside the tile, before the
  // tile's length and the message's check are computed. A refusal is thus due to the added bytes.
  // An added field with a known number is a second occurrence, which ScanTile reads again over the
  // first.
  auto blob_with = [&](const std::function<void(std::string*)>& add) {
    std::string blob;
    VarintField(&blob, 1, 42);
    VarintField(&blob, 2, 1);
    VarintField(&blob, 3, 8000);
    VarintField(&blob, 4, raw.size());
    BytesField(&blob, 5, packed);
    add(&blob);
    std::string msg;
    VarintField(&msg, 1, 0);
    BytesField(&msg, 2, blob);
    return Checked(msg);
  };
  struct Case {
    const char* what;
    std::string msg;
    bool accepted;
  };
  // The other required fields are present, so ScanTile ends with just the key's bit missing from
  // its mask.
  std::string no_key;
  VarintField(&no_key, 2, 1);
  VarintField(&no_key, 3, 8000);
  VarintField(&no_key, 4, raw.size());
  BytesField(&no_key, 5, packed);
  std::string no_status;
  BytesField(&no_status, 2, no_key);
  no_status = Checked(no_status);
  // Field 4 is unknown to the response and is skipped, and the check matches; what refuses the
  // message is that no status was seen.
  std::string keyed_without_status;
  VarintField(&keyed_without_status, 4, 1);
  keyed_without_status = Checked(keyed_without_status);
  // A tag byte is number << 3 | wire type: 0x75 is field 14 as fixed32, 0x71 field 14 as fixed64,
  // 0x60 field 12 as a varint, 0x63 field 12 as a group start. The five-byte tag ends in 0x10 <<
  // 28, which is 2^32, one above the largest tag. Lengths are passed explicitly because some of
  // the strings contain a 0 byte, where a plain C string would end.
  const Case cases[] = {
      {"as written", blob_with([](std::string*) {}), true},
      {"unknown varint field", blob_with([](std::string* b) { VarintField(b, 12, 99); }), true},
      {"unknown bytes field", blob_with([](std::string* b) { BytesField(b, 13, "abc"); }), true},
      {"unknown fixed32 field", blob_with([](std::string* b) { b->append("\x75\x01\x02\x03\x04", 5); }), true},
      {"unknown fixed64 field", blob_with([](std::string* b) { b->append("\x71\x01\x02\x03\x04\x05\x06\x07\x08", 9); }),
       true},
      {"unknown varint of 10 bytes",
       blob_with([](std::string* b) { b->append("\x60\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 11); }), true},
      {"a varint of 11 bytes",
       blob_with([](std::string* b) { b->append("\x60\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 12); }), false},
      {"a tag above 32 bits", blob_with([](std::string* b) { b->append("\x80\x80\x80\x80\x10\x00", 6); }), false},
      {"a group field", blob_with([](std::string* b) { b->append("\x63\x64", 2); }), false},
      {"unknown fixed32 cut short", blob_with([](std::string* b) { b->append("\x75\x01\x02", 3); }), false},
      {"a field numbered 0", blob_with([](std::string* b) { b->append("\x00\x01", 2); }), false},
      {"a 0 byte at the end", blob_with([](std::string* b) { b->push_back('\0'); }), false},
      {"version as bytes", blob_with([](std::string* b) { BytesField(b, 3, "x"); }), false},
      {"payload as a varint", blob_with([](std::string* b) { VarintField(b, 5, 7); }), false},
      {"version above 32 bits", blob_with([](std::string* b) { VarintField(b, 3, uint64_t{1} << 32); }), false},
      {"names without their size", blob_with([](std::string* b) { BytesField(b, 7, "zz"); }), false},
      {"names size without names", blob_with([](std::string* b) { VarintField(b, 6, 5); }), false},
      {"invalid wire type", blob_with([](std::string* b) { b->append("\x7F\x01", 2); }), false},
      {"a length past the end", blob_with([](std::string* b) { b->append("\x6A\x7F\x01", 3); }), false},
      {"no key",
       [&] {
         std::string m;
         VarintField(&m, 1, 0);
         BytesField(&m, 2, no_key);
         return Checked(m);
       }(),
       false},
      {"no status", no_status, false},
      {"only an unknown field", keyed_without_status, false},
      {"nothing", std::string(), false},
  };
  ResponseDecoder decoder;
  for (const Case& c : cases) {
    bool accepted = false;
    EXPECT_TRUE(BothDecode(c.msg, &decoder, &accepted)) << c.what;
    // Compared apart from the agreement above, since two decoders that are wrong in the same way
    // would still agree.
    EXPECT_EQ(accepted, c.accepted) << c.what;
  }
}

// The check is the message's last field: every prefix of a message lacks
// it (or holds part of it) and is refused, whole fields lost included, and
// so is every message with one bit changed anywhere.
TEST(TileEnvelopeTest, CutAndChangedMessagesAreRefused) {
  const TileResponse response = CityResponse(2);
  std::string bytes;
  ASSERT_TRUE(EncodeResponse(response, &bytes));
  ResponseDecoder decoder;
  // A cut right after a whole field scans to the end without error, so only the absent check
  // refuses it. Length 0 is the null pointer case of BothDecode.
  for (size_t n = 0; n < bytes.size(); ++n) {
    bool accepted = true;
    EXPECT_TRUE(BothDecode(bytes.substr(0, n), &decoder, &accepted)) << n;
    EXPECT_FALSE(accepted) << "a prefix of " << n << " bytes";
  }
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string changed = bytes;
    // One bit per byte, its number cycling with the position: byte 3 has bit 3 changed, byte 10
    // bit 2. Changes in tags and lengths may already stop the field scan; those in the tiles' data
    // are left to the CRC.
    changed[at] = static_cast<char>(changed[at] ^ (1 << (at % 8)));
    TileResponse out;
    EXPECT_FALSE(DecodeResponse(U8(changed), changed.size(), &out)) << at;
    EXPECT_FALSE(decoder.Decode(U8(changed), changed.size())) << at;
  }

  const std::string raw(300, 'q');
  // Kept without a check, because the cases below each end it in their own way.
  std::string body;
  VarintField(&body, 1, 0);
  {
    std::string blob;
    VarintField(&blob, 1, 42);
    VarintField(&blob, 2, 1);
    VarintField(&blob, 3, 8000);
    VarintField(&blob, 4, raw.size());
    BytesField(&blob, 5, Compress(raw));
    BytesField(&body, 2, blob);
  }
  const std::string checked = Checked(body);
  std::string wrong = checked;
  // The last byte is the CRC's highest, so the covered bytes are intact and only the stored value
  // differs.
  wrong.back() = static_cast<char>(wrong.back() ^ 0x40);
  // The right field number with wire type 0, which Fixed32 refuses before any CRC is compared.
  std::string as_varint = body;
  VarintField(&as_varint, 3, 5);
  // The check's tag written in two bytes (0x9d 0x00, as a varint may be):
  // the CRC covers the bytes before the tag, whatever its length, and not
  // the bytes before the field's last five.
  const auto long_tag = [&body](const std::string& covered) {
    // The bytes the CRC is taken over are passed apart from the message, which always starts with
    // body. Covering body alone is right; body plus 0x9d is what a decoder would cover if it just
    // took everything before the last five bytes.
    const uint32_t crc = qtk::Crc32(covered.data(), static_cast<uint32_t>(covered.size()));
    // 0x9d is 0x1d with the continuation bit set, and the 0 adds no bits, so the tag still reads
    // as 0x1d. The field is now 6 bytes long, so ScanResponse's early CRC covers one byte too many
    // and it has to compute the CRC again up to where the field began.
    std::string msg = body + std::string("\x9d\x00", 2);
    for (int i = 0; i < 4; ++i) msg.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
    return msg;
  };
  struct Case {
    const char* what;
    std::string msg;
    bool accepted;
  } cases[] = {
      {"checked", checked, true},
      {"without the check", body, false},
      {"a check that does not match", wrong, false},
      {"bytes after the check", checked + std::string("\x08\x00", 2), false},
      {"two checks", Checked(checked), false},
      {"the check as a varint", as_varint, false},
      {"the check cut short", checked.substr(0, checked.size() - 1), false},
      {"the check's tag in two bytes", long_tag(body), true},
      {"the check's tag in two bytes, the CRC over its first", long_tag(body + "\x9d"), false},
  };
  for (const Case& c : cases) {
    bool accepted = false;
    EXPECT_TRUE(BothDecode(c.msg, &decoder, &accepted)) << c.what;
    EXPECT_EQ(accepted, c.accepted) << c.what;
  }
}

// Every tile of the city is in the set under its own key, as an envelope
// holding that tile alone, which reads back to the generator's tile.
TEST(TileEnvelopeTest, FixtureTileSetHoldsEveryTileUnderItsKey) {
  constexpr uint64_t kSetSeed = 5;
  std::map<uint64_t, std::string> tiles;
  ASSERT_TRUE(MakeFixtureTileSet(kSetSeed, &tiles));
  // The same seed as the set's, since the tiles are compared with what this city generates.
  const FixtureCity city(kSetSeed);
  const std::vector<FixtureTileId> ids = city.Tiles();
  // The map holds one entry per key, so two ids sharing a key would make it the smaller of the
  // two.
  ASSERT_EQ(ids.size(), tiles.size());
  for (const FixtureTileId& id : ids) {
    auto it = tiles.find(id.key);
    // Has to stop the test, because the iterator is dereferenced next.
    ASSERT_NE(it, tiles.end()) << id.key;
    TileResponse response;
    ASSERT_TRUE(DecodeResponse(U8(it->second), it->second.size(), &response)) << id.key;
    EXPECT_EQ(response.status, kResponseOk);
    ASSERT_EQ(response.blobs.size(), 1u) << id.key;
    // The key is stored twice, in the map and inside the envelope, and the two must match.
    EXPECT_EQ(response.blobs[0].key, id.key);
    TileData expected, decoded;
    ASSERT_TRUE(city.MakeTile(id, &expected));
    // The envelope gives back the tile's main and names bytes still encoded; they are decoded here
    // so that the comparison is between tile contents, not between encodings.
    ASSERT_EQ(DecodeTile(response.blobs[0].main, response.blobs[0].names, &decoded), kResultOk) << id.key;
    EXPECT_TRUE(decoded == expected) << id.key;
  }
}

}  // namespace
}  // namespace bmd
