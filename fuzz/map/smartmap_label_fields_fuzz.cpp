// The smart-map label settings a host or scene data hands the view's store:
// highlight styles, card fields, click property maps (of any kind number),
// page texts and highlight levels, read in turn from the bytes (the first
// byte of each record picks the setter). Whatever they hold, a refused
// setting leaves the store as it was (its version unchanged), a taken one
// is what the snapshot then gives, and nothing the snapshot gives exceeds
// the store's limits of entries and text bytes.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "smartmap/service/smart_label_records.h"

namespace {

// Reads the input as a run of records, each a kind byte followed by the fields of one setter call.
// The Take helpers build the arguments from the reader, and the Fit helpers judge the snapshot
// against the limits. One store serves all records of an input, so each setting meets the state
// left by those before it. After every record the version and the snapshot are checked, and a
// broken rule traps.
constexpr size_t kFuzzLabelFieldsMaxBytes = 64 * 1024;
constexpr int kFuzzLabelFieldsMaxRecords = 32;
// Record kinds (the first byte of a record, modulo their count).
enum FuzzFieldKind { kFuzzHighlight, kFuzzCard, kFuzzClick, kFuzzPage, kFuzzLevels, kFuzzKinds };

// Reads a two-byte length, cuts it to what is left and copies that many bytes: a length of 10 with
// 4 bytes left gives a 4-byte text. The data and size passed in must be those the reader was built
// on, since the position is worked out from them.
std::string TakeText(fuzz::FuzzReader& in, const uint8_t* data, size_t size) {
  size_t length = in.Take<uint16_t>();
  if (length > in.Left()) length = in.Left();
  // Has to follow the length read, so that it points at the text: with size 20 and 12 bytes left,
  // the text starts at offset 8.
  const size_t at = size - in.Left();
  std::string text(reinterpret_cast<const char*>(data + at), length);
  // The copy above bypassed the reader, so it is moved past the text here; otherwise the next
  // field would be read from the text's own bytes.
  for (size_t i = 0; i < length; ++i) in.Take<uint8_t>();
  return text;
}

// The count byte allows up to 255 texts. Once the reader is exhausted, the remaining entries are
// empty but still count.
std::vector<std::string> TakeTexts(fuzz::FuzzReader& in, const uint8_t* data, size_t size) {
  std::vector<std::string> texts(in.Take<uint8_t>());
  for (std::string& text : texts) text = TakeText(in, data, size);
  return texts;
}

smartmap::SmartPropertyList TakeProperties(fuzz::FuzzReader& in, const uint8_t* data, size_t size) {
  smartmap::SmartPropertyList list;
  const int count = in.Take<uint8_t>();
  for (int i = 0; i < count; ++i) {
    // The key is read in its own statement because C++ does not fix the order in which function
    // arguments are evaluated; two reads inside one call could swap key and value.
    const std::string key = TakeText(in, data, size);
    list.Set(key, TakeText(in, data, size));
  }
  return list;
}

bool TextsFit(const std::vector<std::string>& texts) {
  if (texts.size() > smartmap::kSmartLabelMaxEntries) return false;
  for (const std::string& text : texts) {
    if (text.size() > smartmap::kSmartLabelMaxTextBytes) return false;
  }
  return true;
}

// An empty key fails the check, while an empty value passes. Sizes equal to the limits still fit.
bool PropertiesFit(const smartmap::SmartPropertyList& list) {
  if (list.size() > smartmap::kSmartLabelMaxEntries) return false;
  for (const auto& entry : list.entries()) {
    if (entry.first.empty() || entry.first.size() > smartmap::kSmartLabelMaxTextBytes ||
        entry.second.size() > smartmap::kSmartLabelMaxTextBytes) {
      return false;
    }
  }
  return true;
}

// The levels must satisfy 1 <= low <= high <= 22, so 3 and 3 pass but 5 and 4 do not.
bool FieldsFit(const smartmap::SmartLabelFields& f) {
  const smartmap::SmartHighlightStyle& s = f.highlightStyle;
  return TextsFit(s.texts) && TextsFit(s.extraTexts) && s.overrides.size() <= smartmap::kSmartLabelMaxEntries &&
         PropertiesFit(f.cardProperties) && PropertiesFit(f.cardClickProperties) && PropertiesFit(f.clickProperties) &&
         PropertiesFit(f.fallbackClickProperties) && PropertiesFit(f.extraProperties) &&
         f.pageText.size() <= smartmap::kSmartLabelMaxTextBytes && f.highlightLevels[0] >= 1 &&
         f.highlightLevels[0] <= f.highlightLevels[1] && f.highlightLevels[1] <= 22;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzLabelFieldsMaxBytes) return 0;
  fuzz::FuzzReader in(data, size);
  smartmap::SmartLabelFieldStore store;
  smartmap::SmartLabelFields fields;
  uint64_t version = 0;
  for (int record = 0; record < kFuzzLabelFieldsMaxRecords && in.Left() > 0; ++record) {
    // Byte 7 modulo the five kinds gives 2, the click record. The levels kind has no case of its
    // own and lands in the default branch.
    const int kind = in.Take<uint8_t>() % kFuzzKinds;
    // Taken before the setter runs, as the check after the switch compares against it.
    const uint64_t before = store.version();
    bool taken = false;
    switch (kind) {
      case kFuzzHighlight: {
        smartmap::SmartHighlightStyle style;
        style.enabled[0] = in.Take<uint8_t>();
        style.enabled[1] = in.Take<uint8_t>();
        style.styleKey = in.Take<int32_t>();
        style.styleId = in.Take<uint64_t>();
        style.texts = TakeTexts(in, data, size);
        style.extraTexts = TakeTexts(in, data, size);
        style.overrides.resize(in.Take<uint8_t>());
        // A braced list is evaluated left to right, so the first number read is always the pair's
        // first member.
        for (auto& pair : style.overrides) pair = {in.Take<int32_t>(), in.Take<int32_t>()};
        taken = store.setHighlightStyle(style);
        // Only the texts and the style key are compared with what was set, and only when the
        // snapshot call succeeds.
        if (taken && store.snapshot(&fields, &version) &&
            (fields.highlightStyle.texts != style.texts || fields.highlightStyle.styleKey != style.styleKey)) {
          __builtin_trap();
        }
        break;
      }
      case kFuzzCard: {
        smartmap::SmartCardFields card;
        card.switches[0] = in.Take<uint8_t>();
        card.switches[1] = in.Take<uint8_t>();
        card.clickByte = in.Take<uint8_t>();
        card.value = in.Take<uint64_t>();
        card.state = in.Take<int32_t>();
        card.properties = TakeProperties(in, data, size);
        card.clickProperties = TakeProperties(in, data, size);
        taken = store.setCardFields(card);
        if (taken && store.snapshot(&fields, &version) &&
            (!(fields.cardProperties == card.properties) || fields.cardValue != card.value)) {
          __builtin_trap();
        }
        break;
      }
      case kFuzzClick: {
        // Any 32-bit number is cast, so the setter also gets values that name no click map.
        const auto which = static_cast<smartmap::SmartClickMap>(in.Take<int32_t>());
        const smartmap::SmartPropertyList list = TakeProperties(in, data, size);
        taken = store.setClickProperties(which, list);
        break;
      }
      case kFuzzPage:
        taken = store.setPageText(TakeText(in, data, size));
        break;
      default: {
        // Low is read before the call for the same reason as a property's key. Nothing orders the
        // two numbers, so low may exceed high.
        const int32_t low = in.Take<int32_t>();
        taken = store.setHighlightLevels(low, in.Take<int32_t>());
        break;
      }
    }
    // A refused setting changes nothing.
    if (!taken && store.version() != before) __builtin_trap();
    // Runs after refused records too, so the values the store starts with must also fit the
    // limits.
    store.snapshot(&fields, &version);
    if (!FieldsFit(fields)) __builtin_trap();
  }
  return 0;
}
