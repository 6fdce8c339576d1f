/*
 * Turns a POI layout into a tagged MessagePack value and back. Packing walks the layout depth
 * first and writes records as arrays of fixed length, so a field is known only by its position,
 * and the Pack and Read functions of a record must agree on those positions. Failures while
 * packing collect in one flag in PoiPacker, which PackPoiLayout checks before it hands over any
 * bytes. Reading goes through Elements, which yields null past the end of an array, and the Read
 * helpers turn null or a wrong type into a default. Only UnpackPoiLayout itself rejects a value.
 */
#include "labels/poi_layout/poi_layout_pack.h"

#include <msgpack.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <limits>

#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/glyph_font.h"
#include "qtk/codec/data_block.h"
#include "render/base/msgpack_buffer.h"
#include "render/base/record_buffer.h"

namespace veld {

namespace {

// ---------------------------------------------------------------------------
// Packing

int PoiAppend(void* buffer, const char* bytes, size_t length) {
  // msgpack-c takes zero as success and any other value as failure, so the bool from Append is
  // turned round. A failure comes back through the msgpack_pack call that caused it and so reaches
  // PoiPacker::Check.
  return static_cast<vitrel::MsgPackBuffer*>(buffer)->Append(bytes, length) ? 0 : -1;
}

// msgpack-c's packer over a MsgPackBuffer; remembers the first failure and
// refuses containers nested deeper than kMaxPoiLayoutDepth. Each container
// is opened with the depth it has in the document (the root array is 1).
class PoiPacker {
 public:
  // The packer keeps the raw buffer pointer for its callback, so the buffer must outlive this
  // object.
  explicit PoiPacker(vitrel::MsgPackBuffer* buffer) { msgpack_packer_init(&packer_, buffer, PoiAppend); }

  bool ok() const { return ok_; }

  void Array(uint32_t count, int depth) {
    // Too deep a container only clears ok_ and is still written, so the caller has to look at ok()
    // at the end. With the limit at 32, a container at depth 32 passes and one at 33 fails the
    // layout.
    if (depth > kMaxPoiLayoutDepth) ok_ = false;
    Check(msgpack_pack_array(&packer_, count));
  }
  void Map(uint32_t count, int depth) {
    if (depth > kMaxPoiLayoutDepth) ok_ = false;
    Check(msgpack_pack_map(&packer_, count));
  }
  void Nil() { Check(msgpack_pack_nil(&packer_)); }
  void Bool(bool value) { Check(value ? msgpack_pack_true(&packer_) : msgpack_pack_false(&packer_)); }
  void UInt(uint64_t value) { Check(msgpack_pack_uint64(&packer_, value)); }
  // A value that is not negative gets the same bytes here as from UInt: 5 is one byte either way
  // and is read as a positive integer. ReadInt therefore has to accept both integer types.
  void Int(int64_t value) { Check(msgpack_pack_int64(&packer_, value)); }
  void Float(float value) { Check(msgpack_pack_float(&packer_, value)); }
  void Str(const std::string& text) {
    if (text.size() > UINT32_MAX) {
      // Nothing is written for the overlong text, which leaves the array around it one element
      // short, so the output is unusable from here on.
      ok_ = false;
      return;
    }
    Check(msgpack_pack_str_with_body(&packer_, text.data(), text.size()));
  }
  // Element count of a container; one the format cannot hold fails.
  uint32_t Count(size_t n) {
    if (n > UINT32_MAX) {
      // The 0 is only a value to pass on; with ok_ false, a header with this count never leaves
      // PackPoiLayout.
      ok_ = false;
      return 0;
    }
    return static_cast<uint32_t>(n);
  }

 private:
  void Check(int result) {
    // The flag is never set back, so one failed write condemns the document however many later
    // writes succeed.
    if (result != 0) ok_ = false;
  }

