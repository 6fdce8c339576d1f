/*
 * Turns the encoded bytes of a card style sheet into a filled style table, or into null with a log
 * line that names the reason. ReadCardStyleSheet decodes the whole message, compares its style id,
 * seeds the new table from a parent if there is one and lets SheetReader copy the parts over one
 * by one. The reader checks counts, text lengths and number ranges before it stores a part, and
 * the first failed check ends the reading. References to elements or templates that the sheet does
 * not hold are only logged in templates and entries. ReadCardStyleSheetId finds the style id
 * alone, without building a table.
 */
#include "style/card/card_style_sheet.h"

#include <pb_decode.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "render/base/log.h"
#include "style/card/card_rule_set.h"
#include "style/card/card_style_sheet.pb.h"

namespace veld {

namespace {

// Message fields are wider than the table's; values are checked against these limits before they
// are narrowed, since a cast alone would turn 256 into 0 in eight bits.
constexpr uint32_t kMaxSixteenBits = 0xFFFF;
constexpr uint32_t kMaxEightBits = 0xFF;
// The field number of the sheet's style id.
constexpr uint32_t kSheetStyleIdField = 1;

// The decoded message, released whatever happens.
struct DecodedSheet {
  // Starts zeroed so that pb_release finds no stray pointers, even when decoding stops early.
  // Everything the table keeps has to be copied out before this object goes.
  CardStyle_CardStyleSheet message = CardStyle_CardStyleSheet_init_zero;
  ~DecodedSheet() { pb_release(CardStyle_CardStyleSheet_fields, &message); }
};

// Reads one sheet into a table; every check failing names what failed.
class SheetReader {
 public:
  // Holds references only, so the decoded message and the table must both outlive the reader.
  SheetReader(const CardStyle_CardStyleSheet& sheet, CZvCardStyleTable& table) : sheet_(sheet), table_(table) {}

  bool Read() {
    // The order matters: templates look up elements by number, and styles look up templates by
    // name. The && chain stops at the first failure, so its reason is the one reported.
    return ReadElements() && ReadObjects() && ReadAnchors() && ReadRules() && ReadTemplates() && ReadMaterials() &&
           ReadStyles();
  }
  const char* failure() const { return failure_; }

 private:
  // Returns false in every case, so a check can report and leave in one statement. Only the
  // pointer is kept, so pass string literals.
  bool Fail(const char* what) {
    failure_ = what;
    return false;
  }
  // A text of 1 to `max` bytes (`optional`: absent or empty allowed).
  static bool TextOk(const char* text, size_t max, bool optional) {
    if (text == nullptr) return optional;
    // Looking one byte past the limit tells a text of exactly `max` bytes from a longer one
    // without scanning the rest. With max 4, "abcd" gives 4 and passes, while "abcde" gives 5 and
    // fails.
    const size_t n = strnlen(text, max + 1);
    return n <= max && (optional || n > 0);
  }

  // Shared by the numbered elements and the store's objects. `out` is set only on success, so a
  // refused element never reaches the table or the store.
  bool ReadElement(const CardStyle_CardSheetElement& in, vitrel::SmartPtr<CardStyleElement>* out) {
    if (!TextOk(in.name, kCardSheetNameMaxBytes, false)) return Fail("an element without a name or with a long one");
    if (in.attributes_count > kCardSheetMaxAttributes) return Fail("an element with too many attributes");
    auto element = vitrel::SmartPtr<CardStyleElement>::Adopt(new CardStyleElement(in.name));
    for (pb_size_t i = 0; i < in.attributes_count; ++i) {
      const CardStyle_CardSheetAttribute& attribute = in.attributes[i];
      if (!TextOk(attribute.name, kCardSheetNameMaxBytes, false) ||
          !TextOk(attribute.value, kCardSheetValueMaxBytes, true)) {
        return Fail("an attribute without a name, or a long name or value");
      }
      // An absent value becomes an empty text, since a std::string cannot be assigned from null.
      // When a name occurs twice in one element, the later value wins.
      element->attributes[attribute.name] = attribute.value != nullptr ? attribute.value : "";
    }
    *out = std::move(element);
    return true;
  }

