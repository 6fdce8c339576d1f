/*
 * Splits a UV pack's zip archive into its JSON text, model bytes and images, and turns that JSON
 * text into a UvConfig. The two parsers share no state; the second takes the text the first one
 * stored. Below the configuration parser, Member looks up a key, the Read helpers copy a value out
 * only when it has the expected kind, and ForEachElement walks lists. A missing or mistyped value
 * therefore leaves the record's default, and only the document itself or its version makes the
 * read fail.
 */
#include "model/uv_pack.h"

#include <strings.h>

#include "model/model_log.h"
#include "model/model_zip.h"
#include "qtk/dyobj.h"
#include "render/base/log.h"

namespace renderer {

namespace {

constexpr char kUvLogModule[] = "skeleton";
constexpr char kUvLogTag[] = "skeleton tool log";
constexpr md::ZipLimits kUvZipLimits{kUvMaxEntryBytes, kUvMaxEntries};

#define UV_LOG(...) MD_LOGI(kUvLogModule, kUvLogTag, __VA_ARGS__)

using qtk::dyobj::Dyobj;

// The first member whose key matches `name` without regard to ASCII case,
// bound to the member (read only: assigning to a bound handle would rebind
// the member), or a null value of its own.
Dyobj Member(const Dyobj& object, const char* name) {
  if (object.Kind() == qtk::dyobj::kDyobjObject) {
    for (Dyobj::MemberIterator it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
      if (it.Name() != nullptr && strcasecmp(it.Name(), name) == 0) return it.Value();
    }
  }
  // An absent key and a parent that is no object both end here, so callers test only Kind() and
  // need no separate check for a missing key.
  return Dyobj(new qtk::dyobj::details::DyobjAllocator());
}

// A quoted number such as "2" is a string and is refused, so the key counts as absent.
bool IsNumber(const Dyobj& value) {
  const int32_t kind = value.Kind();
  return kind == qtk::dyobj::kDyobjInt64 || kind == qtk::dyobj::kDyobjUint64 || kind == qtk::dyobj::kDyobjDouble;
}

void ReadInt(const Dyobj& object, const char* name, int32_t* out) {
  const Dyobj value = Member(object, name);
  if (IsNumber(value)) value.Get(*out);
}

void ReadFloat(const Dyobj& object, const char* name, float* out) {
  const Dyobj value = Member(object, name);
  double number = 0.0;
  if (IsNumber(value) && value.Get(number)) *out = static_cast<float>(number);
}

void ReadString(const Dyobj& object, const char* name, std::string* out) {
  const Dyobj value = Member(object, name);
  if (value.Kind() == qtk::dyobj::kDyobjString) value.GetString(*out);
}

// A type key, taken only when at most kUvMaxType.
void ReadType(const Dyobj& object, const char* name, int32_t* out) {
  // Starting from the current value makes a missing key change nothing; with the default 0, a type
  // of 1 is taken, while 5 stays in the local and leaves 0.
  int32_t type = *out;
  ReadInt(object, name, &type);
  if (type <= kUvMaxType) *out = type;
}

// A vector of `count` components named by `keys`, taken only when all are
// present.
void ReadVector(const Dyobj& object, const char* name, const char* const* keys, size_t count, float* out) {
  const Dyobj table = Member(object, name);
  if (table.Kind() != qtk::dyobj::kDyobjObject) return;
  // Components collect here first so that a partial vector changes nothing: an offset with x 0.5
  // and no y returns at i = 1 with out untouched. The array holds four floats, so count must not
  // exceed 4.
  float values[4] = {};
  for (size_t i = 0; i < count; ++i) {
    const Dyobj value = Member(table, keys[i]);
    double number = 0.0;
    if (!IsNumber(value) || !value.Get(number)) return;
    values[i] = static_cast<float>(number);
  }
  for (size_t i = 0; i < count; ++i) out[i] = values[i];
}

constexpr const char* kXyzw[] = {"x", "y", "z", "w"};

// Calls fn on the object elements in array order and skips the others; a missing or non-array
// member gives no calls and no error, which makes the nested lists optional.
template <typename Fn>
void ForEachElement(const Dyobj& object, const char* name, Fn fn) {
  const Dyobj array = Member(object, name);
  if (array.Kind() != qtk::dyobj::kDyobjArray) return;
  for (int32_t i = 0; i < array.Size(); ++i) {
    const Dyobj element = array.At(static_cast<uint32_t>(i));
    if (element.Kind() == qtk::dyobj::kDyobjObject) fn(element);
  }
}

bool ChannelKnown(int32_t channel) { return channel >= 0 && channel <= kUvMaxChannel; }

}  // namespace

// Entries go into result as the callback receives them. Nothing here clears result, at the start
// or on failure, so a reused one keeps its earlier parts and false does not mean it is empty.
bool UvZipDataParser::Parser(const uint8_t* data, size_t size, UvZipDataResult* result) {
  if (data == nullptr || result == nullptr) {
    UV_LOG("UvZipDataParser data is null");
    return false;
  }
  const bool opened =
      md::ForEachZipEntry(data, size, kUvZipLimits, [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        // find matches anywhere in the name, so the order of the branches decides: "a.json.png" is
        // taken as the configuration, not as an image.
        if (name.find(".json") != std::string::npos) {
          result->json.assign(bytes.begin(), bytes.end());
          UV_LOG("UvZipDataParser json fileName:%s, data length:%i", name.c_str(), static_cast<int>(bytes.size()));
        } else if (name.find(".dat") != std::string::npos) {
          result->dat = bytes;
          UV_LOG("UvZipDataParser dat fileName:%s, data length:%i", name.c_str(), static_cast<int>(bytes.size()));
        } else if (name.find(".png") != std::string::npos || name.find(".jpg") != std::string::npos ||
                   name.find(".pvr") != std::string::npos) {
          result->textures[name] = bytes;
          UV_LOG("UvZipDataParser texture fileName:%s, data length:%i", name.c_str(), static_cast<int>(bytes.size()));
        }
      });
  if (!opened) {
    UV_LOG("UvZipDataParser parser zip error");
    return false;
  }
  UV_LOG("UvZipDataParser parser success");
  return true;
}

bool UvConfigDataParser::Parser(const std::string& json, UvConfig* config) {
  if (config == nullptr || json.empty()) {
    UV_LOG("UvConfigDataParser json is null");
    return false;
  }
  Dyobj document(new qtk::dyobj::details::DyobjAllocator());
  if (!document.ParseJson(json.c_str()) || document.Kind() != qtk::dyobj::kDyobjObject) {
    UV_LOG("UvConfigDataParser parser json error");
    return false;
  }
  const Dyobj version_value = Member(document, "version");
  if (!IsNumber(version_value)) {
    UV_LOG("UvConfigDataParser no version");
    return false;
  }
  int32_t version = 0;
  version_value.Get(version);
  if (version > kUvMaxVersion) {
    UV_LOG("UvConfigDataParser version not support");
    return false;
  }
  // Filled apart from config and moved over it as a whole at the end, so records of an earlier
  // read do not mix with the new ones.
  UvConfig read;
  read.version = version;
  ForEachElement(document, "uv_mapping", [&](const Dyobj& table) {
    UvMappingInfo info;
    ReadString(table, "mesh_name", &info.m_meshName);
    ReadInt(table, "channel", &info.m_uvChannel);
    ReadType(table, "mapping_type", &info.m_type);
    ReadVector(table, "direction_u", kXyzw, 3, info.m_directionU);
    ReadVector(table, "direction_v", kXyzw, 3, info.m_directionV);
    if (ChannelKnown(info.m_uvChannel)) read.mappings.push_back(info);
  });
  ForEachElement(document, "custom_textures", [&](const Dyobj& table) {
    UvCustomTextureInfo info;
    ReadString(table, "mesh_name", &info.m_meshName);
    ReadInt(table, "channel", &info.m_uvChannel);
    ReadType(table, "texture_type", &info.m_type);
    ReadVector(table, "texture_factor", kXyzw, 4, info.m_textureFactor);
    ReadString(table, "texture_uri", &info.m_texUri);
    if (ChannelKnown(info.m_uvChannel)) read.textures.push_back(info);
  });
  // Key strings must match the configuration's letter for letter, case aside; respelling one here
  // makes its list read as empty with no error.
  ForEachElement(document, "uv_nimatons", [&](const Dyobj& table) {
    UvAnimation animation;
    ReadString(table, "animaton_name", &animation.m_animationName);
    ForEachElement(table, "animation_separate", [&](const Dyobj& part) {
      UvAnimationSeparate separate;
      ReadString(part, "mesh_name", &separate.m_meshName);
      ReadInt(part, "channel", &separate.m_uvChannel);
      ReadFloat(part, "delay", &separate.m_delayTime);
      ReadFloat(part, "speed", &separate.m_speed);
      ReadInt(part, "play_times", &separate.m_playTimes);
      ForEachElement(part, "key_frame", [&](const Dyobj& frame_table) {
        UvKeyFrame frame;
        ReadFloat(frame_table, "time", &frame.time);
        ReadInt(frame_table, "interpolation", &frame.interpolation);
        ReadVector(frame_table, "offset", kXyzw, 2, frame.offset);
        ReadVector(frame_table, "scale", kXyzw, 2, frame.scale);
        // Frames keep their file order; no step here sorts them by time.
        separate.m_keyFrames.push_back(frame);
      });
      if (ChannelKnown(separate.m_uvChannel)) animation.m_animationSeparates.push_back(std::move(separate));
    });
    // Stored even when the channel check left it with no separates.
    read.animations.push_back(std::move(animation));
  });
  *config = std::move(read);
  UV_LOG("UvConfigDataParser success");
  return true;
}

}  // namespace renderer
