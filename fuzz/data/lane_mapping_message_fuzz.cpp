// Mapping tile and lane tile extension messages as read from a store or
// the tile server: a failed decode leaves the zero value, a successful one
// holds lists that can be walked and released.
//
// The protobuf decoder is a prebuilt library (its branches give the fuzzer
// no coverage to follow), so most inputs are mapped onto the messages'
// structure first: an even first byte hands the rest to the decoders as it
// is; an odd one reads the rest as values (a mapping tile's key, value and
// links with the fields each has, an extension's items with their texts
// and lists, packed or not), encodes them as the server would, and then
// damages the encoding as the last value says (none, cut, a byte changed,
// bytes appended). An encoding left whole decodes to exactly the values
// encoded.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "map_data/lnds_blob/lnds_messages.h"

namespace {

constexpr uint32_t kWireVarint = 0;
constexpr uint32_t kWireLength = 2;
constexpr uint32_t kLinkFields = 12;
constexpr uint32_t kMaxLinks = 8;
constexpr uint32_t kMaxItems = 6;
constexpr uint32_t kMaxValues = 12;
constexpr uint32_t kMaxText = 24;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A protobuf encoder of the few forms the two messages use.
class Encoder {
 public:
  void Varint(uint64_t v) {
    while (v >= 0x80) {
      bytes_.push_back(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    bytes_.push_back(static_cast<uint8_t>(v));
  }
  void Key(uint32_t field, uint32_t wire) { Varint(static_cast<uint64_t>(field) << 3 | wire); }
  void VarintField(uint32_t field, uint64_t v) {
    Key(field, kWireVarint);
    Varint(v);
  }
  void LengthField(uint32_t field, const std::vector<uint8_t>& body) {
    Key(field, kWireLength);
    Varint(body.size());
    bytes_.insert(bytes_.end(), body.begin(), body.end());
  }
  void LengthField(uint32_t field, const std::string& body) {
    LengthField(field, std::vector<uint8_t>(body.begin(), body.end()));
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

struct Link {
  uint64_t fields[kLinkFields] = {};
};

struct Tile {
  uint64_t tileKey = 0;
  int32_t value = 0;
  std::vector<Link> first;
  std::vector<Link> second;
};

struct Item {
  std::string firstText;
  std::string secondText;
  bool hasLists = false;
  std::vector<uint32_t> firstValues;
  std::vector<uint32_t> secondValues;
};

// A link's fields: the 64-bit ones (1 and 4) and 32-bit others, each
// present as a bit of the mask says (absent fields read 0).
Link ReadLink(fuzz::FuzzReader& r) {
  Link link;
  const uint16_t present = r.Take<uint16_t>();
  for (uint32_t f = 0; f < kLinkFields; ++f) {
    if (((present >> f) & 1u) == 0) continue;
    link.fields[f] = f == 0 || f == 3 ? r.Take<uint64_t>() : r.Take<uint32_t>();
  }
  return link;
}

std::vector<uint8_t> EncodeLink(const Link& link) {
  Encoder e;
  for (uint32_t f = 0; f < kLinkFields; ++f) {
    if (link.fields[f] != 0) e.VarintField(f + 1, link.fields[f]);
  }
  return e.bytes();
}

Tile ReadTile(fuzz::FuzzReader& r, std::vector<uint8_t>* encoded) {
  Tile tile;
  Encoder e;
  tile.tileKey = r.Take<uint64_t>();
  tile.value = r.Take<int32_t>();
  const uint8_t counts = r.Take<uint8_t>();
  // Links of the two lists in the order the bits of `order` say.
  const uint16_t order = r.Take<uint16_t>();
  const uint32_t firstCount = (counts & 0x0F) % (kMaxLinks + 1);
  const uint32_t secondCount = (counts >> 4) % (kMaxLinks + 1);
  if (tile.tileKey != 0) e.VarintField(1, tile.tileKey);
  // A negative int32 is sign-extended to ten bytes.
  if (tile.value != 0) e.VarintField(2, static_cast<uint64_t>(static_cast<int64_t>(tile.value)));
  uint32_t bit = 0;
  while (tile.first.size() < firstCount || tile.second.size() < secondCount) {
    const bool toFirst =
        tile.second.size() >= secondCount || (tile.first.size() < firstCount && ((order >> (bit++ % 16)) & 1u) == 0);
    const Link link = ReadLink(r);
    e.LengthField(toFirst ? 3 : 4, EncodeLink(link));
    (toFirst ? tile.first : tile.second).push_back(link);
  }
  *encoded = e.bytes();
  return tile;
}

std::string ReadText(fuzz::FuzzReader& r) {
  const uint32_t length = r.Take<uint8_t>() % (kMaxText + 1);
  std::string text;
  // Printable characters: a NUL would end the decoded C string early.
  for (uint32_t i = 0; i < length; ++i) text.push_back(static_cast<char>(' ' + r.Take<uint8_t>() % 95));
  return text;
}

void EncodeValues(Encoder* e, uint32_t field, const std::vector<uint32_t>& values, bool packed) {
  if (values.empty()) return;
  if (!packed) {
    for (uint32_t v : values) e->VarintField(field, v);
    return;
  }
  Encoder body;
  for (uint32_t v : values) body.Varint(v);
  e->LengthField(field, body.bytes());
}

std::vector<Item> ReadExtension(fuzz::FuzzReader& r, std::vector<uint8_t>* encoded) {
  std::vector<Item> items;
  Encoder e;
  const uint32_t count = r.Take<uint8_t>() % (kMaxItems + 1);
  for (uint32_t i = 0; i < count; ++i) {
    Item item;
    const uint8_t shape = r.Take<uint8_t>();
    item.firstText = ReadText(r);
    item.secondText = ReadText(r);
    item.hasLists = (shape & 1u) != 0;
    if (item.hasLists) {
      const uint32_t firstValues = r.Take<uint8_t>() % (kMaxValues + 1);
      const uint32_t secondValues = r.Take<uint8_t>() % (kMaxValues + 1);
      for (uint32_t k = 0; k < firstValues; ++k) item.firstValues.push_back(r.Take<uint32_t>());
      for (uint32_t k = 0; k < secondValues; ++k) item.secondValues.push_back(r.Take<uint32_t>());
    }
    Encoder body;
    if (!item.firstText.empty()) body.LengthField(1, item.firstText);
    if (!item.secondText.empty()) body.LengthField(2, item.secondText);
    if (item.hasLists) {
      Encoder lists;
      EncodeValues(&lists, 1, item.firstValues, (shape & 2u) != 0);
      EncodeValues(&lists, 2, item.secondValues, (shape & 4u) != 0);
      body.LengthField(3, lists.bytes());
    }
    e.LengthField(1, body.bytes());
    items.push_back(std::move(item));
  }
  *encoded = e.bytes();
  return items;
}

// Changes the encoding as `how` says; false when it stays whole.
bool Damage(fuzz::FuzzReader& r, std::vector<uint8_t>* bytes) {
  const uint8_t how = r.Take<uint8_t>();
  const uint16_t where = r.Take<uint16_t>();
  switch (how % 4) {
    case 1:
      if (bytes->empty()) return false;
      bytes->resize(where % bytes->size());
      return true;
    case 2:
      if (bytes->empty()) return false;
      (*bytes)[where % bytes->size()] ^= static_cast<uint8_t>(how | 1u);
      return true;
    case 3:
      for (uint32_t i = 0; i < 1 + where % 8; ++i) bytes->push_back(r.Take<uint8_t>());
      return true;
    default:
      return false;
  }
}

bool SameText(const char* decoded, const std::string& encoded) {
  if (decoded == nullptr) return encoded.empty();
  return encoded == decoded;
}

// Both decoders over any bytes: a failed decode leaves the zero value, a
// successful one can be walked and released.
void DecodeBoth(const uint8_t* data, size_t size) {
  veld::lnds::LndsMappingTile tile = veld::lnds::LndsMappingTileZero();
  uint64_t sum = 0;
  if (veld::lnds::DecodeLndsMappingTile(data, size, tile)) {
    for (pb_size_t i = 0; i < tile.firstLinks_count; ++i) sum += tile.firstLinks[i].field1;
    for (pb_size_t i = 0; i < tile.secondLinks_count; ++i) sum += tile.secondLinks[i].field12;
  } else {
    Check(tile.firstLinks == nullptr && tile.secondLinks == nullptr);
  }
  veld::lnds::ReleaseLndsMappingTile(tile);
  veld::lnds::LndsTileExtension extension = veld::lnds::LndsTileExtensionZero();
  if (veld::lnds::DecodeLndsTileExtension(data, size, extension)) {
    for (pb_size_t i = 0; i < extension.items_count; ++i) {
      const veld::lnds::LndsTileExtensionItem& item = extension.items[i];
      if (item.firstText != nullptr) sum += static_cast<uint8_t>(item.firstText[0]);
      for (pb_size_t k = 0; k < item.lists.firstValues_count; ++k) sum += item.lists.firstValues[k];
      for (pb_size_t k = 0; k < item.lists.secondValues_count; ++k) sum += item.lists.secondValues[k];
    }
  } else {
    Check(extension.items == nullptr);
  }
  veld::lnds::ReleaseLndsTileExtension(extension);
  volatile uint64_t sink = sum;
  (void)sink;
}

void CheckTile(const Tile& want, const std::vector<uint8_t>& bytes) {
  veld::lnds::LndsMappingTile tile = veld::lnds::LndsMappingTileZero();
  Check(veld::lnds::DecodeLndsMappingTile(bytes.data(), bytes.size(), tile));
  Check(tile.tileKey == want.tileKey && tile.value == want.value);
  Check(tile.firstLinks_count == want.first.size() && tile.secondLinks_count == want.second.size());
  const auto same = [](const veld::lnds::LndsMappingLink& got, const Link& link) {
    const uint64_t fields[kLinkFields] = {got.field1, got.field2, got.field3, got.field4,  got.field5,  got.field6,
                                          got.field7, got.field8, got.field9, got.field10, got.field11, got.field12};
    return memcmp(fields, link.fields, sizeof(fields)) == 0;
  };
  for (size_t i = 0; i < want.first.size(); ++i) Check(same(tile.firstLinks[i], want.first[i]));
  for (size_t i = 0; i < want.second.size(); ++i) Check(same(tile.secondLinks[i], want.second[i]));
  veld::lnds::ReleaseLndsMappingTile(tile);
}

void CheckExtension(const std::vector<Item>& want, const std::vector<uint8_t>& bytes) {
  veld::lnds::LndsTileExtension extension = veld::lnds::LndsTileExtensionZero();
  Check(veld::lnds::DecodeLndsTileExtension(bytes.data(), bytes.size(), extension));
  Check(extension.items_count == want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const veld::lnds::LndsTileExtensionItem& got = extension.items[i];
    Check(SameText(got.firstText, want[i].firstText) && SameText(got.secondText, want[i].secondText));
    Check(got.has_lists == want[i].hasLists);
    Check(std::vector<uint32_t>(got.lists.firstValues, got.lists.firstValues + got.lists.firstValues_count) ==
          want[i].firstValues);
    Check(std::vector<uint32_t>(got.lists.secondValues, got.lists.secondValues + got.lists.secondValues_count) ==
          want[i].secondValues);
  }
  veld::lnds::ReleaseLndsTileExtension(extension);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1u) == 0) {
    // The rest as it is (an exact-size copy, so that ASan sees any overrun).
    const std::vector<uint8_t> rest(data + 1, data + size);
    DecodeBoth(rest.empty() ? nullptr : rest.data(), rest.size());
    return 0;
  }
  fuzz::FuzzReader reader(data + 1, size - 1);
  std::vector<uint8_t> bytes;
  if ((data[0] & 2u) == 0) {
    const Tile tile = ReadTile(reader, &bytes);
    if (!Damage(reader, &bytes)) CheckTile(tile, bytes);
  } else {
    const std::vector<Item> items = ReadExtension(reader, &bytes);
    if (!Damage(reader, &bytes)) CheckExtension(items, bytes);
  }
  DecodeBoth(bytes.empty() ? nullptr : bytes.data(), bytes.size());
  return 0;
}