  bool ReadElements() {
    if (sheet_.elements_count > kCardSheetMaxElements) return Fail("too many elements");
    for (pb_size_t i = 0; i < sheet_.elements_count; ++i) {
      vitrel::SmartPtr<CardStyleElement> element;
      if (!ReadElement(sheet_.elements[i], &element)) return false;
      // Templates refer to elements by number, so a repeated number would be ambiguous and refuses
      // the sheet.
      if (table_.elementByNumber(sheet_.elements[i].number)) return Fail("two elements of one number");
      table_.addElement(sheet_.elements[i].number, std::move(element));
    }
    return true;
  }

  bool ReadObjects() {
    if (sheet_.objects_count > kCardSheetMaxObjects) return Fail("too many objects");
    for (pb_size_t i = 0; i < sheet_.objects_count; ++i) {
      vitrel::SmartPtr<CardStyleElement> element;
      if (!ReadElement(sheet_.objects[i].element, &element)) return false;
      // Unlike elements, objects may repeat an id without failing the sheet: AddObject keeps the
      // first one and drops the later. The local reference keeps the element alive during the
      // call.
      table_.dataStore()->AddObject(sheet_.objects[i].id, CardStyleObjectRef(element.Get()));
    }
    return true;
  }

  bool ReadAnchors() {
    if (sheet_.anchors_count > kCardSheetMaxAnchors) return Fail("too many anchors");
    for (pb_size_t i = 0; i < sheet_.anchors_count; ++i) {
      const CardStyle_CardSheetAnchor& anchor = sheet_.anchors[i];
      table_.addAnchor(anchor.id, {anchor.first, anchor.second});
    }
    return true;
  }

  bool ReadRules() {
    if (sheet_.rules_count > kCardSheetMaxRules) return Fail("too many rules");
    for (pb_size_t i = 0; i < sheet_.rules_count; ++i) {
      // Texts are only stored here, not compiled, so a text with a bad rule line does not refuse
      // the sheet.
      const CardStyle_CardSheetRules& rules = sheet_.rules[i];
      // The rule language refuses a long text itself (with its log line);
      // a text past its limit cannot be rules.
      if (!TextOk(rules.text, kCardRuleMaxTextBytes, true)) return Fail("a rules text too long to be rules");
      if (rules.flag > kMaxEightBits) return Fail("a rules flag above 255");
      // An absent text is added as an empty one instead of being skipped, so the table receives as
      // many rules, in the same order, as the sheet lists. Records refer to their rules by number.
      table_.addRules({rules.text != nullptr ? rules.text : "", static_cast<uint8_t>(rules.flag)});
    }
    return true;
  }

  bool ReadTemplates() {
    if (sheet_.templates_count > kCardSheetMaxTemplates) return Fail("too many templates");
    for (pb_size_t i = 0; i < sheet_.templates_count; ++i) {
      const CardStyle_CardSheetTemplate& in = sheet_.templates[i];
      if (!TextOk(in.name, kCardSheetNameMaxBytes, false)) return Fail("a template without a name or with a long one");
      if (!TextOk(in.text, kCardSheetTextMaxBytes, false)) return Fail("a template without a text or with a long one");
      if (in.elements_count > kCardSheetMaxTemplateElements) return Fail("a template of too many elements");
      if (in.flag > kMaxEightBits) return Fail("a template flag above 255");
      // Entries find their template by name, so names must be unique within the sheet.
      if (table_.findTemplate(in.name) != nullptr) return Fail("two templates of one name");
      CardStyleTemplate record;
      record.elementNumbers.assign(in.elements, in.elements + in.elements_count);
      record.defaultAnchorId = in.anchorId;
      record.value = in.value;
      record.flag = static_cast<uint8_t>(in.flag);
      for (int32_t number : record.elementNumbers) {
        // A missing element only gives a warning; its number stays in the record, so users of
        // elementNumbers must expect numbers without an element.
        if (!table_.elementByNumber(number)) {
          VITREL_LOGW(kCardStyleLogTag, "card template %s names element %d, which its sheet does not hold", in.name,
                      number);
        }
      }
      // The text and the record go in under the same name and belong together: add or rename both.
      // Interning the name as well gives it an id even if no entry uses it; the length check above
      // rules out an empty name, for which Intern would give no id.
      table_.addEntry(in.name, in.text);
      table_.addTemplate(in.name, std::move(record));
      table_.dataStore()->Intern(in.name);
    }
    return true;
  }

