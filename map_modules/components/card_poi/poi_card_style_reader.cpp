/*
 * Decodes one encoded style record with nanopb, whose callbacks copy texts and repeated entries
 * straight into C++ objects while plain scalars land in the message structs. Callbacks nest along
 * the record: the card fills its views, a view its attributes, and sub-cards and templates gather
 * in a staging record. A callback that returns false fails its own pb_decode and so each enclosing
 * one, which turns a single bad entry into a null result. The template table and the shared set
 * are built only after the outermost decode and the card's scalar check succeed.
 */
#include "map_modules/components/card_poi/poi_card_style_reader.h"

#include <pb_decode.h>

#include <utility>
#include <vector>

#include "style/card/card_style_table.h"
#include "style/card/poi_card_style_message.pb.h"

namespace veld {

namespace {

// The style's id field has 16 bits, so larger ids are refused before the cast: 65536 would
// otherwise wrap to 0 and select the main table instead of a child.
constexpr uint32_t kMaxStyleId = 0xFFFF;

// A text field's target and its limit.
struct TextTarget {
  // Not owned: the string must outlive the pb_decode call that fills it.
  std::string* out;
  size_t max;
};

// nanopb hands over a stream limited to this one field, so bytes_left is the text's length. The
// length is checked before the resize, so an oversized field never causes an allocation: with a
// limit of 1024, 1024 bytes pass and 1025 fail. An empty field gives an empty string, and a
// repeated one overwrites the earlier text.
bool ReadText(pb_istream_t* stream, const pb_field_t*, void** arg) {
  auto* target = static_cast<TextTarget*>(*arg);
  if (stream->bytes_left > target->max) return false;
  target->out->resize(stream->bytes_left);
  return pb_read(stream, reinterpret_cast<pb_byte_t*>(&(*target->out)[0]), stream->bytes_left);
}

// Stores only the target's address, so the target must stay in scope, and be bound, before
// pb_decode runs.
void BindText(pb_callback_t& field, TextTarget& target) {
  field.funcs.decode = &ReadText;
  field.arg = &target;
}

bool ReadAttribute(pb_istream_t* stream, const pb_field_t*, void** arg) {
  auto* item = static_cast<PoiCardStyleItem*>(*arg);
  std::string name;
  std::string value;
  TextTarget nameTarget{&name, kPoiCardTextMaxBytes};
  // Style texts are cut by the builder; a longer one is no style's.
  TextTarget valueTarget{&value, kPoiCardTextMaxBytes};
  CardStyle_PoiCardAttribute message = CardStyle_PoiCardAttribute_init_default;
  BindText(message.name, nameTarget);
  BindText(message.value, valueTarget);
  // An empty value is accepted, an empty name is not.
  if (!pb_decode(stream, CardStyle_PoiCardAttribute_fields, &message) || name.empty()) return false;
  // The limit counts distinct names: with 16 stored, a 17th name fails the record, while a repeat
  // of a stored name still passes and replaces its value.
  if (item->attributes.size() >= kPoiCardMaxAttributes && item->attributes.count(name) == 0) return false;
  item->attributes[name] = std::move(value);
  return true;
}

// Runs once per view in the record; views keep their encoded order. The item joins the style only
// when its own message decoded whole and gave it a name.
bool ReadView(pb_istream_t* stream, const pb_field_t*, void** arg) {
  auto* style = static_cast<PoiCardStyle*>(*arg);
  if (style->items.size() >= kPoiCardMaxViews) return false;
  auto item = std::make_shared<PoiCardStyleItem>();
  TextTarget nameTarget{&item->name, kPoiCardTextMaxBytes};
  CardStyle_PoiCardView message = CardStyle_PoiCardView_init_default;
  BindText(message.name, nameTarget);
  message.attributes.funcs.decode = &ReadAttribute;
  message.attributes.arg = item.get();
  if (!pb_decode(stream, CardStyle_PoiCardView_fields, &message) || item->name.empty()) return false;
  style->items.push_back(std::move(item));
  return true;
}

// Binds a layout style's callbacks to `style` (and `name`, its name).
void BindLayout(CardStyle_PoiCardLayoutStyle& message, PoiCardStyle& style, TextTarget& name) {
  // The name target comes from the caller because a local one here would be gone by the time
  // decoding starts.
  BindText(message.name, name);
  message.items.funcs.decode = &ReadView;
  message.items.arg = &style;
}

// The scalar fields of a decoded layout style; false for a card without
// name or a style id above 16 bits.
bool FinishLayout(const CardStyle_PoiCardLayoutStyle& message, PoiCardStyle& style) {
  // Call this only after pb_decode, when the name and the scalars are filled in. A record that
  // omits the card fails here too, as its name stays empty.
  if (style.name.empty() || message.styleId > kMaxStyleId) return false;
  style.anchor[0] = message.anchorX;
  style.anchor[1] = message.anchorY;
  style.defaultSide = message.has_defaultSide ? message.defaultSide : kPoiSideBottom;
  style.twoSided = message.twoSided;
  style.styleId = static_cast<uint16_t>(message.styleId);
  return true;
}

// A sub-card while it is read: `name` is the optional prefix name, whereas the template name sits
// in `style->name`. The style is still mutable here and becomes const in the finished set.
struct SubCardRead {
  std::string key;
  std::string name;
  std::shared_ptr<PoiCardStyle> style;
};

struct TemplateRead {
  std::string name;
  std::string text;
  uint16_t styleId = 0;
};

// Holds entries until the whole record has decoded, as their final containers are built
// afterwards.
struct RecordRead {
  std::vector<SubCardRead> subCards;
  std::vector<TemplateRead> templates;
};

bool ReadSubCard(pb_istream_t* stream, const pb_field_t*, void** arg) {
  auto* record = static_cast<RecordRead*>(*arg);
  if (record->subCards.size() >= kPoiCardMaxSubCards) return false;
  SubCardRead sub;
  sub.style = std::make_shared<PoiCardStyle>();
  TextTarget keyTarget{&sub.key, kPoiCardTextMaxBytes};
  TextTarget nameTarget{&sub.name, kPoiCardTextMaxBytes};
  TextTarget styleName{&sub.style->name, kPoiCardTextMaxBytes};
  CardStyle_PoiCardSubCard message = CardStyle_PoiCardSubCard_init_default;
  BindText(message.key, keyTarget);
  BindText(message.name, nameTarget);
  BindLayout(message.card, *sub.style, styleName);
  if (!pb_decode(stream, CardStyle_PoiCardSubCard_fields, &message)) return false;
  // The key is required because it indexes the finished maps.
  if (sub.key.empty() || !FinishLayout(message.card, *sub.style)) return false;
  record->subCards.push_back(std::move(sub));
  return true;
}

bool ReadTemplate(pb_istream_t* stream, const pb_field_t*, void** arg) {
  auto* record = static_cast<RecordRead*>(*arg);
  if (record->templates.size() >= kPoiCardMaxTemplates) return false;
  TemplateRead read;
  TextTarget nameTarget{&read.name, kPoiCardTextMaxBytes};
  TextTarget textTarget{&read.text, kPoiCardTemplateMaxBytes};
  CardStyle_PoiCardTemplate message = CardStyle_PoiCardTemplate_init_default;
  BindText(message.name, nameTarget);
  BindText(message.text, textTarget);
  if (!pb_decode(stream, CardStyle_PoiCardTemplate_fields, &message)) return false;
  if (read.name.empty() || message.styleId > kMaxStyleId) return false;
  read.styleId = static_cast<uint16_t>(message.styleId);
  record->templates.push_back(std::move(read));
  return true;
}

}  // namespace

PoiCardStyleSetRef ReadPoiCardStyle(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length == 0 || length > kPoiCardStyleMaxBytes) return nullptr;
  auto style = std::make_shared<PoiCardStyle>();
  RecordRead record;
  TextTarget name{&style->name, kPoiCardTextMaxBytes};
  CardStyle_PoiCardStyleRecord message = CardStyle_PoiCardStyleRecord_init_default;
  BindLayout(message.card, *style, name);
  message.subCards.funcs.decode = &ReadSubCard;
  message.subCards.arg = &record;
  message.templates.funcs.decode = &ReadTemplate;
  message.templates.arg = &record;
  pb_istream_t stream = pb_istream_from_buffer(bytes, length);
  if (!pb_decode(&stream, CardStyle_PoiCardStyleRecord_fields, &message)) return nullptr;
  if (!FinishLayout(message.card, *style)) return nullptr;

  auto table = std::make_shared<CZvCardStyleTable>();
  for (TemplateRead& t : record.templates) {
    // Templates with ids 0, 5 and 5 give one entry in the main table and one child table 5 with
    // two entries: the first 5 creates the child, the second finds it.
    if (t.styleId == 0) {
      table->addEntry(t.name, std::move(t.text));
      continue;
    }
    std::shared_ptr<CZvCardStyleTable> child = table->childTable(t.styleId, false);
    if (!child) {
      child = std::make_shared<CZvCardStyleTable>();
      table->addChildTable(t.styleId, child);
    }
    child->addEntry(t.name, std::move(t.text));
  }
  auto set = std::make_shared<PoiCardStyleSet>();
  for (SubCardRead& sub : record.subCards) {
    // A sub-card without a name gets no entry here, so a lookup by key must allow for a missing
    // one.
    if (!sub.name.empty()) set->subCardNames[sub.key] = sub.name;
    // When two sub-cards share a key, the later style replaces the earlier.
    set->subCards[sub.key] = std::move(sub.style);
  }
  set->style = std::move(style);
  set->table = std::move(table);
  return set;
}

}  // namespace veld
