/*
 * Turns the bytes of an indoor tile into plain C++ records using nanopb callbacks.
 * PrepareIndoorTileBytes yields the bytes to decode, inflating parking data when it is compressed,
 * and DecodeIndoorTile walks the message from buildings through floors and shapes down to points.
 * Each decoder binds its callbacks first, runs pb_decode, which fills texts and lists on the way,
 * and then copies the scalar fields. One Budget is passed through all levels and limits the
 * records of the whole tile. A callback that returns false fails every level above it, and the
 * tile is left without buildings.
 */
#include "map_base/indoor/senior/indoor_tile_records.h"

#include <pb_decode.h>
#include <stdlib.h>
#include <string.h>

#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/senior/indoor_tile.pb.h"
#include "map_base/indoor/senior/senior_indoor_parser_constants.h"
#include "qtk/codec/gzip.h"

namespace maco {
namespace {

// The records one tile may still decode.
struct Budget {
  uint32_t left = kIndoorTileMaxRecords;
  // Spends one unit per record. Callers return false when nothing is left, so the record after the
  // last permitted one fails the whole tile instead of being dropped quietly.
  bool Take() {
    if (left == 0) return false;
    --left;
    return true;
  }
};

// Holds plain pointers to the destination. nanopb keeps just the address of this struct, so it has
// to live on the decoder's stack until pb_decode returns.
struct TextArg {
  std::string* text = nullptr;
  bool* present = nullptr;
};

// Keeps the first kIndoorTileMaxText bytes of a text; the rest is read past.
bool ReadText(pb_istream_t* stream, const pb_field_t*, void** arg) {
  TextArg* text = static_cast<TextArg*>(*arg);
  // nanopb hands the callback a stream limited to this field, so bytes_left is the length of the
  // text. The limit below counts bytes, not characters.
  const size_t length = stream->bytes_left;
  const size_t kept = length < kIndoorTileMaxText ? length : kIndoorTileMaxText;
  text->text->resize(kept);
  if (kept > 0 && !pb_read(stream, reinterpret_cast<pb_byte_t*>(&(*text->text)[0]), kept)) return false;
  // A null buffer makes pb_read discard the bytes. The tail must be consumed here, because nanopb
  // calls the callback again while a field has bytes left, and that call would overwrite the kept
  // start with the tail.
  if (length > kept && !pb_read(stream, nullptr, length - kept)) return false;
  // Set after the reads succeed, which lets callers tell an empty text that is present from an
  // absent one.
  if (text->present != nullptr) *text->present = true;
  return true;
}

void BindText(pb_callback_t* field, TextArg* arg, std::string* text, bool* present = nullptr) {
  arg->text = text;
  arg->present = present;
  field->funcs.decode = &ReadText;
  field->arg = arg;
}

// A text that is decoded (a required one must be there) but not kept.
bool SkipText(pb_istream_t* stream, const pb_field_t*, void**) { return pb_read(stream, nullptr, stream->bytes_left); }

void BindSkip(pb_callback_t* field) {
  field->funcs.decode = &SkipText;
  field->arg = nullptr;
}

template <typename T>
struct ListArg {
  // Both pointers are borrowed and must be set before decoding starts, since the callbacks use
  // them without a check.
  Budget* budget = nullptr;
  std::vector<T>* out = nullptr;
};

// Repeated scalars, packed or not: the callback sees one value or a packed
// run.
template <typename T, bool kSigned>
bool ReadVarints(pb_istream_t* stream, const pb_field_t*, void** arg) {
  ListArg<T>* list = static_cast<ListArg<T>*>(*arg);
  while (stream->bytes_left > 0) {
    // Every value costs a unit, so a packed run of 500 numbers costs as much as 500 separate ones.
    if (!list->budget->Take()) return false;
    uint64_t raw = 0;
    if (!pb_decode_varint(stream, &raw)) return false;
    // Negative int32 values arrive sign-extended to 64 bits: -1 comes in as 2^64 - 1 and turns
    // back into -1 through int64_t. Zigzag encoding is not undone here, so this reader does not
    // fit sint32 fields.
    list->out->push_back(kSigned ? static_cast<T>(static_cast<int64_t>(raw)) : static_cast<T>(raw));
  }
  return true;
}

bool ReadPoint(pb_istream_t* stream, const pb_field_t*, void** arg) {
  ListArg<IndoorTilePoint>* list = static_cast<ListArg<IndoorTilePoint>*>(*arg);
  if (!list->budget->Take()) return false;
  Indoor_Point point = Indoor_Point_init_zero;
  if (!pb_decode(stream, Indoor_Point_fields, &point)) return false;
  IndoorTilePoint kept;
  kept.x = point.x;
  kept.y = point.y;
  // An absent flag reads as false. The point is appended only after its message decoded
  // completely.
  kept.round = point.has_round && point.round;
  list->out->push_back(kept);
  return true;
}

void BindPoints(Indoor_Geometry* geometry, ListArg<IndoorTilePoint>* arg, Budget* budget,
                std::vector<IndoorTilePoint>* out) {
  arg->budget = budget;
  arg->out = out;
  geometry->points.funcs.decode = &ReadPoint;
  geometry->points.arg = arg;
}

template <typename T, bool (*Decode)(pb_istream_t*, Budget*, T*)>
bool ReadMessages(pb_istream_t* stream, const pb_field_t*, void** arg) {
  ListArg<T>* list = static_cast<ListArg<T>*>(*arg);
  if (!list->budget->Take()) return false;
  // The element is added first and filled in place. The reference from back() stays valid because
  // nested decoders append to the element's own lists, not to this one. After a failure a
  // half-filled element remains, which DecodeIndoorTile removes.
  list->out->emplace_back();
  return Decode(stream, list->budget, &list->out->back());
}

template <typename T, bool (*Decode)(pb_istream_t*, Budget*, T*)>
void BindMessages(pb_callback_t* field, ListArg<T>* arg, Budget* budget, std::vector<T>* out) {
  arg->budget = budget;
  arg->out = out;
  // The element decoder is a template argument, so each record type gets its own callback and the
  // argument struct needs no function pointer.
  field->funcs.decode = &ReadMessages<T, Decode>;
  field->arg = arg;
}

bool DecodePoi(pb_istream_t* stream, Budget* budget, IndoorTilePoi* out) {
  Indoor_Poi poi = Indoor_Poi_init_zero;
  TextArg name, second, cpid;
  BindText(&poi.name, &name, &out->name);
  BindText(&poi.second_name, &second, &out->second_name, &out->has_second_name);
  BindSkip(&poi.extra_text);
  BindText(&poi.cpid, &cpid, &out->cpid, &out->has_cpid);
  ListArg<IndoorTilePoint> points;
  BindPoints(&poi.position.geometry, &points, budget, &out->position);
  // The bound callbacks run inside this call and write texts and points straight into out, so all
  // bindings must come before it. On failure out may already be partly filled.
  if (!pb_decode(stream, Indoor_Poi_fields, &poi)) return false;
  out->poi_id = poi.poi_id;
  out->style_key = poi.style_key;
  out->min_zoom = poi.min_zoom;
  out->max_zoom = poi.max_zoom;
  out->weight = poi.weight;
  return true;
}

bool DecodeShop(pb_istream_t* stream, Budget* budget, IndoorTileShop* out) {
  Indoor_Shop shop = Indoor_Shop_init_zero;
  TextArg id, name;
  BindText(&shop.shop_id, &id, &out->shop_id);
  BindText(&shop.name, &name, &out->name);
  ListArg<IndoorTilePoint> points;
  BindPoints(&shop.position.geometry, &points, budget, &out->position);
  if (!pb_decode(stream, Indoor_Shop_fields, &shop)) return false;
  // Optional fields are handled in two ways: the id and the storeys carry their presence flag
  // along, while the others fall back to a fixed value. The zoom limits use -1, which keeps an
  // absent limit apart from a stored 0.
  out->has_poi_id = shop.has_poi_id;
  out->poi_id = shop.poi_id;
  out->weight = shop.has_weight ? shop.weight : 0.0f;
  out->has_storeys = shop.has_storeys;
  out->storeys = shop.storeys;
  out->label_style = shop.has_label_style ? shop.label_style : 0;
  out->area_style = shop.has_area_style ? shop.area_style : 0;
  out->outline = shop.outline;
  out->min_zoom = shop.has_min_zoom ? shop.min_zoom : -1;
  out->max_zoom = shop.has_max_zoom ? shop.max_zoom : -1;
  return true;
}

bool DecodeRoad(pb_istream_t* stream, Budget* budget, IndoorTileRoad* out) {
  Indoor_Road road = Indoor_Road_init_zero;
  BindSkip(&road.road_id);
  ListArg<IndoorTilePoint> points;
  BindPoints(&road.line.line.geometry, &points, budget, &out->line);
  if (!pb_decode(stream, Indoor_Road_fields, &road)) return false;
  out->has_style_key = road.has_style_key;
  out->style_key = road.style_key;
  // This is the number written in the tile, not the size of the decoded line.
  out->point_count = road.has_point_count ? road.point_count : 0;
  out->has_value_a = road.has_value_a;
  out->value_a = road.value_a;
  out->has_value_b = road.has_value_b;
  out->value_b = road.value_b;
  return true;
}

bool DecodeRefBuilding(pb_istream_t* stream, Budget* budget, IndoorTileRefBuilding* out) {
  Indoor_RefBuilding ref = Indoor_RefBuilding_init_zero;
  TextArg key;
  BindText(&ref.tile_key, &key, &out->tile_key);
  ListArg<uint64_t> ids;
  // Ids draw on the same budget as records: a reference with three ids costs four units, one for
  // itself and one for each id.
  ids.budget = budget;
  ids.out = &out->building_ids;
  ref.building_ids.funcs.decode = &ReadVarints<uint64_t, false>;
  ref.building_ids.arg = &ids;
  return pb_decode(stream, Indoor_RefBuilding_fields, &ref);
}

// Name pairs are checked (both texts are required) and dropped.
bool ReadNamePair(pb_istream_t* stream, const pb_field_t*, void** arg) {
  // Here the argument is the Budget itself rather than a ListArg, because nothing is stored.
  // DecodeBuilding binds it that way.
  if (!static_cast<Budget*>(*arg)->Take()) return false;
  Indoor_NamePair pair = Indoor_NamePair_init_zero;
  BindSkip(&pair.first);
  BindSkip(&pair.second);
  return pb_decode(stream, Indoor_NamePair_fields, &pair);
}

bool DecodeFloor(pb_istream_t* stream, Budget* budget, IndoorTileFloor* out) {
  Indoor_FloorInfo floor = Indoor_FloorInfo_init_zero;
  TextArg name, second;
  BindText(&floor.name, &name, &out->name);
  BindText(&floor.second_name, &second, &out->second_name, &out->has_second_name);
  BindSkip(&floor.extra_text);
  ListArg<int32_t> areas;
  areas.budget = budget;
  areas.out = &out->areas;
  floor.areas.funcs.decode = &ReadVarints<int32_t, true>;
  floor.areas.arg = &areas;
  // Each list needs its own argument struct, since one holds a single destination. Sharing one
  // among the three fields would send all their points of interest to the list bound last.
  ListArg<IndoorTilePoi> pois, more, last;
  BindMessages<IndoorTilePoi, DecodePoi>(&floor.pois, &pois, budget, &out->pois);
  BindMessages<IndoorTilePoi, DecodePoi>(&floor.more_pois, &more, budget, &out->more_pois);
  BindMessages<IndoorTilePoi, DecodePoi>(&floor.last_pois, &last, budget, &out->last_pois);
  ListArg<IndoorTileShop> shops;
  BindMessages<IndoorTileShop, DecodeShop>(&floor.shops, &shops, budget, &out->shops);
  ListArg<IndoorTileRoad> roads;
  BindMessages<IndoorTileRoad, DecodeRoad>(&floor.roads, &roads, budget, &out->roads);
  ListArg<IndoorTileRefBuilding> refs;
  BindMessages<IndoorTileRefBuilding, DecodeRefBuilding>(&floor.ref_buildings, &refs, budget, &out->ref_buildings);
  if (!pb_decode(stream, Indoor_FloorInfo_fields, &floor)) return false;
  out->number = floor.number;
  out->area_style = floor.area_style;
  out->has_side_style = floor.has_side_style;
  // Copied even when the side style is absent, so has_side_style has to be checked before this
  // value is used.
  out->side_style = floor.side_style.style_key;
  out->flagged = floor.has_flagged && floor.flagged;
  out->second_sub_key = floor.has_second_sub_key ? floor.second_sub_key : kIndoorDefaultSecondSubKey;
  return true;
}

bool DecodeShape(pb_istream_t* stream, Budget* budget, IndoorTileShape* out) {
  Indoor_Shape shape = Indoor_Shape_init_zero;
  ListArg<IndoorTilePoint> points;
  BindPoints(&shape.outline.line.geometry, &points, budget, &out->points);
  if (!pb_decode(stream, Indoor_Shape_fields, &shape)) return false;
  // An absent flag counts as true here, unlike the other optional flags in these decoders, which
  // default to false.
  out->flag = shape.has_flag ? shape.flag : true;
  return true;
}

struct CountArg {
  Budget* budget = nullptr;
  uint32_t* count = nullptr;
};

bool CountEntry(pb_istream_t* stream, const pb_field_t*, void** arg) {
  CountArg* counter = static_cast<CountArg*>(*arg);
  if (!counter->budget->Take()) return false;
  ++*counter->count;
  // The entry is counted without being parsed, so its content has no influence on whether the tile
  // decodes.
  return pb_read(stream, nullptr, stream->bytes_left);
}

bool DecodeBuilding(pb_istream_t* stream, Budget* budget, IndoorTileBuilding* out) {
  Indoor_IndoorData data = Indoor_IndoorData_init_zero;
  // A reference, not a copy: the callbacks bound through head must sit inside the message that
  // pb_decode fills.
  Indoor_Overview& head = data.head;
  head.names.funcs.decode = &ReadNamePair;
  head.names.arg = budget;
  ListArg<IndoorTileRefBuilding> refs;
  BindMessages<IndoorTileRefBuilding, DecodeRefBuilding>(&head.ref_buildings, &refs, budget, &out->head.ref_buildings);
  TextArg id;
  BindText(&head.building_id, &id, &out->head.building_id, &out->head.has_building_id);
  ListArg<IndoorTilePoi> main_pois;
  BindMessages<IndoorTilePoi, DecodePoi>(&head.main_pois, &main_pois, budget, &out->head.main_pois);
  CountArg corners;
  corners.budget = budget;
  corners.count = &out->corner_entries;
  data.corners.funcs.decode = &CountEntry;
  data.corners.arg = &corners;
  ListArg<IndoorTileFloor> floors;
  BindMessages<IndoorTileFloor, DecodeFloor>(&data.floors, &floors, budget, &out->floors);
  ListArg<IndoorTileShape> shapes;
  BindMessages<IndoorTileShape, DecodeShape>(&data.shapes, &shapes, budget, &out->shapes);
  if (!pb_decode(stream, Indoor_IndoorData_fields, &data)) return false;
  out->head.show_zoom = head.show_zoom;
  out->head.default_floor = head.default_floor;
  out->head.origin_x = head.origin_x;
  out->head.origin_y = head.origin_y;
  out->head.info_value = head.info_value;
  out->head.outline = head.outline;
  out->head.flag_a = head.has_flag_a && head.flag_a;
  out->head.flag_b = head.has_flag_b && head.flag_b;
  return true;
}

bool IsZlibHeader(const uint8_t* bytes, size_t length) {
  if (length < 2) return false;
  const uint32_t cmf = bytes[0];
  const uint32_t flg = bytes[1];
  // Checks for deflate, a window size code of at most 7 and a header that is a multiple of 31. For
  // the bytes 78 9C, the low four bits are 8, the high four are 7, and 0x789C is 30876, or 31 *
  // 996.
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

}  // namespace

bool DecodeIndoorTile(const uint8_t* bytes, size_t length, IndoorTile* tile) {
  if (tile == nullptr) return false;
  // Cleared before the input checks, so a refused call does not leave the buildings of an earlier
  // tile behind.
  tile->buildings.clear();
  if (bytes == nullptr && length > 0) return false;
  if (length > kIndoorTileMaxBytes) return false;
  // Created once per tile and shared by all nested decoders, so many small buildings cannot exceed
  // the limit together.
  Budget budget;
  Indoor_IndoorDataList list = Indoor_IndoorDataList_init_zero;
  ListArg<IndoorTileBuilding> buildings;
  BindMessages<IndoorTileBuilding, DecodeBuilding>(&list.buildings, &buildings, &budget, &tile->buildings);
  pb_istream_t stream = pb_istream_from_buffer(bytes, length);
  if (!pb_decode(&stream, Indoor_IndoorDataList_fields, &list)) {
    // Makes the result all or nothing, since the callbacks may have stored buildings before the
    // failure.
    tile->buildings.clear();
    return false;
  }
  return true;
}

bool PrepareIndoorTileBytes(const uint8_t* bytes, size_t length, int32_t data_type, std::vector<uint8_t>* inflated,
                            const uint8_t** data, size_t* size) {
  *data = bytes;
  *size = length;
  // Compression is looked for in these two data types alone; other types pass through unchanged
  // even if their first bytes look like a gzip header.
  const bool packed_type = data_type == kIndoorParkingDataType || data_type == kIndoorParkingPreloadType;
  if (!packed_type || bytes == nullptr) return true;
  // The length is capped before the cast because a plain cast would wrap: 2^32 + 1 would be passed
  // as 1.
  if (!vitrel::HasGzipMagic(bytes, static_cast<uint32_t>(length < UINT32_MAX ? length : UINT32_MAX)) &&
      !IsZlibHeader(bytes, length)) {
    return true;
  }
  // Holds the compressed input to the limit that DecodeIndoorTile applies to its own input. On
  // this and the next failure the outputs still point to the original bytes, so callers have to
  // check the result.
  if (length > kIndoorTileMaxBytes) return false;
  uint8_t* out = nullptr;
  uint32_t out_length = 0;
  if (vitrel::Orvobase_Gzdecompress(bytes, static_cast<uint32_t>(length), &out, &out_length, kIndoorTileMaxBytes) !=
      0) {
    return false;
  }
  // The inflated bytes are copied into the caller's vector and the C buffer is released right
  // after. The outputs then point into that vector, so it must stay alive and unchanged as long as
  // they are used.
  inflated->assign(out, out + out_length);
  free(out);
  *data = inflated->data();
  *size = inflated->size();
  return true;
}

}  // namespace maco
