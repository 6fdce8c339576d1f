// Writers of the administrative-code region formats: region
// information (records and index), boundary shape files and the overseas
// region sections, in the layouts the decoders' headers describe.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "map_data/adcode/adcode_types.h"
#include "map_data/adcode/boundary_shape.h"

namespace adcode_fixture {

// Growing little-endian buffer. Wider writes are built from narrower ones, low part first, so
// u32(0x01020304) appends 04 03 02 01. Bits above the width are dropped without notice:
// u16(0x12345) stores 45 23.
struct ByteWriter {
  std::vector<uint8_t> data;
  void u8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u24(uint32_t v) {
    u16(v & 0xFFFF);
    u8((v >> 16) & 0xFF);
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  // UTF-16 units, low byte first, closed by a zero unit; an empty text still takes two bytes.
  void text(const std::u16string& s) {
    for (char16_t c : s) u16(c);
    u16(0);
  }
  // Overwrites four bytes that must already exist; it never grows the buffer. Used for fields
  // whose value is known only after later data is written.
  void put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  size_t size() const { return data.size(); }
};

// Domestic region information. Records are written in the order added;
// parents must come before their children (a parent offset is negative, a
// child offset positive).
struct RegionDef {
  uint32_t code = 0;
  uint8_t type = 0;
  uint16_t urId = 0;
  int parent = -1;  // index of the parent record; -1: the record itself
  // add() appends to this list as child records arrive.
  std::vector<int> children;
  uint32_t lon = 0;
  uint32_t lat = 0;
  std::u16string name, name2, name3, name4;
  uint8_t flag = 0;
};

class RegionInfoWriter {
 public:
  // The returned id is the record's position. The parent is looked up unchecked to register the
  // child, so it must have been added before.
  int add(const RegionDef& layout) {
    specs_.push_back(layout);
    const int id = static_cast<int>(specs_.size()) - 1;
    if (layout.parent >= 0) specs_[layout.parent].children.push_back(id);
    return id;
  }
  // The reference holds only until the next add(), which may move the records.
  RegionDef& at(int id) { return specs_[id]; }

  // Works in two passes, because records link to each other by offset. The first pass encodes each
  // record with zero links just to learn its size, the second writes the real links. Link fields
  // have a fixed width, so both passes give equal lengths and the offsets hold.
  void build(std::vector<uint8_t>* records, std::vector<uint8_t>* index) const {
    std::vector<uint32_t> offsets;
    uint32_t at = 0;
    for (const RegionDef& s : specs_) {
      offsets.push_back(at);
      at += static_cast<uint32_t>(encode(s, 0, offsets, true).size());
    }
    ByteWriter out;
    for (size_t i = 0; i < specs_.size(); ++i) {
      std::vector<uint8_t> one = encode(specs_[i], offsets[i], offsets, false);
      out.data.insert(out.data.end(), one.begin(), one.end());
    }
    *records = out.data;
    std::vector<size_t> order(specs_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Orders entries by code, then type, so 110000 as type 2 comes before 110000 as type 3.
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
      if (specs_[a].code != specs_[b].code) return specs_[a].code < specs_[b].code;
      return specs_[a].type < specs_[b].type;
    });
    ByteWriter idx;
    for (size_t i : order) {
      idx.u32(specs_[i].code);
      // Three bytes, so record offsets have to stay below 16 MiB.
      idx.u24(offsets[i]);
      idx.u8(specs_[i].type);
    }
    // With n regions the index is 16n bytes: n entries of eight bytes, then as many zero bytes.
    idx.data.resize(idx.size() * 2, 0);  // the second table, not read
    *index = idx.data;
  }

 private:
  // While `sizing` is true, `offsets` is still being filled, so entries for children do not exist
  // yet and must not be read.
  std::vector<uint8_t> encode(const RegionDef& s, uint32_t self, const std::vector<uint32_t>& offsets,
                              bool sizing) const {
    ByteWriter b;
    b.u32(0xA5A5A5A5);
    b.u32(s.code);
    b.u8(s.type);
    if (s.type == 3 || s.type == 5) b.u16(s.urId);
    // Distance from this record back to its parent, 0 for a record without one. A parent at 0 and
    // a child at 80 give -80, stored as 0xFFB0. The field has 16 bits, so a parent may lie at most
    // 32768 bytes back.
    const int32_t parent = sizing || s.parent < 0 ? 0 : static_cast<int32_t>(offsets[s.parent]) - int32_t(self);
    b.u16(static_cast<uint16_t>(static_cast<int16_t>(parent)));
    // The count is one byte, which allows 255 children.
    b.u8(static_cast<uint32_t>(s.children.size()));
    for (int child : s.children) b.u16(sizing ? 0 : offsets[child] - self);
    b.u32(s.lon);
    b.u32(s.lat);
    b.text(s.name);
    b.text(s.name2);
    if (s.type == 2 || s.type == 3) b.text(s.name3);
    b.u8(s.flag);
    if (s.type == 3) b.text(s.name4);
    return b.data;
  }