  bool ReadMaterials() {
    if (sheet_.materials_count > kCardSheetMaxMaterials) return Fail("too many materials");
    for (pb_size_t i = 0; i < sheet_.materials_count; ++i) {
      const CardStyle_CardSheetMaterial& material = sheet_.materials[i];
      std::vector<uint8_t> bytes;
      // A byte block's length fits 16 bits (the decoder's size type), below
      // the store's limit of an encoded material.
      static_assert(kCardMaterialMaxEncodedBytes > UINT16_MAX, "a decoded material always fits the store");
      // A material without data is still added, with no bytes. The id then counts as held, so
      // GetMaterial answers null for it instead of asking the parent or giving the default
      // material.
      if (material.data != nullptr) {
        bytes.assign(material.data->bytes, material.data->bytes + material.data->size);
      }
      // Decoded (and checked) on first read.
      table_.dataStore()->AddEncoded(material.id, std::move(bytes));
    }
    return true;
  }

  // Fills a slot that the caller has already made. A template name the sheet lacks is logged but
  // still interned, so the entry gets a valid nameId; extra element ids are copied without being
  // looked up.
  bool ReadEntry(const CardStyle_CardSheetEntry& in, CardTemplateEntry* out) {
    if (!TextOk(in.templateName, kCardSheetNameMaxBytes, false)) {
      return Fail("an entry without a template name or with a long one");
    }
    if (in.extraElements_count > kCardSheetMaxExtraElements) return Fail("an entry of too many extra elements");
    if (table_.findTemplate(in.templateName) == nullptr) {
      VITREL_LOGW(kCardStyleLogTag, "card record names template %s, which its sheet does not hold", in.templateName);
    }
    out->nameId = table_.dataStore()->Intern(in.templateName);
    out->anchorId = in.anchorId;
    out->extraElementIds.assign(in.extraElements, in.extraElements + in.extraElements_count);
    return true;
  }

  bool ReadRecord(const CardStyle_CardSheetRecord& in, CardStyle& style) {
    if (in.entries_count > kCardSheetMaxEntries) return Fail("a record of too many entries");
    if (in.subState > kMaxEightBits || in.flag > kMaxEightBits) return Fail("a record's sub-state or flag above 255");
    // Both ends of the range are inclusive, so equal levels are a valid range of one level. The
    // order check matters because recordAt could never match a reversed range.
    if (in.minLevel > kMaxSixteenBits || in.maxLevel > kMaxSixteenBits || in.minLevel > in.maxLevel) {
      return Fail("a record of a bad level range");
    }
    auto record = CardTemplateRecordRef::Adopt(new CardTemplateRecord());
    record->id = in.id;
    record->minLevel = static_cast<uint16_t>(in.minLevel);
    record->maxLevel = static_cast<uint16_t>(in.maxLevel);
    // Every negative number means no rules and is stored as kCardStyleNoId, so -5 becomes -1.
    // Relaxed order is enough because no other thread can see the record yet.
    record->rulesIndex.store(in.rules < 0 ? kCardStyleNoId : in.rules, std::memory_order_relaxed);
    record->flag = static_cast<uint8_t>(in.flag);
    // Sized before the loop, so that the slot addresses handed to ReadEntry stay valid.
    record->entries.resize(in.entries_count);
    for (pb_size_t i = 0; i < in.entries_count; ++i) {
      if (!ReadEntry(in.entries[i], &record->entries[i])) return false;
    }
    // Records of one state and sub-state are kept in sheet order, and recordAt takes the first
    // match. With ranges 3 to 10 and then 8 to 15, level 9 gets the first record.
    style.addRecord(in.state, static_cast<uint8_t>(in.subState), std::move(record));
    return true;
  }

  bool ReadStyles() {
    if (sheet_.styles_count > kCardSheetMaxStyles) return Fail("too many styles");
    for (pb_size_t i = 0; i < sheet_.styles_count; ++i) {
      const CardStyle_CardSheetStyle& in = sheet_.styles[i];
      if (in.subStyleId > kMaxSixteenBits) return Fail("a sub-style id above 16 bits");
      if (in.records_count > kCardSheetMaxRecords) return Fail("a style of too many records");
      const uint64_t key = CardStyleKey(in.styleId, in.subId);
      // Checked before the records are read, so a repeated style fails early. The style itself is
      // added only after all its records have been accepted.
      if (table_.indexOf(key) != kCardStyleNoId) return Fail("two styles of one key");
      auto style = CardStyleRef::Adopt(new CardStyle());
      style->subStyleId = static_cast<uint16_t>(in.subStyleId);
      style->forcedState = in.forcedState;
      style->mode = in.mode;
      style->modeFallback = in.modeFallback;
      for (pb_size_t r = 0; r < in.records_count; ++r) {
        if (!ReadRecord(in.records[r], *style)) return false;
      }
      table_.addStyle(key, std::move(style));
    }
    return true;
  }

