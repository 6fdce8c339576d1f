/*
 * Turns a parsed JSON document into a Composition: header values first, then the top-level layers,
 * the assets and the markers. A bad frame rate or an empty frame range refuses the whole document
 * before any layer is read, while a layer that gives no record or an incomplete marker is only
 * skipped. The maps are filled with emplace, so the first entry of a repeated key stays.
 */
#include "lottie/lottie_composition.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "lottie/lottie_json.h"
#include "lottie/lottie_log.h"

namespace orvo {
namespace lottie {

namespace {

// The integer of a JSON number as cJSON stores it; 0 for another kind.
int32_t PlainInt(const cJSON* item) { return cJSON_IsNumber(item) ? JsonReadInt(item) : 0; }

}  // namespace

float Composition::durationMillis() const {
  // The negated test also catches a NaN rate. Frames 0 to 59 at 30 frames a second give 59 / 30 *
  // 1000 = 1966.67, cut to 1966.
  if (!(frameRate > 0.0f)) return 0.0f;
  const double ms = static_cast<double>(durationFrames()) / frameRate * 1000.0;
  // Whole milliseconds (a document's frame range may be any length).
  return static_cast<float>(trunc(ms));
}

// The pointer leads into the map, so it is valid only while the composition keeps that marker.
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
  // "op" is the first frame no longer played, so an "op" of 60 gives 59 as the last frame.
  // INT32_MIN is kept as it is, since subtracting 1 from it would overflow.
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
    // Only top-level layers enter this map, not those of precompositions. Of two layers with one
    // index both stay in `layers`, but a lookup by index finds the first.
    c->layerMap.emplace(layer->index, layer);
  }
  const cJSON* assets = ArrayOrNull(JsonMember(root, "assets"));
  cJSON_ArrayForEach(item, assets) {
    if (!cJSON_IsObject(item)) continue;
    const std::string id = StringJsonMember(item, "id");
    const std::string fileName = StringJsonMember(item, "p");
    // A file name makes the asset an image; any other asset object becomes a precomposition, with
    // an empty list if it has no layers.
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