  std::vector<RegionDef> specs_;
};

// Boundary shape files. Each piece's points are written from a new point
// block (absolute first point, deltas after); `fillerAfter` points in, the
// rest of the block is filled with 0xFFFF and the next point is absolute.
struct ShapePieceDef {
  std::vector<veld::ShapePoint> points;
  uint8_t corners = 0;
  std::vector<int32_t> cells;  // empty: every cell of the county's box
  // Index of the point before which the block is cut short; -1 matches no point.
  int fillerAfter = -1;
};

struct ShapeCountyDef {
  uint32_t code = 0;
  std::vector<ShapePieceDef> pieces;
  // The box; all zero: the box of the points.
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Blocks of 64 bytes. One absolute point takes 8 bytes and a delta 4, so a full block holds 1 + 14
// points.
constexpr int32_t kWriterBlockShift = 6;

inline void shapeCell(int32_t x, int32_t y, int32_t* column, int32_t* row) {
  veld::AdMapPoint p;
  p.x = x;
  p.y = y;
  veld::adcodeCellOf(p, veld::kShapeCellLevel, column, row);
}

class ShapeFileWriter {
 public:
  void add(const ShapeCountyDef& county) { counties_.push_back(county); }

  std::vector<uint8_t> build() const {
    const uint32_t blockBytes = 1u << kWriterBlockShift;
    ByteWriter file;
    file.data.assign(36, 0);
    file.data[0] = 'M';
    file.data[1] = 'S';
    file.data[2] = 'D';
    file.data[3] = '0';
    file.data[4] = 1;
    file.put32(32, static_cast<uint32_t>(counties_.size()));
    const size_t entriesAt = file.size();
    // Room for a code and an offset per county. The offsets are patched in once each county's
    // block is placed.
    file.data.resize(entriesAt + 8 * counties_.size(), 0);
    for (size_t c = 0; c < counties_.size(); ++c) {
      ShapeCountyDef county = counties_[c];
      if (county.minX == 0 && county.maxX == 0) {
        // Starts from inverted limits so that the first point sets all four. `county` is a copy,
        // which leaves the stored definition untouched.
        county.minX = county.minY = INT32_MAX;
        county.maxX = county.maxY = INT32_MIN;
        for (const ShapePieceDef& piece : county.pieces) {
          for (const veld::ShapePoint& p : piece.points) {
            county.minX = std::min(county.minX, p.x);
            county.minY = std::min(county.minY, p.y);
            county.maxX = std::max(county.maxX, p.x);
            county.maxY = std::max(county.maxY, p.y);
          }
        }
      }
      int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
      shapeCell(county.minX, county.minY, &c0, &r0);
      shapeCell(county.maxX, county.maxY, &c1, &r1);
      const int32_t gridWidth = c1 - c0 + 1;
      // Points first (the point area), then the block header and index.
      const uint32_t blockOffset = static_cast<uint32_t>(file.size() - 36);
      file.put32(entriesAt + 8 * c, county.code);
      file.put32(entriesAt + 8 * c + 4, blockOffset);
      const size_t headerAt = file.size();
      // Eleven 32-bit fields, filled in last because they need the index position and the record
      // count.
      file.data.resize(headerAt + 44, 0);
      // Point area, block aligned from its own start.
      const size_t pointsAt = file.size();
      ByteWriter points;
      struct Rec {
        int32_t cell;
        uint8_t corners;
        uint32_t count;
        uint32_t start;
      };
      std::vector<Rec> recs;
      // Each piece begins on a block boundary, so `start` is a multiple of 64 and its first point
      // is written in full.
      for (const ShapePieceDef& piece : county.pieces) {
        while (points.size() % blockBytes != 0) points.u16(0xFFFF);
        const uint32_t start = static_cast<uint32_t>(points.size());
        veld::ShapePoint base;
        for (size_t k = 0; k < piece.points.size(); ++k) {
          const veld::ShapePoint& p = piece.points[k];
          // Deltas are taken from the block's absolute point, not from the previous one: x values
          // 100, 130, 160 in one block are stored as 100, 30, 60.
          const int64_t dx = int64_t(p.x) - base.x, dy = int64_t(p.y) - base.y;
          const bool forced = static_cast<int>(k) == piece.fillerAfter;
          if (forced && points.size() % blockBytes != 0) points.u16(0xFFFF);
          // Fills up the block when a break is forced, when four more bytes do not fit, or when a
          // delta exceeds 16 signed bits. In the fixture, county 110101 moves about 109,863 units
          // to its second point, so that point opens a new block.
          while (points.size() % blockBytes != 0 && (forced || points.size() % blockBytes + 4 > blockBytes ||
                                                     dx < -32768 || dx > 32767 || dy < -32768 || dy > 32767)) {
            points.u16(0xFFFF);
          }
          if (points.size() % blockBytes == 0) {
            points.u32(static_cast<uint32_t>(p.x));
            points.u32(static_cast<uint32_t>(p.y));
            base = p;
          } else {
            points.u16(static_cast<uint16_t>(dx));
            points.u16(static_cast<uint16_t>(dy));
          }
        }
        std::vector<int32_t> cells = piece.cells;
        if (cells.empty()) {
          // r0 is the row of the southern edge and r1 of the northern one, the smaller number.
          // Cells are numbered from the south-west corner, eastwards and then northwards: with a
          // width of 20, three columns east and two rows up is 3 + 20 * 2 = 43.
          for (int32_t row = r1; row <= r0; ++row) {
            for (int32_t col = c0; col <= c1; ++col) cells.push_back((col - c0) + gridWidth * (r0 - row));
          }
        }
        for (int32_t cell : cells) {
          recs.push_back(Rec{cell, piece.corners, static_cast<uint32_t>(piece.points.size()), start});
        }
      }
      // A stable sort keeps pieces that share a cell in the order they were added.
      std::stable_sort(recs.begin(), recs.end(), [](const Rec& a, const Rec& b) { return a.cell < b.cell; });
      file.data.insert(file.data.end(), points.data.begin(), points.data.end());
      while ((file.size() - pointsAt) % blockBytes != 0) file.u8(0xFF);
      const size_t indexAt = file.size();
      file.u32(0);  // the four bytes before the index records
      for (const Rec& r : recs) {
        file.u24(static_cast<uint32_t>(r.cell) & 0xFFFFFF);
        file.u8(r.corners);
        // The low 11 bits hold the point count, at most 2047, and the upper 21 the start byte.
        // Five points starting at 320 give 5 + 320 * 2048 = 655365.
        file.u32((r.count & 0x7FF) | (r.start << 11));
      }
      // The two offsets have different origins: the index is counted from this county's header,
      // the points from the end of the file header.
      const int32_t header[11] = {county.minX,
                                  county.minY,
                                  county.maxX,
                                  county.maxY,
                                  0,
                                  gridWidth,
                                  0,
                                  static_cast<int32_t>(indexAt - headerAt),
                                  static_cast<int32_t>(pointsAt - 36),
                                  kWriterBlockShift,
                                  static_cast<int32_t>(recs.size())};
      for (int i = 0; i < 11; ++i) file.put32(headerAt + 4 * i, static_cast<uint32_t>(header[i]));
    }
    // The total length is known only after the last county.
    file.put32(8, static_cast<uint32_t>(file.size()));
    return file.data;
  }

