// The record decoders of the style entries. An entry of kind 5, 6, 7 or 8
// holds one encoded StyleDataMessage (style_data_record.proto); its decoder
// takes the first record of the message's field of that kind and builds the
// style data object of the kind from it (style_data_objects.h). Other kinds
// have no decoder.
//
// The bytes come from style files and the style service, so a decoder
// answers null for anything it cannot read whole: null or empty bytes, more
// than kStyleEntryMaxBytes, a malformed message, a required field missing,
// more than kStyleEntryMaxElements elements in all repeated fields of the
// message together, or no record of the kind. The limits keep what one entry can
// make the decoder allocate in proportion to a real style. Nothing is built
// before the message decoded whole.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "render/base/ref_counted.h"
#include "style/framework/style_data_objects.h"

namespace veld {

// The largest entry a decoder reads, in bytes.
inline constexpr int32_t kStyleEntryMaxBytes = 1 << 20;
// The most elements all repeated fields of an entry's message may hold
// together (the records of every kind, their colour lists, ...); a packed
// run counts as many elements as it has bytes (or bytes / 4 and / 8 for
// fixed-width values).
inline constexpr uint32_t kStyleEntryMaxElements = 1024;

class StyleDecoder {
 public:
  virtual ~StyleDecoder() = default;
  // The style data object of the first record of the decoder's kind in
  // `bytes`, or null (see above).
  virtual vitrel::SmartPtr<StyleDataObject> decode(const uint8_t* bytes, int32_t length) const = 0;
};

// A decoder for kinds 5 to 8; null for every other kind.
std::unique_ptr<StyleDecoder> StyleDecoderFor(int32_t kind);

// A style entry as the style framework keeps it: its kind and its bytes.
struct StyleEntry {
  int32_t kind = 0;
  std::vector<uint8_t> bytes;

  // The entry's style data object through the decoder of its kind; null
  // when the kind has none or the bytes do not decode.
  vitrel::SmartPtr<StyleDataObject> decode() const;
};

}  // namespace veld
