// Indoor tiles written field by field for the parser tests (and the fuzz
// seeds): a protobuf wire writer and builders of the tile's messages with
// the fields the parser needs, so that a test states only what it varies.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace indoor_tile_test {

// Each writer appends a key and its value to bytes_ and returns *this, so calls chain and fields
// land in call order. Writing a field number again adds another entry, which is how the builders
// below make repeated messages.
class Wire {
 public:
  Wire& Varint(uint32_t field, uint64_t value) {
    Key(field, 0);
    Raw(value);
    return *this;
  }
  // A negative value becomes a 64-bit two's complement number and takes ten varint bytes, as in
  // protobuf int32 and int64 fields; there is no zigzag step, so it does not suit sint fields.
  Wire& Signed(uint32_t field, int64_t value) { return Varint(field, static_cast<uint64_t>(value)); }
  Wire& Fixed64(uint32_t field, uint64_t value) {
    Key(field, 1);
    // Shifting puts the low byte first whatever the byte order of the host.
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return *this;
  }
  Wire& Float(uint32_t field, float value) {
    Key(field, 5);
    uint32_t bits = 0;
    memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    return *this;
  }
  Wire& Bytes(uint32_t field, const std::string& value) {
    Key(field, 2);
    Raw(value.size());
    bytes_ += value;
    return *this;
  }
  // The nested bytes are copied as they stand, so finish a message before adding it to its parent.
  Wire& Message(uint32_t field, const Wire& value) { return Bytes(field, value.bytes_); }
  const std::string& Data() const { return bytes_; }
  // The pointer lasts only until the next write to this object or its destruction.
  const uint8_t* Ptr() const { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
  size_t Size() const { return bytes_.size(); }

 private:
  // Field 11 with type 2 gives 11 * 8 + 2 = 90, one byte; from field 16 on the key takes two.
  void Key(uint32_t field, uint32_t type) { Raw((static_cast<uint64_t>(field) << 3) | type); }
  void Raw(uint64_t value) {
    // Seven bits go out per byte, low group first, with the top bit set on all but the last: 300
    // becomes AC 02. Zero still writes one byte.
    while (value >= 0x80) {
      bytes_.push_back(static_cast<char>((value & 0x7F) | 0x80));
      value >>= 7;
    }
    bytes_.push_back(static_cast<char>(value));
  }
  std::string bytes_;
};

struct Pt {
  int32_t x;
  int32_t y;
  bool round = false;
};

inline Wire Point(const Pt& p) {
  Wire w;
  w.Signed(1, p.x).Signed(2, p.y).Fixed64(3, 0);
  if (p.round) w.Varint(5, 1);
  return w;
}

// Indoor_GeomL1 of the points.
inline Wire Line1(const std::vector<Pt>& points) {
  Wire geometry;
  for (const Pt& p : points) geometry.Message(1, Point(p));
  Wire l1;
  l1.Message(1, geometry);
  return l1;
}

inline Wire Line2(const std::vector<Pt>& points) {
  Wire l2;
  l2.Message(1, Line1(points));
  return l2;
}

inline Wire Shape(const std::vector<Pt>& points) {
  Wire shape;
  shape.Message(1, Line2(points));
  return shape;
}

// The main key is widened before the shift, since shifting a 32-bit int by 32 is undefined.
// StyleKey(1, 2) is 0x100000002.
inline int64_t StyleKey(uint16_t main_key, uint16_t sub_key) {
  return static_cast<int64_t>((static_cast<uint64_t>(main_key) << 32) | sub_key);
}

inline Wire Poi(int64_t id, const std::string& name, int64_t style, Pt at = {0, 0}) {
  Wire poi;
  poi.Signed(1, id).Bytes(2, name).Signed(5, style).Signed(6, 0).Signed(7, 0).Float(8, 1.0f).Message(11, Line1({at}));
  return poi;
}

inline Wire Shop(const std::string& id, int64_t area_style, int32_t outline, int64_t poi_id = 0) {
  Wire shop;
  shop.Bytes(1, id);
  // Zero stands for no POI and leaves field 2 out altogether.
  if (poi_id != 0) shop.Signed(2, poi_id);
  shop.Signed(7, area_style).Message(8, Line1({{0, 0}})).Signed(9, outline);
  return shop;
}

inline Wire Floor(int32_t number, const std::string& name, int64_t area_style = 0) {
  Wire floor;
  floor.Signed(1, number).Bytes(2, name).Signed(5, area_style);
  return floor;
}

// A head with every required field; the building id and outline index as
// given.
inline Wire Head(const std::string& id, int32_t default_floor, int32_t outline = 0, int32_t show_zoom = 17) {
  Wire head;
  head.Signed(1, show_zoom).Signed(2, 0).Signed(3, default_floor);
  // These are 116 and 40 degrees in units of 1/3,600,000 degree; the larger product, 417,600,000,
  // still fits an int.
  head.Signed(4, 116 * 3600000).Signed(5, 40 * 3600000).Signed(6, 0).Signed(7, outline);
  if (!id.empty()) head.Bytes(10, id);
  return head;
}

inline Wire Building(const Wire& head, const std::vector<Wire>& floors, const std::vector<Wire>& shapes,
                     int corner_entries = 0) {
  Wire data;
  data.Message(1, head);
  // Only the number of field 2 entries varies; their content is the same one-character string.
  for (int i = 0; i < corner_entries; ++i) data.Bytes(2, "c");
  for (const Wire& f : floors) data.Message(3, f);
  for (const Wire& s : shapes) data.Message(4, s);
  return data;
}

inline Wire Tile(const std::vector<Wire>& buildings) {
  Wire tile;
  for (const Wire& b : buildings) tile.Message(1, b);
  return tile;
}

// A square of side `side` (offsets in 1/3,600,000 degree) at (x, y).
inline std::vector<Pt> Square(int32_t x, int32_t y, int32_t side) {
  // The first corner is not repeated at the end: Square(0, 0, 10) gives (0,0), (10,0), (10,10),
  // (0,10).
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

}  // namespace indoor_tile_test