 private:
  std::vector<ShapeCountyDef> counties_;
};

// Overseas region sections: per country its own record first, then its
// areas; parents before children.
struct OverseasAreaDef {
  uint32_t code = 0;
  uint8_t type = 0;
  int parent = -1;  // index among the country's areas; -1: the country record
  uint32_t lon = 0, lat = 0;
  std::u16string name, name4;
  uint8_t flag = 0;
};

struct OverseasCountryDef {
  uint32_t code = 0;
  std::u16string name;
  std::vector<OverseasAreaDef> areas;
  // Extra index entries (code, packed) outside the region, for tests.
  std::vector<std::pair<uint32_t, uint32_t>> strayEntries;
};

class OverseasWriter {
 public:
  void add(const OverseasCountryDef& country) { countries_.push_back(country); }

  // Lays out the index as the country count, nine words per country, then the entries of all
  // countries together. The entries are gathered while the records are written and sorted at the
  // end.
  void build(std::vector<uint8_t>* regionInfo, std::vector<uint8_t>* regionIndex) const {
    ByteWriter info;
    struct Entry {
      uint32_t code, packed;
    };
    std::vector<Entry> codes;
    ByteWriter index;
    index.u32(static_cast<uint32_t>(countries_.size()));
    std::vector<std::vector<uint32_t>> regionHeads;
    for (const OverseasCountryDef& c : countries_) {
      const uint32_t regionAt = static_cast<uint32_t>(info.size());
      std::vector<uint32_t> offsets;
      OverseasAreaDef self;
      self.code = c.code;
      self.type = 0;
      self.name = c.name;
      std::vector<std::vector<uint8_t>> sized;
      uint32_t at = regionAt;
      const uint32_t headLength = static_cast<uint32_t>(record(self, 0).size());
      offsets.push_back(at);
      at += headLength;
      for (const OverseasAreaDef& a : c.areas) {
        offsets.push_back(at);
        // The parent link is always four bytes, so a record encoded with 0 has its final length.
        at += static_cast<uint32_t>(record(a, 0).size());
      }
      std::vector<uint8_t> head = record(self, 0);
      info.data.insert(info.data.end(), head.begin(), head.end());
      codes.push_back(Entry{c.code, regionAt});
      uint32_t counts[5] = {};
      for (size_t i = 0; i < c.areas.size(); ++i) {
        const OverseasAreaDef& a = c.areas[i];
        // offsets[0] is the country's own record, so area i sits at i + 1. Parent -1 selects the
        // country, parent 0 the first area.
        const uint32_t parentAt = a.parent < 0 ? offsets[0] : offsets[a.parent + 1];
        std::vector<uint8_t> one = record(a, static_cast<int32_t>(parentAt) - static_cast<int32_t>(offsets[i + 1]));
        info.data.insert(info.data.end(), one.begin(), one.end());
        // The type goes into the top four bits and the offset into the lower 28: type 3 at offset
        // 100 gives 0x30000064. The country's own entry has type 0 and is the bare offset.
        codes.push_back(Entry{a.code, offsets[i + 1] | (uint32_t(a.type) << 28)});
        // The bound protects the five-element array; only the counts of types 2, 3 and 4 reach the
        // index.
        if (a.type < 5) ++counts[a.type];
      }
      for (const auto& stray : c.strayEntries) codes.push_back(Entry{stray.first, stray.second});
      regionHeads.push_back({c.code, regionAt, headLength, static_cast<uint32_t>(info.size()) - regionAt, 0, 0,
                             counts[2], counts[3], counts[4]});
    }
    // Each head takes 36 bytes, so with two countries the entries begin at byte 76.
    for (const auto& words : regionHeads) {
      for (uint32_t w : words) index.u32(w);
    }
    // Entries of different countries are mixed in one order by code; equal codes keep the order in
    // which they were gathered.
    std::stable_sort(codes.begin(), codes.end(), [](const Entry& a, const Entry& b) { return a.code < b.code; });
    for (const Entry& e : codes) {
      index.u32(e.code);
      index.u32(e.packed);
    }
    *regionInfo = info.data;
    *regionIndex = index.data;
  }

 private:
  static std::vector<uint8_t> record(const OverseasAreaDef& a, int32_t parentOffset) {
    ByteWriter b;
    b.u32(7);
    b.u32(a.code);
    b.u8(a.type);
    if (a.type == 3 || a.type == 5) b.u16(0);
    // Four bytes here, where the domestic record has two; the value is negative for a parent that
    // lies earlier.
    b.u32(static_cast<uint32_t>(parentOffset));
    b.u8(0);
    b.u32(a.lon);
    b.u32(a.lat);
    b.text(a.name);
    // Only the country record has this second text, left empty, so its length differs from that of
    // an area with the same name.
    if (a.type == 0) b.text(u"");
    b.u8(a.flag);
    if (a.type == 3) b.text(a.name4);
    return b.data;
  }

  std::vector<OverseasCountryDef> countries_;
};

}  // namespace adcode_fixture
