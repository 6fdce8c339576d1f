// The object readers of the scene record walk: Lottie, particle, skeleton
// and video objects, lights, 3D models, features and weather effects. Each
// item's settings are written as a JSON configuration text in the order
// the components read them.
#include <stddef.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "qtk/dyobj.h"
#include "smartmap/kml_parser.h"
#include "smartmap/smart_log.h"

namespace smartmap {

namespace {

using qtk::dyobj::Dyobj;

// Defaults of object settings that their records leave out.
constexpr int32_t kLottieEndFrameNone = -3;
// Written as the light's "rank" when the record has none, so the member is present either way.
constexpr double kLightRankNone = 999999.0;
// Stands in for an absent user value of a feature. An absent model rank gives 0 instead, in
// ParserOneModel.
constexpr uint64_t kFeatureUserValueNone = 999999;
// The y of a particle camera's target and up vectors that leave it out.
constexpr double kCameraTargetY = 10.0;
constexpr double kCameraUpY = 1.0;

Dyobj NewNode(qtk::dyobj::details::DyobjAllocator* allocator, int32_t kind) {
  Dyobj node(allocator);
  node.SetKind(kind);
  return node;
}

Dyobj NewObject() { return NewNode(qtk::dyobj::details::SimpleAllocator::Instance(), qtk::dyobj::kDyobjObject); }

std::string ToText(const Dyobj& object) {
  std::string text;
  object.ToJson(text, false);
  return text;
}

// The first coordinate of a point record: 1e-6 degree in single precision,
// the altitude unchanged.
bool FirstPosition(const smartmap_rec_smartmap_proto_kml_geometry_Point& point, veld::MapDataPoint& out) {
  // Leaves `out` untouched when there is no coordinate. Callers that ignore the result, such as
  // the light and model readers, then keep the item's initial position.
  RecordList<smartmap_rec_Coordinate> coordinates(point.the_coordinates.coordinates);
  if (coordinates.empty()) return false;
  // The cast to float precedes the scaling and costs low digits: near 40 million, floats lie 4
  // apart, so 39907501 becomes 39907500. ParserVideoObject scales in double and keeps them.
  out.x = static_cast<float>(coordinates[0].longitude) * kCoordinateScale;
  out.y = static_cast<float>(coordinates[0].latitude) * kCoordinateScale;
  out.z = coordinates[0].altitude;
  return true;
}

// The first coordinate of the first point of a point list.
bool FirstListPosition(const smartmap_pb_slot& list, veld::MapDataPoint& out) {
  RecordList<smartmap_rec_smartmap_proto_kml_geometry_Point> points(list);
  // The emptiness test has to come first, since points[0] needs an element.
  return !points.empty() && FirstPosition(points[0], out);
}

// The position line of an object reader's log (`function` and `line` name
// the reader's place).
void LogPosition(const void* parser, const char* function, int line, const veld::MapDataPoint& position) {
  // The caller passes its own function and line, because the macros expanded in here would name
  // this helper.
  SmartLog(vitrel::kLogLevelInfo, kSmartLogTag, function, line, "[this=%p]position [%f][%f][%f] \n", parser, position.x,
           position.y, position.z);
}

// The fields Lottie, particle, skeleton and video objects copy.
void CopyObjectFields(veld::ObjectData* item, const CZvSmartMapData* record, const std::string& name) {
  // Zoom range, rank, position and configuration are left out on purpose of the readers, which
  // take them from different places and set them after this copy.
  item->setName(name);
  item->placemarkId = record->m_strPlacemarkId;
  item->featureCode = record->m_strFeatureCode;
  item->extInfo = record->m_strExtInfo;
  item->priority = static_cast<int32_t>(RecordOrder(record));
  item->userValue = record->m_display.m_nUserValue;
  item->displayFlag = record->m_nDisplayFlag;
  item->tracked = record->m_display.m_bTracked != 0;
  item->clickable = record->m_bClickable;
}

// An object of the named members, each set as a `T`.
template <typename T>
Dyobj MembersOf(std::initializer_list<std::pair<const char*, double>> members) {
  // T decides the number type stored in the object: float for the projection parameters, double
  // for vectors. The detour through double loses nothing, as it represents each float exactly.
  Dyobj object = NewObject();
  for (const auto& member : members) object.SetMember(member.first, static_cast<T>(member.second));
  return object;
}

Dyobj Vector3(double x, double y, double z) { return MembersOf<double>({{"x", x}, {"y", y}, {"z", z}}); }

// A camera vector whose x and z the record may leave out (0) and whose y
// falls back to `y`.
Dyobj CameraVector(const smartmap_rec_CameraVector& v, double y, const void* parser, const char* logName) {
  // For a camera target that gives just x = 2 the result is (2, 10, 0); for an up vector it is (2,
  // 1, 0).
  const double x = v.has_x ? v.x : 0.0;
  const double z = v.has_z ? v.z : 0.0;
  if (v.has_y) y = v.y;
  SMART_LOGI("[this=%p]%s [%f][%f][%f] \n", parser, logName, x, y, z);
  return Vector3(x, y, z);
}

// `item` with its configuration text written from `config`.
template <typename Item>
const Item& WithConfiguration(const Item& item, const Dyobj& config) {
  // The text is a snapshot, so call this after the last member is set. The smart pointer comes
  // back by reference, which lets the call sit inside AddItem.
  item->configuration = ToText(config);
  return item;
}

// Whether an object is placed on the screen: only a record that says it is
// not anchored to the world.
template <typename Object>
bool ScreenPos(const Object& object) {
  // An absent flag and a true one both give false; a flag that is present and false gives true.
  return object.has_world_anchored_flag && !object.world_anchored_flag;
}

// --- configuration members ---------------------------------------------------

// Named apart: the short names below would meet those of other readers.
namespace config_members {

// The settings that a configuration text takes from one record field.
enum ConfigValue : uint8_t {
  // The kinds without a fallback ignore presence, so an absent field is written with whatever
  // value the record holds for it.
  kInt,        // int32_t as it is
  kIntOr,      // int32_t when present, else the fallback
  kReal,       // double as it is
  kRealOr,     // double when present, else the fallback
  kFloat,      // float as it is
  kFloatOr,    // float widened to double when present, else the fallback
  kFlagOn,     // bool, true when absent
  kFlagOff,    // bool, false when absent
  kNonZeroOn,  // int32_t != 0, true when absent
};

// The records whose fields are copied into configuration texts.
enum ConfigRecord : uint8_t {
  // Tags the table rows, so that one table can serve eight record types.
  kRipples,
  kRaindrop,
  kVideo,
  kParticle,
  kLottie,
  kSkeleton,
  kLight,
  kModel,
};

using Ripples = smartmap_rec_RipplesEffect;
using Raindrop = smartmap_rec_RaindropEffect;
using Video = smartmap_rec_VideoDisplay;
using Particle = smartmap_rec_smartmap_proto_particle_ParticleObject;
using LottieOpt = smartmap_rec_LottieDisplayOptions;
using SkelOpt = smartmap_rec_SkeletonDisplayOptions;
using Light = smartmap_rec_smartmap_proto_kml_lightsource_Lightsource;
using Model = smartmap_rec_smartmap_proto_kml_model3d_Model3D;

// Overloads that turn a record's static type into its tag; the pointer is not read. A new record
// type needs a tag, an overload and table rows. Without the overload SetMembers does not compile,
// but without rows it silently writes nothing.
constexpr ConfigRecord ConfigRecordOf(const Ripples*) { return kRipples; }
constexpr ConfigRecord ConfigRecordOf(const Raindrop*) { return kRaindrop; }
constexpr ConfigRecord ConfigRecordOf(const Video*) { return kVideo; }
constexpr ConfigRecord ConfigRecordOf(const Particle*) { return kParticle; }
constexpr ConfigRecord ConfigRecordOf(const LottieOpt*) { return kLottie; }
constexpr ConfigRecord ConfigRecordOf(const SkelOpt*) { return kSkeleton; }
constexpr ConfigRecord ConfigRecordOf(const Light*) { return kLight; }
constexpr ConfigRecord ConfigRecordOf(const Model*) { return kModel; }

// One member of a configuration text: its name, the field's offset in its
// record, how it is read, the offset of its presence flag and its fallback.
struct ConfigMember {
  // Rows of one record are written in table order, so moving a row changes the order in which its
  // member is set.
  ConfigRecord record;
  const char* name;
  // Counted in bytes from the start of the record type named by the tag; an offset taken from
  // another type would read unrelated bytes.
  size_t offset;
  // Must agree with the field's C++ type. The bytes are copied raw, so the compiler cannot notice
  // a double read as an int32_t.
  ConfigValue value;
  // Has to be given for the kinds that test presence (kIntOr, kRealOr, kFloatOr, kFlagOn,
  // kFlagOff, kNonZeroOn). Left at 0, the first byte of the record would be read as the flag.
  size_t has = 0;
  // Used by the three "Or" kinds alone; the flag kinds have their default built in.
  double fallback = 0;
};

// A record's members, in the order of its text.
constexpr ConfigMember kConfigMembers[] = {
    {kRipples, "intensity", offsetof(Ripples, intensity), kReal},
    {kRipples, "ratio", offsetof(Ripples, ratio), kReal},
    {kRipples, "frameRate", offsetof(Ripples, frame_rate), kInt},
    {kRipples, "minPitchAngle", offsetof(Ripples, min_pitch_angle), kInt},
    {kRipples, "maxPitchAngle", offsetof(Ripples, max_pitch_angle), kInt},
    {kRipples, "uvRatio", offsetof(Ripples, uv_ratio), kReal},
    {kRipples, "normalStrength", offsetof(Ripples, normal_strength), kReal},
    {kRaindrop, "dropAmount", offsetof(Raindrop, drop_amount), kReal},
    {kRaindrop, "dropSize", offsetof(Raindrop, drop_size), kReal},
    {kRaindrop, "foggy", offsetof(Raindrop, foggy), kReal},
    {kRaindrop, "offset", offsetof(Raindrop, offset), kReal},
    {kRaindrop, "gray", offsetof(Raindrop, gray), kReal},
    {kRaindrop, "speed", offsetof(Raindrop, speed), kReal},
    {kRaindrop, "frameRate", offsetof(Raindrop, frame_rate), kInt},
    {kRaindrop, "minPitchAngle", offsetof(Raindrop, min_pitch_angle), kInt},
    {kRaindrop, "maxPitchAngle", offsetof(Raindrop, max_pitch_angle), kInt},
    {kVideo, "width", offsetof(Video, width), kInt},
    {kVideo, "height", offsetof(Video, height), kInt},
    {kVideo, "offsetX", offsetof(Video, offset_x), kInt},
    {kVideo, "offsetY", offsetof(Video, offset_y), kInt},
    {kVideo, "offsetZ", offsetof(Video, offset_z), kInt},
    {kVideo, "videoMode", offsetof(Video, video_mode), kInt},
    {kVideo, "loopCount", offsetof(Video, loop_count), kInt},
    {kVideo, "openVolume", offsetof(Video, open_volume), kFlagOff, offsetof(Video, has_open_volume)},
    {kParticle, "frameRate", offsetof(Particle, frame_rate), kInt},
    {kParticle, "particleType", offsetof(Particle, particle_type), kInt},
    {kParticle, "minPitchAngle", offsetof(Particle, min_pitch_angle), kInt},
    {kParticle, "maxPitchAngle", offsetof(Particle, max_pitch_angle), kInt},
    {kLottie, "scaleWithMap", offsetof(LottieOpt, scale_with_map), kFlagOn, offsetof(LottieOpt, has_scale_with_map)},
    {kLottie, "rotateWithMap", offsetof(LottieOpt, rotate_with_map), kFlagOn, offsetof(LottieOpt, has_rotate_with_map)},
    {kLottie, "pitchWithMap", offsetof(LottieOpt, pitch_with_map), kFlagOn, offsetof(LottieOpt, has_pitch_with_map)},
    {kLottie, "endFrame", offsetof(LottieOpt, end_frame), kIntOr, offsetof(LottieOpt, has_end_frame),
     kLottieEndFrameNone},
    {kLottie, "overlap", offsetof(LottieOpt, overlap), kFlagOn, offsetof(LottieOpt, has_overlap)},
    {kLottie, "mapOverlap", offsetof(LottieOpt, map_overlap), kFlagOff, offsetof(LottieOpt, has_map_overlap)},
    {kSkeleton, "scaleWithMap", offsetof(SkelOpt, scale_with_map), kFlagOff, offsetof(SkelOpt, has_scale_with_map)},
    {kSkeleton, "rotateWithMap", offsetof(SkelOpt, rotate_with_map), kFlagOff, offsetof(SkelOpt, has_rotate_with_map)},
    {kSkeleton, "pitchWithMap", offsetof(SkelOpt, pitch_with_map), kFlagOff, offsetof(SkelOpt, has_pitch_with_map)},
    {kSkeleton, "endFrame", offsetof(SkelOpt, end_frame), kNonZeroOn, offsetof(SkelOpt, has_end_frame)},
    {kSkeleton, "overlap", offsetof(SkelOpt, overlap), kFlagOn, offsetof(SkelOpt, has_overlap)},
    {kSkeleton, "mapOverlap", offsetof(SkelOpt, map_overlap), kFlagOn, offsetof(SkelOpt, has_map_overlap)},
    {kSkeleton, "rotate", offsetof(SkelOpt, rotate), kRealOr, offsetof(SkelOpt, has_rotate), 0.0},
    {kLight, "lightid", offsetof(Light, lightid), kInt},
    {kLight, "height", offsetof(Light, height), kFloat},
    {kLight, "rank", offsetof(Light, rank), kFloatOr, offsetof(Light, has_rank), kLightRankNone},
    {kLight, "visibleIn3DModel", offsetof(Light, visible_in3_dmodel), kFlagOn, offsetof(Light, has_visible_in3_dmodel)},
    {kLight, "visibleIn2DModel", offsetof(Light, visible_in2_dmodel), kFlagOn, offsetof(Light, has_visible_in2_dmodel)},
    {kLight, "forceVisible", offsetof(Light, force_visible), kFlagOff, offsetof(Light, has_force_visible), 0},
    {kModel, "headingAngle", offsetof(Model, heading_angle), kFloat},
    {kModel, "scale", offsetof(Model, scale), kFloat},
    {kModel, "rank", offsetof(Model, rank), kFloat},
    {kModel, "overlap", offsetof(Model, overlap), kFlagOn, offsetof(Model, has_overlap)},
    {kModel, "mapOverlap", offsetof(Model, map_overlap), kFlagOn, offsetof(Model, has_map_overlap)},
};

// T must be trivially copyable and of the field's exact type. Copying the bytes avoids alignment
// and aliasing trouble that a cast pointer could bring.
template <typename T>
T FieldAt(const void* record, size_t offset) {
  T value;
  memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
  return value;
}

// Reads one field as its row describes and sets it in the configuration. `record` must point to
// the type of the row's tag, which SetMembers ensures by comparing tags before calling.
void SetMember(Dyobj& config, const ConfigMember& member, const void* record) {
  // The presence flag is read only by the kinds that have one.
  const auto present = [&member, record] { return FieldAt<bool>(record, member.has); };
  switch (member.value) {
    case kInt:
      config.SetMember(member.name, FieldAt<int32_t>(record, member.offset));
      return;
    case kIntOr:
      // The fallback is kept as a double in the table and cast back, so the member is an integer
      // in both cases: a Lottie "endFrame" without a value is written as -3.
      config.SetMember(member.name,
                       present() ? FieldAt<int32_t>(record, member.offset) : static_cast<int32_t>(member.fallback));
      return;
    case kReal:
      config.SetMember(member.name, FieldAt<double>(record, member.offset));
      return;
    case kRealOr:
      config.SetMember(member.name, present() ? FieldAt<double>(record, member.offset) : member.fallback);
      return;
    case kFloat:
      config.SetMember(member.name, FieldAt<float>(record, member.offset));
      return;
    case kFloatOr:
      // The float is widened so that both branches have the fallback's type: a light rank of 2.5
      // stays 2.5, an absent one becomes 999999.
      config.SetMember(member.name,
                       present() ? static_cast<double>(FieldAt<float>(record, member.offset)) : member.fallback);
      return;
    case kFlagOn:
      // Absent gives true, present gives the stored flag, so only an explicit false turns the
      // member off.
      config.SetMember(member.name, !present() || FieldAt<bool>(record, member.offset));
      return;
    case kFlagOff:
      // The mirror case: only an explicit true turns the member on.
      config.SetMember(member.name, present() && FieldAt<bool>(record, member.offset));
      return;
    case kNonZeroOn:
      // Writes a flag although the field is a number: a skeleton "endFrame" of 0 gives false, 12
      // or -3 gives true, and an absent one gives true.
      config.SetMember(member.name, !present() || FieldAt<int32_t>(record, member.offset) != 0);
      return;
  }
}

// Sets the members of `record`'s type from its fields, in the table's order.
template <typename Record>
void SetMembers(Dyobj& config, const Record& record) {
  // The tag comes from the argument's static type, so the record handed to SetMember matches the
  // offsets of the rows chosen below.
  const ConfigRecord kind = ConfigRecordOf(&record);
  for (const ConfigMember& member : kConfigMembers) {
    if (member.record == kind) SetMember(config, member, &record);
  }
}

}  // namespace config_members

using config_members::SetMembers;

// Calls `read` for every record of a list; true when the list has one.
template <typename Record, typename List, typename Read>
bool ForEachRecord(const List& list, Read read) {
  // The result tells whether the list had records, not whether `read` produced an item for them.
  RecordList<Record> records(list);
  for (const Record& record : records) read(record);
  return !records.empty();
}

// The item of a Lottie, particle, skeleton or video object: the record's
// fields and the object's resource.
// None without a record or a cache to add it to; `kind` names the object in
// the log line of the resource (none when null).
template <typename Data, typename Object>
vitrel::SmartPtr<Data> NewObjectItem(const CZvSmartMapData* record, const std::string& name, const Object& object,
                                     const CZvSmartMapDataCache* cache, const void* parser = nullptr,
                                     const char* kind = nullptr) {
  // Callers must test the returned pointer before use. The check stands ahead of CopyObjectFields,
  // which reads the record without testing it.
  if (record == nullptr || cache == nullptr) return vitrel::SmartPtr<Data>();
  auto item = vitrel::MakeSmart<Data>();
  CopyObjectFields(item.Get(), record, name);
  item->m_resourceUrl = RecordString(object.resource_url);
  // `parser` serves this log line alone, so a caller that passes no kind can leave it out too.
  if (kind != nullptr) SMART_LOGI("[this=%p]use %sData->m_resourceUrl:%s", parser, kind, item->m_resourceUrl.c_str());
  return item;
}

// The item of a weather effect: the effect's id, drawn in the effects' order.
template <typename Data, typename Effect>
vitrel::SmartPtr<Data> NewEffectItem(const Effect& effect) {
  // Sets neither zooms nor configuration; NewWeatherItem adds those for the effects that have
  // them.
  auto item = vitrel::MakeSmart<Data>();
  item->placemarkId = RecordString(effect.effect_id);
  item->priority = static_cast<int32_t>(kEffectOrder);
  return item;
}

// The item of a weather effect with zooms and settings of its own.
template <typename Data, typename Effect>
vitrel::SmartPtr<Data> NewWeatherItem(const Effect& effect) {
  // The effect type needs a ConfigRecordOf overload, which the lightning effect lacks; that one
  // goes through NewEffectItem directly.
  auto item = NewEffectItem<Data>(effect);
  item->setZoomRange(effect.minimum_zoom, effect.maximum_zoom);
  Dyobj config = NewObject();
  SetMembers(config, effect);
  item->configuration = ToText(config);
  return item;
}

}  // namespace

// Builds the item from two sources: identity, order, zooms and rank come from the record, which
// the caller must have filled, while resource, position and display options come from the object.
// Members are set in the order configStr, screenPos, display options, extInfo.
void KmlParser::ParserLottieObject(CZvSmartMapData* record, const std::string& name,
                                   const smartmap_rec_smartmap_proto_lottie_LottieObject& object,
                                   CZvSmartMapDataCache* cache) {
  auto item = NewObjectItem<veld::LottieData>(record, name, object, cache, this, "lottie");
  if (item.Get() == nullptr) return;
  item->setZoomRange(record->m_display.m_nDisplayMinZoom, record->m_display.m_nDisplayMaxZoom);
  item->rank = record->m_display.m_fRank;
  // The position is optional; an object without one is still added, with the item's initial
  // position.
  if (object.has_position && FirstPosition(object.position, item->position)) {
    LogPosition(this, __PRETTY_FUNCTION__, __LINE__, item->position);
  }
  Dyobj config = NewObject();
  // Kept as a string member even if the text is JSON itself, unlike extInfo below, which is parsed
  // and nested as a value.
  if (RecordHas(object.config_str)) config.SetMember("configStr", RecordString(object.config_str));
  config.SetMember("screenPos", ScreenPos(object));
  // Without display options none of their members is written. Options that are present but empty
  // do write the defaults: the three "WithMap" flags and overlap true, endFrame -3, mapOverlap
  // false.
  if (object.has_display_options) SetMembers(config, object.display_options);
  if (!record->m_strExtInfo.empty()) {
    Dyobj ext(qtk::dyobj::details::SimpleAllocator::Instance());
    // Text that does not parse is left out of the configuration; the item still carries it
    // unparsed in extInfo, copied from the record.
    if (ext.ParseJson(record->m_strExtInfo.c_str())) {
      config.SetMember("extInfo", ext);
      SMART_LOGI("[this=%p]lottie extInfo:%s\n", static_cast<void*>(this), record->m_strExtInfo.c_str());
    }
  }
  // Has to precede the log call, which prints the finished text.
  item->configuration = ToText(config);
  SMART_LOGI(
      "[this=%p]name %s resourceurl = %s id = %s featureCode = %s minZoom = %d maxZoom = %d priority = %d "
      "clickable = %d config:%s\n",
      static_cast<void*>(this), name.c_str(), item->m_resourceUrl.c_str(), item->placemarkId.c_str(),
      item->featureCode.c_str(), item->getMinZoom(), item->getMaxZoom(), item->priority, item->clickable,
      item->configuration.c_str());
  AddItem(item, cache);
}

// Unlike the Lottie and skeleton readers, takes the zoom range from the object and not from the
// record, so a record with no zooms set will do here.
void KmlParser::ParserParticleObject(CZvSmartMapData* record, const std::string& name,
                                     const smartmap_rec_smartmap_proto_particle_ParticleObject& object,
                                     CZvSmartMapDataCache* cache) {
  auto item = NewObjectItem<veld::ParticleData>(record, name, object, cache, this, "particle");
  if (item.Get() == nullptr) return;
  item->setZoomRange(object.minimum_zoom, object.maximum_zoom);
  // True for the children of a feature, whose cache ParserOneFeature marks before it calls this
  // reader.
  item->inGroup = cache->m_bFeatureCache;
  Dyobj config = NewObject();
  // Puts the table's members ahead of those set by hand below.
  SetMembers(config, object);
  const bool screenPos = ScreenPos(object);
  config.SetMember("geoLocation", screenPos);
  config.SetMember("maxParticleCount", object.max_particle_count);
  SMART_LOGI("[this=%p]name %s resourceurl = %s bScreenPos = %d frameRate = %d\n", static_cast<void*>(this),
             name.c_str(), item->m_resourceUrl.c_str(), screenPos, object.frame_rate);
  if (object.has_scale) {
    config.SetMember("scale", Vector3(object.scale.x, object.scale.y, object.scale.z));
    SMART_LOGI("[this=%p]particle scale [%f][%f][%f] \n", static_cast<void*>(this), object.scale.x, object.scale.y,
               object.scale.z);
  }
  if (object.has_camera) {
    const smartmap_rec_ParticleCamera& camera = object.camera;
    // False only when the projection is present and 0; a camera that leaves it out counts as
    // perspective.
    config.SetMember("isPerspective", !(camera.has_projection && camera.projection == 0));
    // The two parameter sets are independent of each other and of isPerspective: a camera that has
    // both gets both members.
    if (camera.has_perspective_param) {
      const smartmap_rec_PerspectiveParam& p = camera.perspective_param;
      config.SetMember("perspectiveParam", MembersOf<float>({{"fov", p.fov}, {"zn", p.zn}, {"zf", p.zf}}));
      SMART_LOGI("[this=%p]perspectiveParam [%f][%f][%f] \n", static_cast<void*>(this), p.fov,
                 static_cast<double>(p.zn), p.zf);
    }
    if (camera.has_ortho_param) {
      const smartmap_rec_OrthoParam& o = camera.ortho_param;
      config.SetMember("orthoParam", MembersOf<float>({{"bottom", o.bottom},
                                                       {"left", o.left},
                                                       {"right", o.right},
                                                       {"top", o.top},
                                                       {"zn", o.zn},
                                                       {"zf", o.zf}}));
      SMART_LOGI("[this=%p]orthoParam [%f][%f][%f][%f][%f][%f] \n", static_cast<void*>(this),
                 static_cast<double>(o.left), static_cast<double>(o.right), static_cast<double>(o.bottom),
                 static_cast<double>(o.top), static_cast<double>(o.zn), static_cast<double>(o.zf));
    }
    if (camera.has_camera_position) {
      // All three components are taken as they stand, with no fallback, in contrast to the target
      // and up vectors below.
      const smartmap_rec_CameraPosition& c = camera.camera_position;
      config.SetMember("cameraPosition", Vector3(c.x, c.y, c.z));
      SMART_LOGI("[this=%p]cameraPosition [%f][%f][%f] \n", static_cast<void*>(this), c.x, c.y, c.z);
    }
    if (camera.has_camera_target) {
      // A target without y gets 10, an up vector without y gets 1; missing x and z become 0 in
      // both.
      config.SetMember("cameraTarget", CameraVector(camera.camera_target, kCameraTargetY, this, "cameraTarget"));
    }
    if (camera.has_camera_up) {
      config.SetMember("cameraUp", CameraVector(camera.camera_up, kCameraUpY, this, "m_cameraUp"));
    }
    if (camera.has_layout_mode) {
      config.SetMember("layoutMode", camera.layout_mode);
      SMART_LOGI("[this=%p]layoutMode [%i] \n", static_cast<void*>(this), camera.layout_mode);
    }
  }
  // Here the position is a list of points, of which the first coordinate of the first point is
  // used. With none, the item is added all the same.
  if (FirstListPosition(object.positions, item->position)) {
    LogPosition(this, __PRETTY_FUNCTION__, __LINE__, item->position);
  }
  AddItem(WithConfiguration(item, config), cache);
}

// Adds to the parser's own m_cache, since there is no cache parameter as in the sibling readers; a
// null m_cache makes NewObjectItem return nothing. No kind is passed, so the resource is logged
// here instead.
void KmlParser::ParserSkeletonObject(CZvSmartMapData* record, const std::string& name,
                                     const smartmap_rec_smartmap_proto_skeleton_SkeletonObject& object) {
  auto item = NewObjectItem<veld::SkeletonData>(record, name, object, m_cache);
  if (item.Get() == nullptr) return;
  SMART_LOGI("[this=%p]name %s resourceurl = %s\n", static_cast<void*>(this), name.c_str(),
             item->m_resourceUrl.c_str());
  item->setZoomRange(record->m_display.m_nDisplayMinZoom, record->m_display.m_nDisplayMaxZoom);
  item->rank = record->m_display.m_fRank;
  Dyobj config = NewObject();
  if (RecordHas(object.configuration_json_text)) {
    Dyobj parsed(qtk::dyobj::details::SimpleAllocator::Instance());
    // Valid JSON is not enough: a text such as [1, 2] parses but is not an object and cannot take
    // named members, so the empty object stays in use.
    if (parsed.ParseJson(RecordString(object.configuration_json_text).c_str()) &&
        parsed.Kind() == qtk::dyobj::kDyobjObject) {
      config = parsed;
    }
  }
  // Must follow the parsing, because the assignment above replaces the whole configuration and
  // would drop members set earlier.
  if (object.has_display_options) SetMembers(config, object.display_options);
  if (FirstListPosition(object.positions, item->position)) {
    LogPosition(this, __PRETTY_FUNCTION__, __LINE__, item->position);
  }
  AddItem(WithConfiguration(item, config), m_cache);
}

// Reads a video with the record as fallback: the object's own id and zooms take precedence over
// what the record supplies.
void KmlParser::ParserVideoObject(CZvSmartMapData* record, const std::string& name,
                                  const smartmap_rec_smartmap_proto_video_VideoObject& object,
                                  CZvSmartMapDataCache* cache) {
  auto item = NewObjectItem<veld::VideoData>(record, name, object, cache, this, "video");
  if (item.Get() == nullptr) return;
  // Replaces the id that NewObjectItem copied from the record, so it has to come after that call,
  // and does so even when the video id is empty.
  item->placemarkId = RecordString(object.video_id);
  // The bounds fall back separately: in a feature shown from 5 to 18, a video with just a minimum
  // of 8 gets 8 to 18.
  item->setZoomRange(object.has_minimum_zoom ? object.minimum_zoom : record->m_display.m_nDisplayMinZoom,
                     object.has_maximum_zoom ? object.maximum_zoom : record->m_display.m_nDisplayMaxZoom);
  Dyobj config = NewObject();
  config.SetMember("screenPos", ScreenPos(object));
  if (object.has_display) SetMembers(config, object.display);
  item->configuration = ToText(config);
  SMART_LOGI("[this=%p]name:%s id:%s resourceurl:%s minZoom:%d maxZoom:%d videoConfig:%s\n", static_cast<void*>(this),
             name.c_str(), item->placemarkId.c_str(), item->m_resourceUrl.c_str(), item->getMinZoom(),
             item->getMaxZoom(), item->configuration.c_str());
  if (object.has_position) {
    RecordList<smartmap_rec_Coordinate> coordinates(object.position.the_coordinates.coordinates);
    if (!coordinates.empty()) {
      // Scaled in double precision, without the cast to float that FirstPosition makes, so
      // 39907501 gives 39.907501.
      item->position = {coordinates[0].longitude * 1e-6, coordinates[0].latitude * 1e-6, coordinates[0].altitude};
      LogPosition(this, __PRETTY_FUNCTION__, __LINE__, item->position);
    }
  }
  AddItem(item, cache);
}

// The record may be null, as it is for document and feature lights: the id is then empty and the
// light clickable. Feature code, zooms and style come from the light itself in either case.
void KmlParser::ParserOneLight(const smartmap_rec_smartmap_proto_kml_lightsource_Lightsource& light,
                               CZvSmartMapDataCache* cache, CZvSmartMapData* record) {
  if (cache == nullptr) return;
  auto item = vitrel::MakeSmart<veld::LightData>();
  item->placemarkId = record != nullptr ? record->m_strPlacemarkId : std::string();
  item->featureCode = RecordString(light.feature_code);
  item->priority = static_cast<int32_t>(kLightOrder);
  item->setZoomRange(light.minimum_zoom, light.maximum_zoom);
  item->clickable = record != nullptr ? record->m_bClickable : true;
  // An absent style key or state becomes 0; a state that is present goes through MapStyleState
  // first.
  item->styleKey = light.has_style_key ? light.style_key : 0;
  item->styleState = light.has_style_state ? MapStyleState(light.style_state) : 0;
  item->contextRef = m_contextRef;
  Dyobj config = NewObject();
  SetMembers(config, light);
  // The result is ignored: a light without a coordinate keeps the item's initial position and is
  // still added.
  FirstPosition(light.position, item->position);
  SmartLog(vitrel::kLogLevelInfo, "light", __PRETTY_FUNCTION__, __LINE__,
           "[this=%p]ParserOneLight light.styleKey\xEF\xBC\x9A%ld, minZoom:%i, maxZoom:%i,position(%f,%f,%f)",
           static_cast<void*>(this), static_cast<long>(item->styleKey), item->getMinZoom(), item->getMaxZoom(),
           item->position.x, item->position.y, item->position.z);
  AddItem(WithConfiguration(item, config), cache);
}

void KmlParser::ParserLight(const smartmap_proto_kml_Document& document) {
  RecordList<smartmap_rec_smartmap_proto_kml_lightsource_Lightsource> lights(document.lights);
  SMART_LOGI("[this=%p]nLightCount %i \n", static_cast<void*>(this), static_cast<int>(lights.size()));
  // The null record makes these lights clickable and leaves their ids empty.
  for (const auto& light : lights) ParserOneLight(light, m_cache, nullptr);
}

// Takes id, tracking, clickability and extra text from the record, and the rest from the model.
// Document models come without a record, so a temporary one supplies the initial values.
void KmlParser::ParserOneModel(const smartmap_rec_smartmap_proto_kml_model3d_Model3D& model, CZvSmartMapData* record,
                               CZvSmartMapDataCache* cache) {
  if (cache == nullptr) return;
  // Declared outside the branch because it owns the temporary record: `record` is a plain pointer
  // into it and is used until the end of the method.
  vitrel::SmartPtr<CZvSmartMapData> fresh;
  if (record == nullptr) {
    fresh = vitrel::MakeSmart<CZvSmartMapData>(kSmartKindModel);
    record = fresh.Get();
  }
  // Writes the order into the record, the caller's one included, and must run before RecordOrder
  // takes the item's priority from that record below.
  PriorityOrder(model.priority, record->m_display.m_fOrder, record->m_display.m_fSubOrder);
  auto item = vitrel::MakeSmart<veld::ModelData>();
  item->placemarkId = record->m_strPlacemarkId;
  item->featureCode = RecordString(model.feature_code);
  item->priority = static_cast<int32_t>(RecordOrder(record));
  // An absent rank gives 0. The rank is also written to the configuration by the table, there as
  // the unconverted float.
  item->userValue = model.has_rank ? ClampedCast<uint64_t>(model.rank) : 0;
  item->setZoomRange(model.minimum_zoom, model.maximum_zoom);
  item->tracked = record->m_display.m_bTracked != 0;
  item->clickable = record->m_bClickable;
  item->m_resourceUrl = RecordString(model.resource_url);
  item->extInfo = record->m_strExtInfo;
  Dyobj config = NewObject();
  SetMembers(config, model);
  FirstPosition(model.position, item->position);
  SMART_LOGI(
      "[this=%p]ParserOneModel resourceUrl:%s, minZoom:%i, maxZoom:%i ,position(%f,%f,%f) data->m_headingAngle:%f "
      "data->m_scale:%f data->m_overlap:%i, data->m_mapOverlap:%i",
      static_cast<void*>(this), item->m_resourceUrl.c_str(), item->getMinZoom(), item->getMaxZoom(), item->position.x,
      item->position.y, item->position.z, model.heading_angle, model.scale, !model.has_overlap || model.overlap,
      !model.has_map_overlap || model.map_overlap);
  AddItem(WithConfiguration(item, config), cache);
}

void KmlParser::ParserModel(const smartmap_proto_kml_Document& document) {
  RecordList<smartmap_rec_smartmap_proto_kml_model3d_Model3D> models(document.models);
  SMART_LOGI("[this=%p]nModelCount %i \n", static_cast<void*>(this), static_cast<int>(models.size()));
  // The null record makes ParserOneModel create a fresh one per model, so nothing carries over
  // from one model to the next.
  for (const auto& model : models) ParserOneModel(model, nullptr, m_cache);
}

void KmlParser::ParserLightning(const smartmap_rec_LightningEffect& effect, CZvSmartMapDataCache* cache) {
  // The effect's zoom range and configuration stay as the new item has them; just id and priority
  // are set.
  auto item = NewEffectItem<veld::LightningData>(effect);
  AddItem(item, cache);
}

void KmlParser::ParserRipples(const smartmap_rec_RipplesEffect& effect, CZvSmartMapDataCache* cache) {
  // Intensity, pitch limits and the like reach the item solely as configuration text, through the
  // kRipples rows of the table.
  AddItem(NewWeatherItem<veld::RipplesData>(effect), cache);
}

void KmlParser::ParserRaindrop(const smartmap_rec_RaindropEffect& effect, CZvSmartMapDataCache* cache) {
  AddItem(NewWeatherItem<veld::RaindropData>(effect), cache);
}

void KmlParser::ParserFeature(const smartmap_proto_kml_Document& document) {
  RecordList<smartmap_rec_Feature> features(document.features);
  for (const smartmap_rec_Feature& feature : features) ParserOneFeature(feature);
  SMART_LOGI("[this=%p]nFeatureCount %d \n", static_cast<void*>(this), static_cast<int>(features.size()));
}

// Turns a feature into one group item with children. The usual readers are pointed at a private
// cache, so their items gather there instead of in m_cache, and the collected list is then handed
// to the group. The group's code and zooms have to be set before the readers run, because `member`
// copies them into the records it makes.
void KmlParser::ParserOneFeature(const smartmap_rec_Feature& feature) {
  auto group = vitrel::MakeSmart<veld::GroupData>();
  group->placemarkId = RecordString(feature.group_id);
  group->featureCode = RecordString(feature.feature_code);
  float order = 0.0f;
  float subOrder = 0.0f;
  PriorityOrder(feature.priority, order, subOrder);
  // The priority is the order alone, cut to an integer; the second value PriorityOrder fills is
  // not used here.
  group->priority = static_cast<int32_t>(order);
  // An absent user value becomes 999999, not 0, so it remains distinct from a feature that states
  // 0.
  group->userValue = feature.has_user_value ? ClampedCast<uint64_t>(feature.user_value) : kFeatureUserValueNone;
  group->setZoomRange(feature.minimum_zoom, feature.maximum_zoom);
  group->groupValue = feature.group_value;

  // A cache of its own that shares the resource manager, so styles and resources are looked up in
  // the same place as for the rest of the document.
  auto featureCache = vitrel::MakeSmart<CZvSmartMapDataCache>(m_cache->sharedResourceManager());
  // Must be set before the particle objects are read, since ParserParticleObject copies it into
  // each item.
  featureCache->m_bFeatureCache = true;
  const std::string name = RecordString(feature.name_given_to_its);
  // A record of the feature's objects that take the group's code and zooms.
  const auto member = [&group](int32_t kind) {
    auto record = vitrel::MakeSmart<CZvSmartMapData>(kind);
    record->m_strFeatureCode = group->featureCode;
    record->m_display.m_nDisplayMinZoom = group->getMinZoom();
    record->m_display.m_nDisplayMaxZoom = group->getMaxZoom();
    return record;
  };
  // A plain pointer for the readers; featureCache keeps the object alive until the method returns.
  CZvSmartMapDataCache* const cache = featureCache.Get();
  bool anyList = false;
  // The |= form evaluates its right side whatever anyList holds. Written as anyList || ..., the
  // first list with records would keep the later ones from being read.
  anyList |= ForEachRecord<smartmap_proto_kml_placemark_Placemark>(feature.placemarks, [&](const auto& placemark) {
    ParserOnePlacemark(placemark, cache, featureCache->resourceManager());
  });
  anyList |= ForEachRecord<smartmap_rec_smartmap_proto_particle_ParticleObject>(
      feature.particle_objects, [&](const auto& particle) {
        // A bare record rather than one from `member`: the particle carries neither the group's
        // feature code nor its name, and its zooms come from the object.
        auto record = vitrel::MakeSmart<CZvSmartMapData>(kSmartKindParticle);
        ParserParticleObject(record.Get(), std::string(), particle, cache);
      });
  anyList |= ForEachRecord<smartmap_rec_smartmap_proto_kml_lightsource_Lightsource>(
      feature.lights, [&](const auto& light) { ParserOneLight(light, cache, nullptr); });
  anyList |=
      ForEachRecord<smartmap_rec_smartmap_proto_lottie_LottieObject>(feature.lottie_objects, [&](const auto& lottie) {
        auto record = member(kSmartKindLottie);
        // Sets the feature's order on the record, from which CopyObjectFields derives the item's
        // priority. The video records below do not get this step.
        record->m_display.m_fOrder = order;
        ParserLottieObject(record.Get(), name, lottie, cache);
      });
  anyList |= ForEachRecord<smartmap_rec_LightningEffect>(feature.lightning_effects,
                                                         [&](const auto& e) { ParserLightning(e, cache); });
  anyList |= ForEachRecord<smartmap_rec_RipplesEffect>(feature.ripple_effects,
                                                       [&](const auto& e) { ParserRipples(e, cache); });
  anyList |= ForEachRecord<smartmap_rec_RaindropEffect>(feature.raindrop_effects,
                                                        [&](const auto& e) { ParserRaindrop(e, cache); });
  // The record is a temporary that lives until the call returns, so the plain pointer is valid for
  // the reader but must not be kept by it.
  anyList |= ForEachRecord<smartmap_rec_smartmap_proto_video_VideoObject>(
      feature.video_objects,
      [&](const auto& video) { ParserVideoObject(member(kSmartKindVideo).Get(), name, video, cache); });
  // A feature whose lists are all empty adds no group. One with records does, even if its readers
  // produced no item.
  if (!anyList) return;
  // Taken after the last reader has run; items added to featureCache later would not be among the
  // children.
  group->children = featureCache->m_vecItems;
  // The group goes to the document's m_cache, while its children were added to the private cache
  // and are reached through the group.
  AddItem(group, m_cache);
}

}  // namespace smartmap
