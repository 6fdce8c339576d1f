/*
 * Turns the bytes of a style file's card container into one card style table. SheetValues walks
 * the protobuf wire format and copies out the matching entries; LoadCardStyles then sorts these by
 * style id, building the table from id 0 and attaching the rest as child sources. The overload for
 * a style table only fetches the raw bytes and passes them on.
 */
#include "style/framework/card_style_loader.h"

#include <pb_decode.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "map_base/core/style/map_style_file.pb.h"
#include "map_base/core/style/style_table.h"
#include "render/base/log.h"
#include "style/card/card_style_sheet.h"
#include "style/framework/style_framework_constants.h"

namespace veld {

namespace {

// The field of a style container that lists its style definitions.
constexpr uint32_t kContainerStylesField = 5;

// Frees what the decoder allocated for the message on every way out of a loop pass, including
// `break` and `continue`.
struct DecodedEntry {
  MapStyle_StyleTableEntry message = MapStyle_StyleTableEntry_init_zero;
  ~DecodedEntry() { pb_release(MapStyle_StyleTableEntry_fields, &message); }
};

// The values of the container's style entries named as card style sheets,
// in file order. Only those entries are decoded.
std::vector<std::string> SheetValues(const uint8_t* data, size_t length) {
  std::vector<std::string> values;
  pb_istream_t stream = pb_istream_from_buffer(data, length);
  while (stream.bytes_left > 0) {
    pb_wire_type_t type;
    uint32_t tag = 0;
    bool eof = false;
    if (!pb_decode_tag(&stream, &type, &tag, &eof)) break;
    // The wire type is checked along with the field number: field 5 as a length-delimited value
    // has the tag byte 0x2A (5 << 3 | 2). Other fields are skipped by their wire type, so they
    // cost no decoding.
    if (tag != kContainerStylesField || type != PB_WT_STRING) {
      if (!pb_skip_field(&stream, type)) break;
      continue;
    }
    pb_istream_t sub;
    if (!pb_make_string_substream(&stream, &sub)) break;
    DecodedEntry entry;
    const bool ok = pb_decode(&sub, MapStyle_StyleTableEntry_fields, &entry.message);
    // The substream is closed before `ok` is tested, because closing moves the parent stream past
    // this entry.
    if (!pb_close_string_substream(&stream, &sub) || !ok) {
      VITREL_LOGW(kCardStyleLogTag, "a style entry of the card container does not decode; no more card styles read");
      break;
    }
    // Name and value are pointers that stay null when the entry lacks the field, so both are
    // tested before use.
    if (entry.message.name == nullptr || strcmp(entry.message.name, kCardStyleSheetEntryName) != 0) continue;
    if (entry.message.value == nullptr) continue;
    values.emplace_back(reinterpret_cast<const char*>(entry.message.value->bytes), entry.message.value->size);
  }
  return values;
}

}  // namespace

std::shared_ptr<const CZvCardStyleTable> LoadCardStyles(const uint8_t* container, size_t length) {
  if (container == nullptr || length == 0) return nullptr;
  std::vector<std::string> values = SheetValues(container, length);
  std::shared_ptr<CZvCardStyleTable> table;
  std::vector<std::pair<uint16_t, std::string>> children;
  for (std::string& value : values) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
    uint16_t id = 0;
    if (!ReadCardStyleSheetId(bytes, value.size(), &id)) {
      VITREL_LOGW(kCardStyleLogTag, "a card style sheet of %zu bytes does not decode; left out", value.size());
      continue;
    }
    if (id != 0) {
      // The sheet is only moved aside here, since it may come before the sheet of id 0 in the
      // file.
      children.emplace_back(id, std::move(value));
      continue;
    }
    if (table) {
      VITREL_LOGW(kCardStyleLogTag, "a second card style sheet of style id 0; left out");
      continue;
    }
    // If this yields null, `table` stays empty and a later sheet of id 0 still gets its turn.
    table = ReadCardStyleSheet(bytes, value.size(), 0, nullptr);
  }
  // Children need a table to hang on, so without id 0 they are dropped too.
  if (!table) return nullptr;
  for (auto& child : children) table->addChildSource(child.first, std::move(child.second));
  return table;
}

std::shared_ptr<const CZvCardStyleTable> LoadCardStyles(const maco::StyleTable* table) {
  if (table == nullptr) return nullptr;
  // `raw` shares ownership of the contents, which keeps the bytes valid throughout the call below.
  std::shared_ptr<const std::string> raw = table->GetRawContents(style_framework::kStyleKindCard);
  if (!raw || raw->empty()) return nullptr;
  return LoadCardStyles(reinterpret_cast<const uint8_t*>(raw->data()), raw->size());
}

}  // namespace veld
