/*
 * Turns the bytes of 3D model tiles into plain records. One path splits a bundle, a header with a
 * list of lengths, into its parts; the other, ParseModelTile, decodes a protobuf message whose
 * headers carry JSON texts and whose bodies carry number arrays. The JSON lists go through
 * ForEachElement, and the accessors found in the "MESHES" text select ranges of the mesh body's
 * arrays, which ElementCount checks before anything is copied. Input that cannot be read gives
 * false or empty results, and the functions share no changing state.
 */
#include "OrvoCommon/model/model_tile_decoding.h"

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <type_traits>
#include <utility>

#include "OrvoCommon/proto/Orvo3DModel/model_tile_message.h"
#include "OrvoCommon/style/small_json.h"
#include "platform/log.h"

namespace {

using orvo_common::JsonNode;

constexpr size_t kBundleWordBytes = 4;
constexpr size_t kTripleSize = 3;
constexpr int kDecimal = 10;

// Little-endian, put together byte by byte, so neither alignment nor the host's byte order
// matters: 01 02 00 00 gives 513. The cast to uint8_t comes first because a signed char of 0x80 or
// more would spread its sign into the upper bits.
uint32_t LoadU32(const char* p) {
  uint32_t v = 0;
  for (size_t i = 0; i < kBundleWordBytes; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(p[i])) << (8 * i);
  return v;
}

double NumberOf(const char* text) { return text != nullptr ? strtod(text, nullptr) : 0.0; }

// Base 10, kept in its low 32 bits.
int32_t IntOf(const char* text) {
  // strtoll stops at the first character that is no digit, so "2.9" gives 2. The casts through
  // unsigned types keep the low 32 bits by wrapping: 4294967297 becomes 1.
  const long long value = text != nullptr ? strtoll(text, nullptr, kDecimal) : 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

// IntOf of the text of an integer leaf (an optional minus and digits whose
// value fits a signed 64-bit number, as the reader checked): the low 32
// bits, taken digit by digit without the library's locale and range work.
int32_t IntOfIntegerLeaf(const char* text) {
  if (text == nullptr) return 0;
  const bool negative = *text == '-';
  if (negative) ++text;
  uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * kDecimal + static_cast<uint64_t>(*text - '0');
  // Unsigned arithmetic wraps by definition, so the smallest 64-bit number needs no special case.
  // For "-5" the value 5 becomes 2^64 - 5, whose low 32 bits are -5.
  if (negative) value = 0 - value;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

bool NameIs(const char* name, size_t length, const char* expected, size_t expectedLength) {
  return length == expectedLength && memcmp(name, expected, length) == 0;
}
template <size_t N>
bool NameIs(const char* name, size_t length, const char (&expected)[N]) {
  return NameIs(name, length, expected, N - 1);
}

// Calls `visit` with each element of the text's root array.
void ForEachElement(const std::string& text, const std::function<void(const JsonNode&)>& visit) {
  // The nodes belong to a document local to this call, so a visitor must copy what it needs and
  // keep no pointer to a node.
  orvo_common::SmallJsonDocument document;
  const JsonNode* root = document.parse(text.data(), text.size());
  if (root == nullptr || root->kind != orvo_common::kJsonArray) return;
  for (const JsonNode* element = root->firstChild(); element != nullptr; element = element->next) visit(*element);
}

MeshAccessor ReadAccessor(const JsonNode* node) {
  MeshAccessor accessor;
  if (node == nullptr || node->kind != orvo_common::kJsonObject) return accessor;
  // One walk over the members; the first member of a name counts.
  bool seen[5] = {false, false, false, false, false};
  auto integer = [](const JsonNode* member, bool* first, int32_t* out) {
    // The flag is set before the kind is tested, so a first member of the wrong kind still counts:
    // with "count" given as a text and then as 4, the default stays and the 4 is ignored.
    if (*first) return;
    *first = true;
    if (member->kind == orvo_common::kJsonInt) *out = IntOfIntegerLeaf(member->leafText());
  };
  for (const JsonNode* member = node->firstChild(); member != nullptr; member = member->next) {
    const char* name = member->name;
    if (name == nullptr) continue;
    const size_t length = strlen(name);
    if (NameIs(name, length, "byteOffset")) {
      integer(member, &seen[0], &accessor.byteOffset);
    } else if (NameIs(name, length, "count")) {
      integer(member, &seen[1], &accessor.count);
    } else if (NameIs(name, length, "type")) {
      // ElementCount and ReadElementsOf use this number as the step between elements, counted in
      // values; the offset they use is typedOffset, not byteOffset.
      integer(member, &seen[2], &accessor.type);
    } else if (NameIs(name, length, "typedOffset")) {
      integer(member, &seen[3], &accessor.typedOffset);
    } else if (NameIs(name, length, "componentType") && !seen[4]) {
      seen[4] = true;
      if (!member->isContainer()) accessor.componentType = member->leafText();
    }
  }
  return accessor;
}

// How many elements an accessor reads over `size` values, each element
// `width` values wide; none for an accessor whose range leaves the array or
// whose type is below 1.
size_t ElementCount(const MeshAccessor& accessor, size_t width, size_t size) {
  if (accessor.type < 1 || accessor.count <= 0 || accessor.typedOffset < 0) return 0;
  const int64_t step = accessor.type;
  // Computed in 64 bits, where the product of two 32-bit numbers cannot overflow. With offset 6,
  // step 3, count 4 and width 3, the last element starts at 15 and ends at 18: an array of 18
  // values gives 4 elements, one of 17 gives none, not a shortened run.
  const int64_t last = accessor.typedOffset + step * (static_cast<int64_t>(accessor.count) - 1);
  if (last + static_cast<int64_t>(width) > static_cast<int64_t>(size)) return 0;
  return static_cast<size_t>(accessor.count);
}

// The elements an accessor reads over the `size` values at `values` (see
// ElementCount), each `width` values wide, into `out` (emptied first). One
// size for the whole list, then a copy of each element's values; a packed
// run (a step of one element) is one block copy.
template <typename Element, typename Value>
void ReadElementsOf(const MeshAccessor& accessor, size_t width, const Value* values, size_t size,
                    std::vector<Element>* out) {
  static_assert(sizeof(Element) % sizeof(Value) == 0 && std::is_trivially_copyable_v<Element>);
  out->clear();
  const size_t count = ElementCount(accessor, width, size);
  if (count == 0) return;
  out->resize(count);
  const auto step = static_cast<size_t>(accessor.type);
  const Value* first = values + static_cast<size_t>(accessor.typedOffset);
  Element* to = out->data();
  // A block copy needs both: no gap between the source elements and no spare room in Element. With
  // step 4 and width 3 the loop below takes three values out of every four.
  if (step == width && sizeof(Element) == width * sizeof(Value)) {
    memcpy(to, first, count * sizeof(Element));
    return;
  }
  for (size_t i = 0; i < count; ++i) memcpy(&to[i], first + i * step, width * sizeof(Value));
}

// Walks the "MESHES" text: `mesh(n)` before each mesh (an inner array)
// with the number of its primitives (its objects), then `primitive(a)`
// with each primitive's accessors. The first member of a name counts; each
// object's members are walked once.
template <typename Mesh, typename Primitive>
void WalkMeshList(const std::string& text, Mesh mesh, Primitive primitive) {
  auto first = [](const JsonNode* m, const char* expected, size_t length, const JsonNode** found) {
    // Comparing length + 1 characters includes the terminating zero, so "uvs" is not taken for
    // "uv". The callers have ruled out a null name.
    if (*found == nullptr && strncmp(m->name, expected, length + 1) == 0) *found = m;
  };
  ForEachElement(text, [&](const JsonNode& element) {
    if (element.kind != orvo_common::kJsonArray) return;
    size_t objects = 0;
    for (const JsonNode* p = element.firstChild(); p != nullptr; p = p->next)
      objects += p->kind == orvo_common::kJsonObject;
    // Called before the mesh's primitives, since the callbacks here add to the last mesh. An inner
    // array without objects still reports a mesh with 0 primitives, which keeps the later meshes
    // at their positions.
    mesh(objects);
    for (const JsonNode* p = element.firstChild(); p != nullptr; p = p->next) {
      if (p->kind != orvo_common::kJsonObject) continue;
      MeshPrimitiveAccessors accessors;
      const JsonNode* indices = nullptr;
      const JsonNode* attributes = nullptr;
      for (const JsonNode* m = p->firstChild(); m != nullptr; m = m->next) {
        if (m->name == nullptr) continue;
        first(m, "indices", sizeof("indices") - 1, &indices);
        first(m, "attributes", sizeof("attributes") - 1, &attributes);
      }
      accessors.indices = ReadAccessor(indices);
      // Without an attributes object the three accessors keep their defaults, and the primitive is
      // still reported.
      if (attributes != nullptr && attributes->kind == orvo_common::kJsonObject) {
        const JsonNode* normal = nullptr;
        const JsonNode* position = nullptr;
        const JsonNode* uv = nullptr;
        for (const JsonNode* m = attributes->firstChild(); m != nullptr; m = m->next) {
          if (m->name == nullptr) continue;
          first(m, "normal", sizeof("normal") - 1, &normal);
          first(m, "position", sizeof("position") - 1, &position);
          first(m, "uv", sizeof("uv") - 1, &uv);
        }
        accessors.normal = ReadAccessor(normal);
        accessors.position = ReadAccessor(position);
        accessors.uv = ReadAccessor(uv);
      }
      primitive(accessors);
    }
  });
}

const std::string& HeaderValue(const google::protobuf::Map<std::string, std::string>& header, const char* key) {
  static const std::string none;
  // The result refers into the header or to the shared empty text, so it must not outlive the
  // header.
  auto found = header.find(key);
  return found != header.end() ? found->second : none;
}

}  // namespace

bool IsModelTileBundle(const std::string& bytes) {
  return bytes.size() >= kModelTileBundleMagicBytes &&
         memcmp(bytes.data(), kModelTileBundleMagic, kModelTileBundleMagicBytes) == 0;
}

// The magic is stored but not compared here; IsModelTileBundle does that. The bundle is built
// locally and moved out at the end, so on failure the caller has an empty one.
bool ReadModelTileBundle(const std::string& bytes, ModelTileBundle* out) {
  *out = ModelTileBundle();
  constexpr size_t kHeaderBytes = 3 * kBundleWordBytes;
  if (bytes.size() < kHeaderBytes) return false;
  ModelTileBundle bundle;
  bundle.magic = bytes.substr(0, kBundleWordBytes);
  bundle.version = bytes.substr(kBundleWordBytes, kBundleWordBytes);
  bundle.count = LoadU32(bytes.data() + 2 * kBundleWordBytes);
  size_t at = kHeaderBytes;
  // The lengths must fit before anything is reserved for them.
  if (bundle.count > (bytes.size() - at) / kBundleWordBytes) return false;
  for (uint32_t i = 0; i < bundle.count; ++i, at += kBundleWordBytes)
    bundle.lengths.push_back(LoadU32(bytes.data() + at));
  for (uint32_t length : bundle.lengths) {
    // at does not pass the size, so the subtraction cannot wrap, as at + length might. With
    // lengths 5 and 3 the parts start at 20 and 25, and 28 bytes are needed; bytes after the last
    // part are ignored.
    if (length > bytes.size() - at) return false;
    bundle.parts.push_back(bytes.substr(at, length));
    at += length;
  }
  *out = std::move(bundle);
  return true;
}

std::vector<float> ReadJsonFloatList(const std::string& text) {
  std::vector<float> out;
  ForEachElement(text, [&out](const JsonNode& e) {
    // A nested array or object is left out, not replaced by 0, so the values after it move up one
    // place.
    if (!e.isContainer()) out.push_back(static_cast<float>(NumberOf(e.leafText())));
  });
  return out;
}

std::vector<std::array<float, 3>> ReadJsonTripleList(const std::string& text) {
  std::vector<std::array<float, 3>> out;
  ForEachElement(text, [&out](const JsonNode& e) {
    if (e.kind != orvo_common::kJsonArray) return;
    std::array<float, 3> triple{};
    size_t n = 0;
    for (const JsonNode* v = e.firstChild(); v != nullptr && n < kTripleSize; v = v->next) {
      // A container among the first three values rejects the whole element. The loop stops at
      // three, so [1,2,3,4] gives 1, 2, 3.
      if (v->isContainer()) return;
      triple[n++] = static_cast<float>(NumberOf(v->leafText()));
    }
    // Fewer than three numbers make no triple.
    if (n == kTripleSize) out.push_back(triple);
  });
  return out;
}

std::vector<int32_t> ReadJsonIntList(const std::string& text) {
  std::vector<int32_t> out;
  ForEachElement(text, [&out](const JsonNode& e) {
    if (!e.isContainer()) out.push_back(IntOf(e.leafText()));
  });
  return out;
}

std::vector<std::string> ReadJsonTextList(const std::string& text) {
  std::vector<std::string> out;
  ForEachElement(text, [&out](const JsonNode& e) {
    if (!e.isContainer()) out.emplace_back(e.leafText());
  });
  return out;
}

std::vector<std::vector<MeshPrimitiveAccessors>> ReadMeshList(const std::string& text) {
  std::vector<std::vector<MeshPrimitiveAccessors>> meshes;
  WalkMeshList(
      text, [&meshes](size_t primitives) { meshes.emplace_back().reserve(primitives); },
      [&meshes](MeshPrimitiveAccessors& accessors) { meshes.back().push_back(std::move(accessors)); });
  return meshes;
}

TileMeshPart BuildMeshPart(const MeshPrimitiveAccessors& accessors,
                           const orvo_3dtiles::Orvo3DTile_MeshTable_MeshBodyValue& body) {
  TileMeshPart part;
  const auto& shorts = body.unsigned_short();
  const auto& floats = body.float_();
  const auto shortCount = static_cast<size_t>(shorts.size());
  const auto floatCount = static_cast<size_t>(floats.size());
  // Indexes come from the short array, while the other three lists share the float array and
  // differ by their offsets. An accessor that does not fit leaves its own list empty and the
  // others untouched.
  ReadElementsOf(accessors.indices, 1, shorts.data(), shortCount, &part.indexes);
  ReadElementsOf(accessors.normal, kTripleSize, floats.data(), floatCount, &part.normals);
  ReadElementsOf(accessors.position, kTripleSize, floats.data(), floatCount, &part.positions);
  ReadElementsOf(accessors.uv, 2, floats.data(), floatCount, &part.texCoords);
  return part;
}

// Each model of the content gives one record, even when its tables are absent, so records and
// models share their order and numbering. Empty bytes, a failed parse and a tile without content
// all give an empty list; of these the failed parse is logged.
std::vector<TileModelRecord> ParseModelTile(const std::string& bytes) {
  std::vector<TileModelRecord> records;
  if (bytes.empty()) return records;
  orvo_3dtiles::Orvo3DTile tile;
  if (!orvo_common::parseModelTileMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &tile)) {
    platform::LogPrint(platform::kLogError, kModelTileLogTag, "%s", kModelTileMsgParseFailed);
    return records;
  }
  if (!tile.has_content()) return records;
  for (const auto& model : tile.content().models()) {
    TileModelRecord record;
    if (model.has_featuretable()) {
      const auto& header = model.featuretable().header();
      record.rotations = ReadJsonTripleList(HeaderValue(header, "rotate"));
      record.altitudes = ReadJsonFloatList(HeaderValue(header, "altitude"));
      record.scales = ReadJsonTripleList(HeaderValue(header, "scale"));
      const auto& body = model.featuretable().body();
      // Two values a position; an odd last value has no partner.
      for (int i = 0; i + 1 < body.position_size(); i += 2) {
        record.positions.push_back({body.position(i), body.position(i + 1)});
      }
      record.batchIds.assign(body.batch_id().begin(), body.batch_id().end());
    }
    if (model.has_batchtable()) {
      const auto& header = model.batchtable().header();
      record.meshIndex = ReadJsonIntList(HeaderValue(header, "MESH_INDEX"));
      record.perBatchLengths = ReadJsonIntList(HeaderValue(header, "PER_BATCH_LENGTH"));
    }
    if (model.has_meshtable()) {
      const auto& header = model.meshtable().header();
      record.meshTypes = ReadJsonTextList(HeaderValue(header, "MESH_TYPE"));
      // Each primitive's part is built as the mesh list is walked.
      const auto& body = model.meshtable().body();
      // Walked directly instead of through ReadMeshList, so no list of accessors is built in
      // between. The callbacks hold references to record and body, which is fine because they run
      // before the walk returns.
      WalkMeshList(
          HeaderValue(header, "MESHES"), [&record](size_t parts) { record.meshes.emplace_back().reserve(parts); },
          [&record, &body](const MeshPrimitiveAccessors& accessors) {
            record.meshes.back().push_back(BuildMeshPart(accessors, body));
          });
    }
    records.push_back(std::move(record));
  }
  return records;
}
