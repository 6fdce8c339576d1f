// Style entry bytes as the style framework keeps them, decoded by the record
// decoder of each kind 5 to 8 (the same message serves every kind). A
// decoded object must be of its kind and keep its values in their ranges.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "render/base/ref_counted.h"
#include "style/framework/style_data_objects.h"
#include "style/framework/style_record_decoders.h"

namespace {

const int32_t kCodes[4] = {veld::kStyleDataCodeKind5, veld::kStyleDataCodeKind6, veld::kStyleDataCodeKind7,
                           veld::kStyleDataCodeKind8};

void Check(int32_t kind, veld::StyleDataObject* object) {
  if (object->kind_code() != kCodes[kind - 5]) __builtin_trap();
  if (kind == 5) {
    const auto* style = static_cast<veld::StyleDataKind5*>(object);
    if (!(style->opacity >= 0.0f && style->opacity <= 1.0f)) __builtin_trap();
    if (style->colors.size() + style->values.size() > veld::kStyleEntryMaxElements) __builtin_trap();
    if (style->shape != nullptr && style->shape->kind != 0 && style->shape->kind != 1) __builtin_trap();
    if (style->shape != nullptr && style->shape->kind == 0 && !style->shape->values.empty()) __builtin_trap();
  } else if (kind == 8) {
    const auto* style = static_cast<veld::StyleDataKind8*>(object);
    if (style->fixed != 0.25f) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(veld::kStyleEntryMaxBytes)) return 0;
  for (int32_t kind = 5; kind <= 8; ++kind) {
    std::unique_ptr<veld::StyleDecoder> decoder = veld::StyleDecoderFor(kind);
    if (decoder == nullptr) __builtin_trap();
    vitrel::SmartPtr<veld::StyleDataObject> object = decoder->decode(data, static_cast<int32_t>(size));
    if (object != nullptr) Check(kind, object.Get());
  }
  // The entry's path: empty bytes and kinds without a decoder give null.
  veld::StyleEntry entry{static_cast<int32_t>(size % 12), std::vector<uint8_t>(data, data + size)};
  vitrel::SmartPtr<veld::StyleDataObject> object = entry.decode();
  if (object != nullptr && (entry.kind < 5 || entry.kind > 8 || size == 0)) __builtin_trap();
  return 0;
}
