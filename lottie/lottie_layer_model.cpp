// A layer's model read from its JSON object (LayerModel, declared with the
// composition): its transform, masks, shapes and time remap are parsed by
// the value and content readers, which stand on the composition; this body
// is built on them.
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <utility>

#include "lottie/layers/lottie_contents.h"
#include "lottie/lottie_animatable_value.h"
#include "lottie/lottie_composition.h"
#include "lottie/lottie_json.h"
#include "lottie/lottie_mask.h"
#include "lottie/lottie_transform.h"

namespace orvo {
namespace lottie {

namespace {

// The number of hexadecimal digits of a colour "#rrggbb".
constexpr size_t kHexColorDigits = 6;
constexpr int kHexBase = 16;

// "#" and six hexadecimal digits; anything else leaves the colour.
void ReadHexColor(const cJSON* item, Color* out) {
  if (!cJSON_IsString(item) || item->valuestring == nullptr) return;
  const char* text = item->valuestring;
  // The '#' is tested first, so an empty string never gets as far as text + 1, which would lie
  // past its terminator.
  if (text[0] != '#' || strlen(text + 1) != kHexColorDigits) return;
  char* end = nullptr;
  const unsigned long v = strtoul(text + 1, &end, kHexBase);
  // strtoul stops at the first character that is no digit of the base: for "#12xy56" end points to
  // the x and the colour stays as it was.
  if (end == nullptr || *end != '\0') return;
  out->a = kLottieOpaque;
  // "#ff8000" parses to 0xff8000, which splits into red 255, green 128 and blue 0.
  out->r = static_cast<uint8_t>((v >> 16) & 0xFF);
  out->g = static_cast<uint8_t>((v >> 8) & 0xFF);
  out->b = static_cast<uint8_t>(v & 0xFF);
}

}  // namespace

// Defined here because destroying the masks needs the complete Mask type, which this file
// includes.
LayerModel::~LayerModel() = default;

// Gives an empty reference only for a null composition or JSON that is no object. The
// composition's endFrame has to be set before its layers are parsed, since the visibility spans
// below may use it.
LottieRef<LayerModel> LayerModel::Parse(Composition* composition, const cJSON* json) {
  if (composition == nullptr || !cJSON_IsObject(json)) return LottieRef<LayerModel>();
  LayerModel* layer = nullptr;
  // The reference holds the new layer; the plain pointer is there to fill in its fields.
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
  // The loop runs zero times for a null array, so a layer without masks needs no test of its own.
  cJSON_ArrayForEach(maskItem, masks) {
    std::unique_ptr<Mask> mask = MaskParser::parse(composition, maskItem);
    if (mask != nullptr) layer->masks.push_back(std::move(mask));
  }
  ReadJsonFloat(json, "sr", &layer->timeStretch);
  ReadJsonFloat(json, "st", &layer->startTime);
  ReadJsonInt(json, "w", &layer->width);
  ReadJsonInt(json, "h", &layer->height);
  layer->hidden = JsonReadInt(JsonMember(json, "hd")) != 0;
  // Relies on the type read above; for other layer types a "shapes" member is ignored.
  if (layer->type == kLayerTypeShape)
    layer->shapes = ShapeItemParser::parseList(composition, JsonMember(json, "shapes"));
  if (const cJSON* tm = JsonMember(json, "tm")) layer->timeRemap = ParseFloatValue(tm, composition);
  const float in = JsonToFloat(JsonReadFloat(JsonMember(json, "ip")));
  const float out = JsonToFloat(JsonReadFloat(JsonMember(json, "op")));
  // A missing or non-positive out point means that the layer stays until the composition ends.
  const float outFrame = out > 0.0f ? out : static_cast<float>(composition->endFrame);
  // The spans follow each other without gaps. In 10 and out 50 give 0 to 10 hidden, 10 to 50
  // visible and 50 onwards hidden; with in 0 the leading span is left out.
  if (in > 0.0f) layer->inOutKeyframes.push_back(VisibilitySpan{0.0f, in, 0.0f});
  layer->inOutKeyframes.push_back(VisibilitySpan{in, outFrame, 1.0f});
  layer->inOutKeyframes.push_back(VisibilitySpan{outFrame, kLottieFrameForever, 0.0f});
  return ref;
}

// Builds a precomposition layer without any JSON. It gets an empty transform object, and unlike a
// parsed layer no visibility spans are added here.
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

}  // namespace lottie
}  // namespace orvo
