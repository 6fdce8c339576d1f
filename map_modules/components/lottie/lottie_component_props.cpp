/*
 * Reads component properties from JSON text by walking tables that pair a key with a field, so a
 * plain property needs only a table row. Values are written over the current ones, which lets a
 * partial text act as an update. Flip type, configuration text and paddings are handled apart
 * because they need a range check, a copy or a nested object.
 */
#include "map_modules/components/lottie/lottie_component_props.h"

#include <cjson/cJSON.h>
#include <math.h>
#include <string.h>

#include "lottie/lottie_json.h"

namespace veld {

namespace {

using orvo::lottie::ReadCheckedFloat;
using orvo::lottie::ReadCheckedInt;

// Takes numbers as well as booleans: 0 is false, 2 is true. A missing key or another type, such as
// the string "true", leaves the field as it was.
void ReadBool(const cJSON* object, const char* key, bool* out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  if (cJSON_IsBool(item)) *out = cJSON_IsTrue(item);
  else if (cJSON_IsNumber(item) && isfinite(item->valuedouble)) *out = item->valuedouble != 0.0;
}

// The property keys read as they stand, each into its field.
template <typename T>
struct PropField {
  const char* key;
  // A pointer to member, so one constant table serves every props object; applyJson binds it with
  // this->*.
  T LottieComponentProps::*member;
};

constexpr PropField<float> kFloatFields[] = {
    {"left", &LottieComponentProps::left},         {"top", &LottieComponentProps::top},
    {"anchorX", &LottieComponentProps::anchorX},   {"anchorY", &LottieComponentProps::anchorY},
    {"speed", &LottieComponentProps::speed},       {"scale", &LottieComponentProps::scale},
    {"rotation", &LottieComponentProps::rotation},
};
constexpr PropField<int32_t> kIntFields[] = {
    {"repeatCount", &LottieComponentProps::repeatCount}, {"minFrame", &LottieComponentProps::minFrame},
    {"maxFrame", &LottieComponentProps::maxFrame},       {"stopedFrame", &LottieComponentProps::stopedFrame},
    {"endFrame", &LottieComponentProps::endFrame},
};
constexpr PropField<bool> kBoolFields[] = {
    {"screenPos", &LottieComponentProps::screenPos},
    {"scaleWithMap", &LottieComponentProps::scaleWithMap},
    {"rotateWithMap", &LottieComponentProps::rotateWithMap},
    {"pitchWithMap", &LottieComponentProps::pitchWithMap},
    {"overlap", &LottieComponentProps::overlap},
    {"mapOverlap", &LottieComponentProps::mapOverlap},
};

// The paddings of an "extInfo" object; a missing one reads as 0.
void ReadPaddings(const cJSON* ext, LottieComponentProps& p) {
  // Pairs each key with the address of a field in p, so the table is built anew on each call.
  const struct {
    const char* key;
    float* out;
  } kPaddings[] = {{"padding-top", &p.paddingTop},
                   {"padding-right", &p.paddingRight},
                   {"padding-bottom", &p.paddingBottom},
                   {"padding-left", &p.paddingLeft}};
  for (const auto& padding : kPaddings) {
    *padding.out = 0.0f;
    ReadCheckedFloat(ext, padding.key, padding.out);
  }
}

}  // namespace

void LottieComponentProps::reset() {
  // Moved out first because the assignment that follows overwrites every field, this one included.
  std::string keep = std::move(configStr);
  *this = LottieComponentProps();
  configStr = std::move(keep);
}

bool LottieComponentProps::applyJson(const std::string& text) {
  if (text.empty() || text.size() > kLottieMaxConfigBytes) return false;
  cJSON* root = cJSON_ParseWithLength(text.data(), text.size());
  // A failed parse gives null, which is not an object either; cJSON_Delete accepts null, so both
  // cases share this exit.
  if (!cJSON_IsObject(root)) {
    cJSON_Delete(root);
    return false;
  }
  for (const PropField<float>& f : kFloatFields) ReadCheckedFloat(root, f.key, &(this->*f.member));
  for (const PropField<int32_t>& f : kIntFields) ReadCheckedInt(root, f.key, &(this->*f.member));
  for (const PropField<bool>& f : kBoolFields) ReadBool(root, f.key, &(this->*f.member));
  // Read into a local so that a bad value never reaches the field: flipType 5 leaves the old
  // setting in place.
  int32_t flip = 0;
  if (ReadCheckedInt(root, "flipType", &flip) && flip >= 0 && flip <= 3) flipType = flip;
  const cJSON* config = cJSON_GetObjectItemCaseSensitive(root, "configStr");
  // The string is copied, since valuestring belongs to the tree that is deleted at the end.
  if (cJSON_IsString(config)) configStr = config->valuestring;
  const cJSON* ext = cJSON_GetObjectItemCaseSensitive(root, "extInfo");
  if (cJSON_IsObject(ext)) {
    ReadPaddings(ext, *this);
  } else if (cJSON_IsString(ext)) {
    // Hosts also hand the object over as JSON text.
    const size_t length = strnlen(ext->valuestring, kLottieMaxConfigBytes);
    // A second tree with its own lifetime, deleted separately from root. If the text does not
    // parse to an object, the paddings keep their values.
    cJSON* inner = cJSON_ParseWithLength(ext->valuestring, length);
    if (cJSON_IsObject(inner)) ReadPaddings(inner, *this);
    cJSON_Delete(inner);
  }
  cJSON_Delete(root);
  return true;
}

// Translates because -1 differs between the two scales: -4 becomes kLottieNoFrame, -1 becomes 0,
// and 30 stays 30. The values -2 and -3 pass through and keep their special meaning as stopped
// frames.
int32_t LottieStopFrameOfEndFrame(int32_t endFrame) {
  if (endFrame == kLottieEndFrameNothing) return orvo::lottie::kLottieNoFrame;
  if (endFrame == -1) return 0;
  return endFrame;
}

}  // namespace veld