  msgpack_packer packer_;
  bool ok_ = true;
};

// Stores v in the order 2, 0, 3, 1, so v = {1, 2, 3, 4} is written as 3, 1, 4, 2. ReadRect undoes
// this order. PackBox keeps the plain order, so the two forms are not interchangeable.
void PackRect(PoiPacker& p, const PoiRect& r, int depth) {
  p.Array(4, depth);
  p.Float(r.v[2]);
  p.Float(r.v[0]);
  p.Float(r.v[3]);
  p.Float(r.v[1]);
}

void PackBox(PoiPacker& p, const PoiBox& b, int depth) {
  p.Array(4, depth);
  for (float v : b.v) p.Float(v);
}

// An array of the list's elements, each written by packOne.
template <class List, class PackOne>
void PackEach(PoiPacker& p, const List& list, int depth, PackOne packOne) {
  // The header promises list.size() elements, so packOne has to write exactly one object per call;
  // two or none would shift the fields that follow.
  p.Array(p.Count(list.size()), depth);
  for (const auto& v : list) packOne(v);
}

// As PackEach, but an empty list is stored as nil.
template <class List, class PackOne>
void PackEachOrNil(PoiPacker& p, const List& list, int depth, PackOne packOne) {
  if (list.empty()) {
    // ReadEach treats nil as an array without elements, so the list comes back empty.
    p.Nil();
    return;
  }
  PackEach(p, list, depth, packOne);
}

// A map keyed by integers; packValue writes each value.
template <class Map, class PackValue>
void PackIntMap(PoiPacker& p, const Map& map, int depth, PackValue packValue) {
  p.Map(p.Count(map.size()), depth);
  // A std::map yields its keys in ascending order, so equal maps give equal bytes.
  for (const auto& kv : map) {
    p.Int(kv.first);
    packValue(kv.second);
  }
}

void PackUIntList(PoiPacker& p, const std::vector<uint32_t>& list, int depth) {
  PackEach(p, list, depth, [&p](uint32_t v) { p.UInt(v); });
}

void PackIntList(PoiPacker& p, const std::vector<int32_t>& list, int depth) {
  PackEach(p, list, depth, [&p](int32_t v) { p.Int(v); });
}

void PackStrings(PoiPacker& p, const std::vector<std::string>& list, int depth) {
  PackEach(p, list, depth, [&p](const std::string& s) { p.Str(s); });
}

void PackGlyph(PoiPacker& p, const PoiGlyphItem& g, int depth) {
  p.Array(9, depth);
  // The character is an array of one element, which is itself the array of 16-bit units, so a
  // glyph reaches two levels below its own depth even when it has no units.
  p.Array(1, depth + 1);
  p.Array(p.Count(g.character.count()), depth + 2);
  const uint16_t* units = g.character.units();
  for (size_t i = 0; i < g.character.count(); ++i) p.UInt(units[i]);
  // Six floats and the word share one array of 7, with the word last at index 6.
  p.Array(7, depth + 1);
  for (float v : g.metrics) p.Float(v);
  p.UInt(g.metricsWord);
  p.Float(g.x);
  p.Float(g.y);
  p.Float(g.advance);
  p.UInt(g.index);
  p.UInt(g.flags);
  // This id does not survive a round trip: ReadText replaces it with the id of a font made in the
  // reading process.
  p.UInt(g.fontId);
  p.UInt(g.key);
}

void PackLine(PoiPacker& p, const PoiLineItem& l, int depth) {
  p.Array(7, depth);
  p.UInt(l.first);
  p.Float(l.x);
  p.Float(l.y);
  p.UInt(l.count);
  p.UInt(l.flags);
  p.Float(l.width);
  p.Float(l.height);
}

void PackText(PoiPacker& p, const PoiTextPart& t, int depth) {
  p.Array(8, depth);
  // For a node at depth d, the text is at d + 1, this block at d + 2, the glyph list at d + 3, a
  // glyph at d + 4 and its units at d + 6.
  p.Array(4, depth + 1);
  PackEachOrNil(p, t.block.glyphs, depth + 2, [&p, depth](const PoiGlyphItem& g) { PackGlyph(p, g, depth + 3); });
  PackEachOrNil(p, t.block.lines, depth + 2, [&p, depth](const PoiLineItem& l) { PackLine(p, l, depth + 3); });
  p.Float(t.block.width);
  p.Float(t.block.height);
  p.Float(t.fontSize);
  p.Str(t.fontName);
  p.UInt(t.fontStyle);
  p.Bool(t.flag);
  p.UInt(t.value1);
  p.Float(t.value2);
  p.UInt(t.value3);
}

void PackImage(PoiPacker& p, const PoiImagePart& m, int depth) {
  // ReadImage tests for exactly this count, as ReadText does for its 8. A field added on one side
  // only would make every such part read as absent.
  p.Array(15, depth);
  p.Bool(m.flag1);
  p.Str(m.source);
  p.UInt(m.key);
  p.Array(8, depth + 1);
  p.Bool(m.flags.flag1);
  PackIntList(p, m.flags.list2, depth + 2);
  p.Bool(m.flags.flag3);
  PackIntList(p, m.flags.list4, depth + 2);
  p.Bool(m.flags.flag5);
  PackUIntList(p, m.flags.list6, depth + 2);
  PackUIntList(p, m.flags.list7, depth + 2);
  p.Bool(m.flags.flag8);
  p.Bool(m.flag5);
  p.Int(m.value6);
  PackEach(p, m.values7, depth + 1, [&p](float v) { p.Float(v); });
  p.Float(m.value8);
  p.Bool(m.flag9);
  p.Int(m.value10);
  p.UInt(m.value11);
  PackUIntList(p, m.list12, depth + 1);
  p.Bool(m.flag13);
  PackBox(p, m.box14, depth + 1);
  p.Int(m.value15);
}

// Each level of children adds two to the depth, one for the list and one for the node. Slot roots
// are at depth 5, so a node ten levels below is at 25 and its glyph units at 31, which fits. One
// level further down the units would be at 33 and the layout is refused.
void PackNode(PoiPacker& p, const PoiViewNode& n, int depth) {
  // This also ends the recursion on a very deep tree: the first node past the limit clears ok(),
  // and its children return here.
  if (!p.ok()) return;  // a failed subtree is not walked further
  p.Array(28, depth);
  p.Str(n.id);
  p.UInt(n.kind);
  // The eight floats are written in line and not as an array of their own, so they take indexes 2
  // to 9 and flag1 has index 10.
  for (float v : n.frame) p.Float(v);
  p.Bool(n.flag1);
  p.Bool(n.flag2);
  p.UInt(n.byte3);
  p.Int(n.value4);
  PackEachOrNil(p, n.rects, depth + 1, [&p, depth](const PoiBox& b) { PackBox(p, b, depth + 2); });
  p.Bool(n.flag5);
  p.Float(n.value6);
  if (n.text) {
    PackText(p, *n.text, depth + 1);
  } else {
    // ReadText tells this from a real text by the length, 1 against 8.
    p.Array(1, depth + 1);
    p.Nil();
  }
  if (n.image) {
    PackImage(p, *n.image, depth + 1);
  } else {
    p.Array(1, depth + 1);
    p.Nil();
  }
  p.Array(1, depth + 1);
  // The flag decides, not the length: an empty text that is present is stored as an empty string,
  // an absent one as nil, and ReadNode keeps the two apart.
  if (n.hasOptionalText) {
    p.Str(n.optionalText);
  } else {
    p.Nil();
  }
  PackStrings(p, n.strings, depth + 1);
  PackUIntList(p, n.integersA, depth + 1);
  p.UInt(n.byte7);
  p.Bool(n.flag8);
  p.UInt(n.byte9);
  p.Int(n.signed10);
  p.Str(n.string11);
  PackEachOrNil(p, n.children, depth + 1, [&p, depth](const std::unique_ptr<PoiViewNode>& child) {
    if (child) {
      PackNode(p, *child, depth + 2);
    } else {
      // The nil keeps the number of elements equal to the count in the header. ReadNode skips it,
      // so children A, null, B come back as A, B.
      p.Nil();
    }
  });
}

bool PackTemplate(PoiPacker& p, const PoiLayoutTemplate& t, int depth) {
  p.Array(9, depth);
  p.Bool(t.flagA);
  p.Bool(t.flagB);
  p.UInt(t.byteC);
  p.UInt(t.flagBits);
  p.UInt(t.scaleMillis);
  PackRect(p, t.bounds, depth + 1);
  // A slot without a root fails the whole layout.
  for (const PoiLayoutSlot& s : t.slots) {
    // This has to run before the slots are written, because the lambda below dereferences root
    // without a test.
    if (!s.root) return false;
  }
  PackEachOrNil(p, t.slots, depth + 1, [&p, depth](const PoiLayoutSlot& s) {
    p.Array(9, depth + 2);
    PackRect(p, s.bounds, depth + 3);
    for (float v : s.values) p.Float(v);
    p.Int(s.value);
    p.Str(s.name);
    PackNode(p, *s.root, depth + 3);
  });
  PackIntMap(p, t.slotByKey, depth + 1, [&p](int32_t v) { p.Int(v); });
  p.Int(t.defaultSlot);
  // True says only that each slot had a root; failed writes and excess depth show in p.ok().
  return true;
}

void PackDataItem(PoiPacker& p, const PoiDataItem& d, int depth) {
  p.Array(19, depth);
  p.Str(d.name);
  p.Str(d.value);
  PackEachOrNil(p, d.rects, depth + 1, [&p, depth](const PoiRect& r) { PackRect(p, r, depth + 2); });
  PackStrings(p, d.strings, depth + 1);
  PackRect(p, d.bounds, depth + 1);
  p.Int(d.value6);
  p.Bool(d.flag7);
  p.Bool(d.flag8);
  p.Bool(d.flag9);
  p.Bool(d.flag10);
  p.Int(d.value11);
  p.Bool(d.flag12);
  p.Bool(d.flag13);
  p.Float(d.value14);
  p.Float(d.value15);
  p.Int(d.value16);
  p.Int(d.value17);
  p.Int(d.value18);
  p.Int(d.value19);
}

// The depth of this part is set by the code and not by the input: with the part at 2, a data item
// is at 7 and one of its rectangles at 9. Only the view tree can pass the limit.
void PackData(PoiPacker& p, const PoiLayoutData& d, int depth) {
  p.Array(6, depth);
  PackIntMap(p, d.intValues, depth + 1, [&p](int32_t v) { p.Int(v); });
  PackIntMap(p, d.textValues, depth + 1, [&p](const std::string& v) { p.Str(v); });
  PackEach(p, d.names, depth + 1, [&p](const std::string& s) { p.Str(s); });
  PackEach(p, d.entries, depth + 1, [&p, depth](const PoiNamedEntry& e) {
    p.Array(2, depth + 2);
    p.Str(e.name);
    // An entry is a pair of its name and this inner array, which ReadData opens as pair and body.
    p.Array(4, depth + 3);
    p.Bool(e.flag);
    p.Str(e.text);
    p.Int(e.value);
    PackEachOrNil(p, e.items, depth + 4, [&p, depth](const PoiDataItem& item) { PackDataItem(p, item, depth + 5); });
  });
  p.Int(d.value);
  p.Bool(d.flag);
}

// ---------------------------------------------------------------------------
// Unpacking: lenient field conversion inside a well-formed document.

using Obj = msgpack_object;

// An unsigned value above the int64_t range turns negative here and ReadUInt casts it back, so a
// 64-bit key of 0xFFFFFFFFFFFFFFFF passes through as -1 and comes out unchanged. Null and other
// types, floats included, give 0.
int64_t ReadInt(const Obj* o) {
  if (o == nullptr) return 0;
  if (o->type == MSGPACK_OBJECT_POSITIVE_INTEGER) return static_cast<int64_t>(o->via.u64);
  if (o->type == MSGPACK_OBJECT_NEGATIVE_INTEGER) return o->via.i64;
  return 0;
}

// Callers narrow the result with a cast that keeps the low bits: a stored 300 read into a uint8_t
// becomes 44.
uint64_t ReadUInt(const Obj* o) { return static_cast<uint64_t>(ReadInt(o)); }

// A float within the float range; NaN stays NaN.
float ToFloat(double v) {
  // Casting a double outside the float range is undefined behaviour, so such values become
  // infinities first. Both comparisons are false for NaN, which goes on to the cast.
  if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

void ReadFloat(const Obj* o, float* out) {
  // For null, or a type that is not a number, the target keeps the value it had. The integer, bool
  // and string readers return a zero or empty value instead.
  if (o == nullptr) return;
  switch (o->type) {
    case MSGPACK_OBJECT_POSITIVE_INTEGER:
      *out = ToFloat(static_cast<double>(o->via.u64));
      break;
    case MSGPACK_OBJECT_NEGATIVE_INTEGER:
      *out = ToFloat(static_cast<double>(o->via.i64));
      break;
    case MSGPACK_OBJECT_FLOAT32:
    // msgpack-c widens a float 32 to double when it unpacks, so f64 serves both types.
    case MSGPACK_OBJECT_FLOAT64:
      *out = ToFloat(o->via.f64);
      break;
    default:
      break;
  }
}

bool ReadBool(const Obj* o) {
  if (o == nullptr) return false;
  if (o->type == MSGPACK_OBJECT_BOOLEAN) return o->via.boolean;
  // Only the low byte of an integer counts, so 1 is true and 256 is false.
  if (o->type == MSGPACK_OBJECT_POSITIVE_INTEGER) return (o->via.u64 & 0xFFu) != 0;
  return false;
}

std::string ReadStr(const Obj* o) {
  if (o == nullptr) return std::string();
  // The length is stored with the string, so zero bytes inside it are kept, and the copy does not
  // depend on the unpacked document.
  if (o->type == MSGPACK_OBJECT_STR) return std::string(o->via.str.ptr, o->via.str.size);
  if (o->type == MSGPACK_OBJECT_BIN) return std::string(o->via.bin.ptr, o->via.bin.size);
  return std::string();
}

// The elements of an array object: none for any other object.
struct Elements {
  // Points into the unpacked document, so an Elements is usable only as long as that document is.
  const Obj* at = nullptr;
  uint32_t size = 0;
  // Null past the end is what lets a short array read as defaults. ReadArray accepts null too, so
  // lookups can be chained without a test between them.
  const Obj* operator[](uint32_t i) const { return i < size ? &at[i] : nullptr; }
};

Elements ReadArray(const Obj* o) {
  Elements e;
  if (o != nullptr && o->type == MSGPACK_OBJECT_ARRAY) {
    e.at = o->via.array.ptr;
    e.size = o->via.array.size;
  }
  return e;
}

void ReadRect(const Obj* o, PoiRect* r) {
  Elements e = ReadArray(o);
  ReadFloat(e[0], &r->v[2]);
  ReadFloat(e[1], &r->v[0]);
  ReadFloat(e[2], &r->v[3]);
  ReadFloat(e[3], &r->v[1]);
}

void ReadBox(const Obj* o, PoiBox* b) {
  Elements e = ReadArray(o);
  for (uint32_t i = 0; i < 4; ++i) ReadFloat(e[i], &b->v[i]);
}

// Appends one element to out per element of an array object, each read
// by readOne(object, element).
template <class T, class ReadOne>
void ReadEach(const Obj* o, std::vector<T>* out, ReadOne readOne) {
  Elements e = ReadArray(o);
  const size_t base = out->size();
  // All new elements exist before the first is read, so no reallocation moves one while readOne
  // writes to it, and fields that readOne leaves alone hold their defaults.
  out->resize(base + e.size);
  for (uint32_t i = 0; i < e.size; ++i) readOne(e[i], &(*out)[base + i]);
}

void ReadIntList(const Obj* o, std::vector<int32_t>* out) {
  ReadEach(o, out, [](const Obj* v, int32_t* x) { *x = static_cast<int32_t>(ReadInt(v)); });
}

void ReadUIntList(const Obj* o, std::vector<uint32_t>* out) {
  ReadEach(o, out, [](const Obj* v, uint32_t* x) { *x = static_cast<uint32_t>(ReadUInt(v)); });
}

void ReadStrings(const Obj* o, std::vector<std::string>* out) {
  ReadEach(o, out, [](const Obj* v, std::string* x) { *x = ReadStr(v); });
}

template <class Value, class Read>
void ReadIntMap(const Obj* o, std::map<int32_t, Value>* out, Read read) {
  // A key that is not an integer reads as 0, and when a key occurs twice the later value replaces
  // the earlier one.
  if (o == nullptr || o->type != MSGPACK_OBJECT_MAP) return;
  for (uint32_t i = 0; i < o->via.map.size; ++i) {
    const msgpack_object_kv& kv = o->via.map.ptr[i];
    (*out)[static_cast<int32_t>(ReadInt(&kv.key))] = read(&kv.val);
  }
}

void ReadGlyph(const Obj* o, PoiGlyphItem* g) {
  Elements e = ReadArray(o);
  // Goes through both layers of the character: element 0 is an array whose only element is the
  // array of units.
  Elements units = ReadArray(ReadArray(e[0])[0]);
  if (units.size > 0) {
    std::vector<uint16_t> u(units.size);
    for (uint32_t i = 0; i < units.size; ++i) u[i] = static_cast<uint16_t>(ReadUInt(units[i]));
    g->character.assign(u.data(), u.size());
  }
  Elements m = ReadArray(e[1]);
  for (uint32_t i = 0; i < 6; ++i) ReadFloat(m[i], &g->metrics[i]);
  g->metricsWord = static_cast<uint32_t>(ReadUInt(m[6]));
  ReadFloat(e[2], &g->x);
  ReadFloat(e[3], &g->y);
  ReadFloat(e[4], &g->advance);
  g->index = static_cast<uint16_t>(ReadUInt(e[5]));
  g->flags = static_cast<uint8_t>(ReadUInt(e[6]));
  g->fontId = static_cast<uint32_t>(ReadUInt(e[7]));
  g->key = ReadUInt(e[8]);
}

void ReadLine(const Obj* o, PoiLineItem* l) {
  Elements e = ReadArray(o);
  l->first = static_cast<uint16_t>(ReadUInt(e[0]));
  ReadFloat(e[1], &l->x);
  ReadFloat(e[2], &l->y);
  l->count = static_cast<uint16_t>(ReadUInt(e[3]));
  l->flags = static_cast<uint16_t>(ReadUInt(e[4]));
  ReadFloat(e[5], &l->width);
  ReadFloat(e[6], &l->height);
}

// The text part, only from an array of exactly 8 elements.
std::unique_ptr<PoiTextPart> ReadText(const Obj* o) {
  Elements e = ReadArray(o);
  if (e.size != 8) return nullptr;
  auto t = std::make_unique<PoiTextPart>();
  Elements block = ReadArray(e[0]);
  ReadEach(block[0], &t->block.glyphs, ReadGlyph);
  ReadEach(block[1], &t->block.lines, ReadLine);
  ReadFloat(block[2], &t->block.width);
  ReadFloat(block[3], &t->block.height);
  ReadFloat(e[1], &t->fontSize);
  t->fontName = ReadStr(e[2]);
  t->fontStyle = static_cast<uint32_t>(ReadUInt(e[3]));
  t->flag = ReadBool(e[4]);
  t->value1 = static_cast<uint32_t>(ReadUInt(e[5]));
  ReadFloat(e[6], &t->value2);
  t->value3 = static_cast<uint32_t>(ReadUInt(e[7]));
  // The glyphs are drawn with the text's own font, made again in this
  // process (uids are not stable across runs).
  const float size = std::isfinite(t->fontSize) ? t->fontSize : 0.0f;
  // A size that is not finite becomes 0 for this font only; fontSize in the part keeps the stored
  // value.
  glyph::Font font(glyph::GlyphEngine::getContext(1), t->fontName, glyph::FontStyle(t->fontStyle), size);
  // Overwrites the ids that ReadGlyph took from the stored bytes, so it has to come after the
  // glyphs are read.
  for (PoiGlyphItem& g : t->block.glyphs) g.fontId = font.getUid();
  return t;
}

// The image part; absent when its object is not an array of 15 elements
// (an absent part is stored as [nil]).
std::unique_ptr<PoiImagePart> ReadImage(const Obj* o) {
  Elements e = ReadArray(o);
  if (e.size != 15) return nullptr;
  auto m = std::make_unique<PoiImagePart>();
  m->flag1 = ReadBool(e[0]);
  m->source = ReadStr(e[1]);
  m->key = ReadUInt(e[2]);
  Elements f = ReadArray(e[3]);
  m->flags.flag1 = ReadBool(f[0]);
  ReadIntList(f[1], &m->flags.list2);
  m->flags.flag3 = ReadBool(f[2]);
  ReadIntList(f[3], &m->flags.list4);
  m->flags.flag5 = ReadBool(f[4]);
  ReadUIntList(f[5], &m->flags.list6);
  ReadUIntList(f[6], &m->flags.list7);
  m->flags.flag8 = ReadBool(f[7]);
  m->flag5 = ReadBool(e[4]);
  m->value6 = static_cast<int8_t>(ReadInt(e[5]));
  ReadEach(e[6], &m->values7, ReadFloat);
  ReadFloat(e[7], &m->value8);
  m->flag9 = ReadBool(e[8]);
  m->value10 = static_cast<int32_t>(ReadInt(e[9]));
  m->value11 = static_cast<uint32_t>(ReadUInt(e[10]));
  ReadUIntList(e[11], &m->list12);
  m->flag13 = ReadBool(e[12]);
  ReadBox(e[13], &m->box14);
  m->value15 = static_cast<int32_t>(ReadInt(e[14]));
  return m;
}

// Depth first, in the order of the children arrays. The unpacker has
// already bounded the nesting, so the recursion is bounded too.
std::unique_ptr<PoiViewNode> ReadNode(const Obj* o) {
  Elements e = ReadArray(o);
  // Made even when o is null or not an array, so the result is never null and a slot read from a
  // malformed record still has the root that PackTemplate demands.
  auto n = std::make_unique<PoiViewNode>();
  n->id = ReadStr(e[0]);
  n->kind = static_cast<uint32_t>(ReadUInt(e[1]));
  for (uint32_t i = 0; i < 8; ++i) ReadFloat(e[2 + i], &n->frame[i]);
  n->flag1 = ReadBool(e[10]);
  n->flag2 = ReadBool(e[11]);
  n->byte3 = static_cast<uint8_t>(ReadUInt(e[12]));
  n->value4 = static_cast<int32_t>(ReadInt(e[13]));
  ReadEach(e[14], &n->rects, ReadBox);
  n->flag5 = ReadBool(e[15]);
  ReadFloat(e[16], &n->value6);
  n->text = ReadText(e[17]);
  n->image = ReadImage(e[18]);
  Elements optional = ReadArray(e[19]);
  // The size test comes first because optional[0] is null for an empty array.
  if (optional.size >= 1 && (optional[0]->type == MSGPACK_OBJECT_STR || optional[0]->type == MSGPACK_OBJECT_BIN)) {
    n->hasOptionalText = true;
    n->optionalText = ReadStr(optional[0]);
  }
  ReadStrings(e[20], &n->strings);
  ReadUIntList(e[21], &n->integersA);
  n->byte7 = static_cast<uint8_t>(ReadUInt(e[22]));
  n->flag8 = ReadBool(e[23]);
  n->byte9 = static_cast<uint8_t>(ReadUInt(e[24]));
  n->signed10 = static_cast<int8_t>(ReadInt(e[25]));
  n->string11 = ReadStr(e[26]);
  Elements children = ReadArray(e[27]);
  for (uint32_t i = 0; i < children.size; ++i) {
    // Drops nil, the stored form of a null child, and anything else that is not an array, so
    // indexes can differ from those of the packed tree.
    if (children[i]->type != MSGPACK_OBJECT_ARRAY) continue;
    n->children.push_back(ReadNode(children[i]));
  }
  return n;
}

vitrel::SmartPtr<PoiLayoutTemplate> ReadTemplate(const Obj* o) {
  Elements e = ReadArray(o);
  // A null or wrongly typed o is not an error and gives a template of default and zero values.
  vitrel::SmartPtr<PoiLayoutTemplate> t = vitrel::MakeSmart<PoiLayoutTemplate>();
  t->flagA = ReadBool(e[0]);
  t->flagB = ReadBool(e[1]);
  t->byteC = static_cast<uint8_t>(ReadUInt(e[2]));
  t->flagBits = static_cast<uint32_t>(ReadUInt(e[3]));
  t->scaleMillis = static_cast<uint16_t>(ReadUInt(e[4]));
  ReadRect(e[5], &t->bounds);
  ReadEach(e[6], &t->slots, [](const Obj* so, PoiLayoutSlot* slot) {
    Elements s = ReadArray(so);
    ReadRect(s[0], &slot->bounds);
    for (uint32_t k = 0; k < 5; ++k) ReadFloat(s[1 + k], &slot->values[k]);
    slot->value = static_cast<int32_t>(ReadInt(s[6]));
    slot->name = ReadStr(s[7]);
    slot->root = ReadNode(s[8]);
  });
  ReadIntMap(e[7], &t->slotByKey, [](const Obj* v) { return static_cast<int32_t>(ReadInt(v)); });
  t->defaultSlot = static_cast<int32_t>(ReadInt(e[8]));
  return t;
}

void ReadDataItem(const Obj* o, PoiDataItem* d) {
  Elements e = ReadArray(o);
  d->name = ReadStr(e[0]);
  d->value = ReadStr(e[1]);
  ReadEach(e[2], &d->rects, ReadRect);
  ReadStrings(e[3], &d->strings);
  ReadRect(e[4], &d->bounds);
  d->value6 = static_cast<int32_t>(ReadInt(e[5]));
  d->flag7 = ReadBool(e[6]);
  d->flag8 = ReadBool(e[7]);
  d->flag9 = ReadBool(e[8]);
  d->flag10 = ReadBool(e[9]);
  d->value11 = static_cast<int32_t>(ReadInt(e[10]));
  d->flag12 = ReadBool(e[11]);
  d->flag13 = ReadBool(e[12]);
  ReadFloat(e[13], &d->value14);
  ReadFloat(e[14], &d->value15);
  d->value16 = static_cast<int32_t>(ReadInt(e[15]));
  d->value17 = static_cast<int32_t>(ReadInt(e[16]));
  d->value18 = static_cast<int32_t>(ReadInt(e[17]));
  d->value19 = static_cast<int32_t>(ReadInt(e[18]));
}

vitrel::SmartPtr<PoiLayoutData> ReadData(const Obj* o) {
  Elements e = ReadArray(o);
  vitrel::SmartPtr<PoiLayoutData> d = vitrel::MakeSmart<PoiLayoutData>();
  ReadIntMap(e[0], &d->intValues, [](const Obj* v) { return static_cast<int32_t>(ReadInt(v)); });
  ReadIntMap(e[1], &d->textValues, [](const Obj* v) { return ReadStr(v); });
  Elements names = ReadArray(e[2]);
  // Duplicates in the stored array collapse on insertion.
  for (uint32_t i = 0; i < names.size; ++i) d->names.insert(ReadStr(names[i]));
  ReadEach(e[3], &d->entries, [](const Obj* eo, PoiNamedEntry* entry) {
    Elements pair = ReadArray(eo);
    entry->name = ReadStr(pair[0]);
    Elements body = ReadArray(pair[1]);
    entry->flag = ReadBool(body[0]);
    entry->text = ReadStr(body[1]);
    entry->value = static_cast<int32_t>(ReadInt(body[2]));
    ReadEach(body[3], &entry->items, ReadDataItem);
  });
  d->value = static_cast<int32_t>(ReadInt(e[4]));
  d->flag = ReadBool(e[5]);
  return d;
}

}  // namespace

// Compares bytes and not numbers: 0.0 and -0.0 differ, while two NaNs with the same bits are
// equal.
bool PoiRect::operator==(const PoiRect& o) const { return memcmp(v, o.v, sizeof(v)) == 0; }
bool PoiBox::operator==(const PoiBox& o) const { return memcmp(v, o.v, sizeof(v)) == 0; }

bool PackPoiLayout(const PoiLayout& layout, vitrel::DataBlock* out) {
  if (out == nullptr || !layout.templatePart || !layout.dataPart) return false;
  vitrel::MsgPackBuffer buffer;
  PoiPacker packer(&buffer);
  packer.Array(2, 1);
  // Everything so far went to the local buffer, so a failure up to SetData leaves out as it was.
  if (!PackTemplate(packer, *layout.templatePart, 2)) return false;
  PackData(packer, *layout.dataPart, 2);
  if (!packer.ok()) return false;
  // The tag follows the finished document because a reader expects it at the end of the value.
  if (!buffer.Append(vitrel::kRecordTag, vitrel::kRecordTagSize)) return false;
  // SetData takes a 32-bit size, and the tag counts towards it.
  if (buffer.size() > UINT32_MAX) return false;
  size_t size = 0;
  void* bytes = buffer.Detach(&size);
  // After Detach the bytes belong to this function until SetData accepts them in take-over mode,
  // so a refusal means they must be freed here.
  if (!out->SetData(bytes, static_cast<uint32_t>(size), vitrel::kDataBlockTakeOver)) {
    free(bytes);
    return false;
  }
  return true;
}

vitrel::SmartPtr<PoiLayout> UnpackPoiLayout(const void* bytes, size_t length) {
  // The tag alone is 7 bytes, so a shorter value cannot be a record. The upper bound keeps the
  // cast to uint32_t exact.
  if (bytes == nullptr || length <= 6 || length > UINT32_MAX) return nullptr;
  vitrel::DataBlock block(vitrel::kDataBlockBorrow);
  // The block borrows the caller's bytes, which must stay valid until this function returns. The
  // const_cast is there because SetData takes a pointer to non-const.
  if (!block.SetData(const_cast<void*>(bytes), static_cast<uint32_t>(length), vitrel::kDataBlockBorrow)) {
    return nullptr;
  }
  vitrel::BufferReader reader(block);
  if (!reader.Decode()) return nullptr;
  const msgpack_object* root = reader.Next();
  if (root == nullptr || root->type != MSGPACK_OBJECT_ARRAY) return nullptr;
  Elements parts = ReadArray(root);
  vitrel::SmartPtr<PoiLayout> layout = vitrel::MakeSmart<PoiLayout>();
  // When the root array has fewer than two elements the lookup gives null, which still yields a
  // default part, so a returned layout has both parts, as PackPoiLayout requires.
  layout->templatePart = ReadTemplate(parts[0]);
  layout->dataPart = ReadData(parts[1]);
  return layout;
}

}  // namespace veld