  const CardStyle_CardStyleSheet& sheet_;
  CZvCardStyleTable& table_;
  const char* failure_ = "";
};

}  // namespace

// Walks the top-level fields and skips all but the style id, which is much cheaper than a full
// decode. The walk goes on to the end of the bytes, so broken framing after the id is still
// noticed.
bool ReadCardStyleSheetId(const uint8_t* bytes, size_t length, uint16_t* styleId) {
  if (bytes == nullptr || length == 0 || length > kCardSheetMaxBytes) return false;
  // Stays 0 when the sheet carries no style id.
  uint32_t found = 0;
  pb_istream_t stream = pb_istream_from_buffer(bytes, length);
  while (stream.bytes_left > 0) {
    pb_wire_type_t type;
    uint32_t tag = 0;
    bool eof = false;
    if (!pb_decode_tag(&stream, &type, &tag, &eof)) return eof;
    // The bytes 08 07 are field 1 as a varint with value 7. Field 1 in another wire type is
    // skipped like an unknown field, and of several ids the last one counts.
    if (tag == kSheetStyleIdField && type == PB_WT_VARINT) {
      uint64_t value = 0;
      if (!pb_decode_varint(&stream, &value)) return false;
      if (value > kMaxSixteenBits) return false;
      found = static_cast<uint32_t>(value);
    } else if (!pb_skip_field(&stream, type)) {
      return false;
    }
  }
  if (styleId != nullptr) *styleId = static_cast<uint16_t>(found);
  return true;
}

// CZvCardStyleTable::childTable calls this with its child lock held and itself as `parent`. Do not
// call the parent's child table methods from here: they would lock the same mutex again.
std::shared_ptr<CZvCardStyleTable> ReadCardStyleSheet(const uint8_t* bytes, size_t length, uint16_t styleId,
                                                      const CZvCardStyleTable* parent) {
  if (bytes == nullptr || length == 0 || length > kCardSheetMaxBytes) {
    VITREL_LOGW(kCardStyleLogTag, "card style sheet of %zu bytes refused", length);
    return nullptr;
  }
  DecodedSheet decoded;
  pb_istream_t stream = pb_istream_from_buffer(bytes, length);
  if (!pb_decode(&stream, CardStyle_CardStyleSheet_fields, &decoded.message)) {
    VITREL_LOGW(kCardStyleLogTag, "card style sheet refused: %s", PB_GET_ERROR(&stream));
    return nullptr;
  }
  // Catches a sheet filed under the wrong id before any table is built.
  if (decoded.message.styleId != styleId) {
    VITREL_LOGW(kCardStyleLogTag, "card style sheet of style id %u refused where %u was asked for",
                static_cast<unsigned>(decoded.message.styleId), static_cast<unsigned>(styleId));
    return nullptr;
  }
  auto table = std::make_shared<CZvCardStyleTable>();
  if (parent != nullptr && parent->dataStore()) {
    const std::shared_ptr<CardStyleDataStore>& from = parent->dataStore();
    const size_t count = from->StringCount();
    // GetString and Find do not ask the parent, so its strings are copied. Doing this first and in
    // id order gives them the same ids in an empty child store: with parent strings 0 and 1, the
    // sheet's first new name gets 2. Strings the parent interns later are not shared.
    for (size_t i = 0; i < count; ++i) table->dataStore()->Intern(from->GetString(static_cast<int32_t>(i)));
    table->dataStore()->SetParent(from);
  }
  SheetReader reader(decoded.message, *table);
  // A failure may leave the table partly filled; returning null drops it, so callers only ever get
  // a completely read table.
  if (!reader.Read()) {
    VITREL_LOGW(kCardStyleLogTag, "card style sheet of style id %u refused: %s", static_cast<unsigned>(styleId),
                reader.failure());
    return nullptr;
  }
  return table;
}

}  // namespace veld
