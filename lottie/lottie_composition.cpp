#include "lottie/lottie_composition.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "lottie/layers/lottie_contents.h"
#include "lottie/lottie_animatable_value.h"
#include "lottie/lottie_json.h"
#include "lottie/lottie_log.h"
#include "lottie/lottie_mask.h"
#include "lottie/lottie_transform.h"

namespace orvo {
namespace lottie {

namespace {

// The number of hexadecimal digits of a colour "#rrggbb".
constexpr size_t kHexColorDigits = 6;
constexpr int kHexBase = 16;

std::string StringJsonMember(const cJSON* object, const char* key) {
  const cJSON* item = JsonMember(object, key);
  return cJSON_IsString(item) && item->valuestring != nullptr ? std::string(item->valuestring) : std::string();
}

// "#" and six hexadecimal digits; anything else leaves the colour.
void ReadHexColor(const cJSON* item, Color* out) {
  if (!cJSON_IsString(item) || item->valuestring == nullptr) return;
  const char* text = item->valuestring;
  if (text[0] != '#' || strlen(text + 1) != kHexColorDigits) return;
  char* end = nullptr;
  const unsigned long v = strtoul(text + 1, &end, kHexBase);
  if (end == nullptr || *end != '\0') return;
  out->a = kLottieOpaque;
  out->r = static_cast<uint8_t>((v >> 16) & 0xFF);
  out->g = static_cast<uint8_t>((v >> 8) & 0xFF);
  out->b = static_cast<uint8_t>(v & 0xFF);
}

// The integer of a JSON number as cJSON stores it; 0 for another kind.
// The node when it is an array, else null (walks nothing).
const cJSON* ArrayOrNull(const cJSON* node) { return cJSON_IsArray(node) ? node : nullptr; }

int32_t PlainInt(const cJSON* item) { return cJSON_IsNumber(item) ? JsonReadInt(item) : 0; }

}  // namespace

LayerModel::~LayerModel() = default;

LottieRef<LayerModel> LayerModel::Parse(Composition* composition, const cJSON* json) {
  if (composition == nullptr || !cJSON_IsObject(json)) return LottieRef<LayerModel>();
  LayerModel* layer = nullptr;
  LottieRef<LayerModel> ref = LottieRef<LayerModel>::Make(&layer);
  layer->composition = composition;
  layer->name = StringJsonMember(json, "nm");
  layer->refId = StringJsonMember(json, "refId");
  ReadJsonInt(json, "ind", &layer->index);
  ReadJsonInt(json, "ty", &layer->type);
  ReadJsonInt(json, "parent", &layer->parent);
  ReadJsonInt(json, "sw", &layer->solidWidth);
  ReadJsonInt(json, "sh", &layer->solidHeight);
  ReadJsonInt(json, "tt", &layer->matteType);
  ReadHexColor(JsonMember(json, "sc"), &layer->solidColor);
  if (const cJSON* ks = JsonMember(json, "ks")) layer->transform = AnimatableTransform::Parse(composition, ks);
  const cJSON* masks = ArrayOrNull(JsonMember(json, "masksProperties"));
  const cJSON* maskItem = nullptr;
  cJSON_ArrayForEach(maskItem, masks) {
    std::unique_ptr<Mask> mask = MaskParser::parse(composition, maskItem);
    if (mask != nullptr) layer->masks.push_back(std::move(mask));
  }
  ReadJsonFloat(json, "sr", &layer->timeStretch);
  ReadJsonFloat(json, "st", &layer->startTime);
  ReadJsonInt(json, "w", &layer->width);
  ReadJsonInt(json, "h", &layer->height);
  layer->hidden = JsonReadInt(JsonMember(json, "hd")) != 0;
  if (layer->type == kLayerTypeShape)
    layer->shapes = ShapeItemParser::parseList(composition, JsonMember(json, "shapes"));
  if (const cJSON* tm = JsonMember(json, "tm")) layer->timeRemap = ParseFloatValue(tm, composition);
  const float in = JsonToFloat(JsonReadFloat(JsonMember(json, "ip")));
  const float out = JsonToFloat(JsonReadFloat(JsonMember(json, "op")));
  const float outFrame = out > 0.0f ? out : static_cast<float>(composition->endFrame);
  if (in > 0.0f) layer->inOutKeyframes.push_back(VisibilitySpan{0.0f, in, 0.0f});
  layer->inOutKeyframes.push_back(VisibilitySpan{in, outFrame, 1.0f});
  layer->inOutKeyframes.push_back(VisibilitySpan{outFrame, kLottieFrameForever, 0.0f});
  return ref;
}

LottieRef<LayerModel> LayerModel::MakeRoot(Composition* composition) {
  LayerModel* layer = nullptr;
  LottieRef<LayerModel> ref = LottieRef<LayerModel>::Make(&layer);
  layer->composition = composition;
  layer->name = kRootLayerName;
  layer->type = kLayerTypePrecomp;
  layer->index = -1;
  layer->transform = AnimatableTransform::MakeEmpty();
  layer->timeStretch = 0.0f;
  return ref;
}

float Composition::durationMillis() const {
  if (!(frameRate > 0.0f)) return 0.0f;
  const double ms = static_cast<double>(durationFrames()) / frameRate * 1000.0;
  // Whole milliseconds (a document's frame range may be any length).
  return static_cast<float>(trunc(ms));
}

const Marker* Composition::FindMarker(const std::string& name) const {
  auto it = markers.find(name);
  return it == markers.end() ? nullptr : &it->second;
}

std::unique_ptr<Composition> Composition::Parse(const cJSON* root) {
  if (!cJSON_IsObject(root)) return nullptr;
  auto composition = std::make_unique<Composition>();
  Composition* c = composition.get();
  c->width = JsonReadInt(JsonMember(root, "w"));
  c->height = JsonReadInt(JsonMember(root, "h"));
  c->startFrame = JsonReadInt(JsonMember(root, "ip"));
  const int32_t out = JsonReadInt(JsonMember(root, "op"));
  c->endFrame = out == INT32_MIN ? out : out - 1;
  c->frameRate = JsonToFloat(JsonReadFloat(JsonMember(root, "fr")));
  if (!(c->frameRate > 0.0f)) {
    LOTTIE_LOGW("frame rate %f refused", static_cast<double>(c->frameRate));
    return nullptr;
  }
  // A document with no frame to play (its out point at or before its in
  // point, or neither given) is refused: no frame could be shown, and the
  // frame range the player keeps would run backwards.
  if (c->endFrame < c->startFrame) {
    LOTTIE_LOGW("frame range %d..%d refused", c->startFrame, c->endFrame);
    return nullptr;
  }
  const cJSON* item = nullptr;
  const cJSON* layerList = ArrayOrNull(JsonMember(root, "layers"));
  cJSON_ArrayForEach(item, layerList) {
    LottieRef<LayerModel> layer = LayerModel::Parse(c, item);
    if (!layer) continue;
    c->layers.push_back(layer);
    c->layerMap.emplace(layer->index, layer);
  }
  const cJSON* assets = ArrayOrNull(JsonMember(root, "assets"));
  cJSON_ArrayForEach(item, assets) {
    if (!cJSON_IsObject(item)) continue;
    const std::string id = StringJsonMember(item, "id");
    const std::string fileName = StringJsonMember(item, "p");
    if (!fileName.empty()) {
      ImageAsset image;
      image.id = id;
      image.fileName = fileName;
      image.width = static_cast<float>(PlainInt(JsonMember(item, "w")));
      image.height = static_cast<float>(PlainInt(JsonMember(item, "h")));
      c->images.emplace(id, std::move(image));
      continue;
    }
    std::vector<LottieRef<LayerModel>> list;
    const cJSON* layerItem = nullptr;
    const cJSON* layers = ArrayOrNull(JsonMember(item, "layers"));
    cJSON_ArrayForEach(layerItem, layers) {
      LottieRef<LayerModel> layer = LayerModel::Parse(c, layerItem);
      if (layer) list.push_back(layer);
    }
    c->precomps.emplace(id, std::move(list));
  }
  const cJSON* markers = ArrayOrNull(JsonMember(root, "markers"));
  cJSON_ArrayForEach(item, markers) {
    const cJSON* name = JsonMember(item, "cm");
    const cJSON* tm = JsonMember(item, "tm");
    const cJSON* dr = JsonMember(item, "dr");
    if (!cJSON_IsString(name) || name->valuestring == nullptr || tm == nullptr || dr == nullptr) {
      LOTTIE_LOGI("marker without cm, tm or dr skipped");
      continue;
    }
    Marker marker;
    marker.name = name->valuestring;
    marker.startFrame = JsonToFloat(JsonReadFloat(tm));
    marker.durationFrames = JsonToFloat(JsonReadFloat(dr));
    c->markers.emplace(marker.name, marker);
  }
  return composition;
}

void ReadCanvasRect(const cJSON* object, CanvasRect* out) {
  if (object == nullptr) return;
  out->x = 0;
  out->y = 0;
  out->width = JsonReadInt(JsonMember(object, "w"));
  out->height = JsonReadInt(JsonMember(object, "h"));
}

}  // namespace lottie
}  // namespace orvo
