// The reader of card style sheets (card_style_sheet.proto): one encoded
// CardStyleSheet, as a style file's card container carries it, becomes a
// card style table: its card styles by style key with their records, the
// templates (layout texts and element lists), elements, anchors and rules,
// and a data store holding the interned template names, the extra-element
// objects and the encoded materials (decoded on first read).
//
// The bytes come from style files: the reader answers null, with a log
// line, for anything it cannot read whole (null or empty bytes, more than
// kCardSheetMaxBytes, a malformed message, a required field missing, a
// count or text beyond the limits below, a number outside its field's
// range, another style id than the one asked for). Nothing is handed out
// before the sheet was read whole. A template that names an element the
// sheet does not hold, or a record that names a template it does not hold,
// is kept (its cards leave the element out, or the record selects nothing)
// and logged once here.
//
// Any thread; the table is immutable once read, but for its child tables.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "style/card/card_style_table.h"

namespace veld {

// The name of the style table entries of a card container that hold card
// style sheets.
inline constexpr char kCardStyleSheetEntryName[] = "card_style";

// Limits of a sheet.
inline constexpr size_t kCardSheetMaxBytes = 256 * 1024;
inline constexpr size_t kCardSheetMaxStyles = 256;
inline constexpr size_t kCardSheetMaxRecords = 64;
inline constexpr size_t kCardSheetMaxEntries = 16;
inline constexpr size_t kCardSheetMaxTemplates = 256;
inline constexpr size_t kCardSheetMaxTemplateElements = 64;
inline constexpr size_t kCardSheetMaxElements = 1024;
inline constexpr size_t kCardSheetMaxAttributes = 32;
inline constexpr size_t kCardSheetMaxAnchors = 256;
inline constexpr size_t kCardSheetMaxRules = 256;
inline constexpr size_t kCardSheetMaxObjects = 256;
inline constexpr size_t kCardSheetMaxMaterials = 256;
inline constexpr size_t kCardSheetMaxExtraElements = 16;
// The longest name (of a template, an element, an attribute) and attribute
// value, and the longest template text, in bytes.
inline constexpr size_t kCardSheetNameMaxBytes = 256;
inline constexpr size_t kCardSheetValueMaxBytes = 1024;
inline constexpr size_t kCardSheetTextMaxBytes = 16 * 1024;

// The table of a sheet of style id `styleId`. With a parent table (a child
// sheet), the table's store begins with the parent store's strings (so a
// record's template ids name the same templates in both) and asks the
// parent's store for what it lacks.
std::shared_ptr<CZvCardStyleTable> ReadCardStyleSheet(const uint8_t* bytes, size_t length, uint16_t styleId,
                                                      const CZvCardStyleTable* parent);

// The style id of a sheet (its own field, 0 when absent); false when the
// bytes do not decode as a sheet or are longer than kCardSheetMaxBytes.
bool ReadCardStyleSheetId(const uint8_t* bytes, size_t length, uint16_t* styleId);

}  // namespace veld
