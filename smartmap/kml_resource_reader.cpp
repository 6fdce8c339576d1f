// The resource, image and style readers of the scene record walk.
#include <memory>
#include <string>

#include "glyph/resource/map_image.h"
#include "glyph/resource/map_resource_cache.h"
#include "glyph/text/string_hash_key.h"
#include "qtk/clock.h"
#include "smartmap/kml_parser.h"
#include "smartmap/smart_log.h"
#include "smartmap/smart_styles.h"

namespace smartmap {

namespace {

// Image types and usage of an image record.
constexpr int32_t kImageTypeNinePatch = 1;
constexpr int32_t kImageTypeTwo = 2;
constexpr uint32_t kImageUsageCard = 1;
// Record id values of a style record: its styles, and its style data.
constexpr int32_t kStyleIdValueStyles = 0;
constexpr int32_t kStyleIdValueData = 2;
// Stands in for an icon colour the record leaves out, both for plain icon styles and for the
// background icon of a label.
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// Keeps the low 32 bits of the stored colour, so 0x1FF00FF00 becomes 0xFF00FF00. The caller picks
// the value for a missing colour: 0 for style parameters and label borders, opaque white for
// icons.
uint32_t LowColor(bool present, const smartmap_rec_Color& color, uint32_t absent) {
  return present ? static_cast<uint32_t>(static_cast<uint64_t>(color.colour_value) & 0xFFFFFFFFu) : absent;
}

// The record's bytes when it says it has `size` of them and holds at least
// that many; a size beyond the bytes present refuses the record.
bool SizedBytes(const smartmap_pb_slot& data, int32_t size, std::string_view& out) {
  std::string_view bytes = RecordText(data);
  // The test for size < 1 has to come before the cast, since a negative size would turn into a
  // huge size_t. On refusal out is left untouched, so a caller's empty view stays empty and logs
  // as size 0.
  if (!RecordHas(data) || size < 1 || static_cast<size_t>(size) > bytes.size()) return false;
  // A size below the bytes present trims the view: size 8 over 10 bytes yields the first 8. The
  // view owns nothing, so the record must outlive its use.
  out = bytes.substr(0, static_cast<size_t>(size));
  return true;
}

// Gives every resource record a fresh object with its query already in uri. Callers then test uri
// to decide whether a record without usable bytes is still worth registering.
std::shared_ptr<zrc::MapAsyncData> NewResource(const smartmap_pb_slot& query) {
  auto resource = std::make_shared<zrc::MapAsyncData>();
  resource->uri = RecordString(query);
  return resource;
}

void CopyBytes(zrc::MapAsyncData& resource, std::string_view bytes) {
  // SetData takes a non-const pointer, hence the const_cast. The bytes still belong to the record
  // that the view was cut from.
  resource.SetData(const_cast<char*>(bytes.data()), bytes.size(), false);
}

}  // namespace

// Registers each record under its resource id when it brings usable bytes or, failing that, a
// query to fetch by. Records with neither are skipped, and one bad record does not stop the rest
// of the list.
void KmlParser::ParserLottieResourceList(const smartmap_rec_smartmap_proto_lottie_LottieResourceList& list) {
  CZvSmartMapResourceManager* manager = m_cache->resourceManager();
  RecordList<smartmap_rec_LottieResource> records(list.resources);
  // An empty list returns before the closing log, so no size line is written for it.
  if (records.empty()) return;
  for (const smartmap_rec_LottieResource& record : records) {
    std::shared_ptr<zrc::MapAsyncData> resource = NewResource(record.http_query);
    // The flag counts when it is both present and true; a record without it is treated as holding
    // a packed archive.
    const bool unpacked = record.has_stored_unpacked && record.stored_unpacked;
    std::string_view bytes;
    bool hasData = false;
    // A record marked as unpacked has its bytes looked at even when data_present is false. With
    // neither mark set the bytes are ignored and the query alone decides.
    if (unpacked || record.data_present) {
      // A failed size check has two outcomes. With 60 bytes present and data_size 100 the record
      // is dropped even if it has a query; with data_size 0, or no bytes at all, it goes on and
      // can still be registered by its query.
      if (!SizedBytes(record.data, record.data_size, bytes)) {
        // A size beyond the bytes present refuses the record.
        if (RecordHas(record.data) && record.data_size > 0) continue;
      } else {
        hasData = true;
      }
    }
    if (hasData) {
      // Unpacked bytes go into the resource's data as they are, while a packed archive is expanded
      // into its json text. A reader of the resource therefore finds the content in a different
      // member for each form.
      if (unpacked) {
        CopyBytes(*resource, bytes);
      } else {
        SmartMapHelper::UnzipResourcePackage(reinterpret_cast<const uint8_t*>(bytes.data()),
                                             static_cast<int32_t>(bytes.size()), resource->json, nullptr, false);
      }
    } else if (resource->uri.empty()) {
      // With no bytes and no query there is nothing to show or fetch, so the id is not registered.
      continue;
    }
    const std::string id = RecordString(record.resource_id);
    // The resource is filled before this call, so the manager receives it with its data or json
    // and its uri in place.
    manager->AddResource(id, resource);
    SMART_LOGI("[this=%p]lottieData.m_dataID: %s, size: %d, httpQuery: %s \n", static_cast<void*>(this), id.c_str(),
               static_cast<int>(bytes.size()), resource->uri.c_str());
  }
  // The size logged is that of the record list, so it also counts the records skipped above.
  SMART_LOGI("[this=%p]lottieResourceSize %d \n", static_cast<void*>(this), static_cast<int>(records.size()));
}

namespace {

// The particle, skeleton and video resources: data copied when present.
template <typename Record>
bool AddCopiedResource(CZvSmartMapResourceManager* manager, const Record& record, bool present, int32_t size,
                       const smartmap_pb_slot& query, const char* format, const void* parser) {
  // The shared path of the three list readers below. It follows the same refusal rules as the
  // lottie reader but has no archive step: the bytes go into the resource as they stand.
  std::shared_ptr<zrc::MapAsyncData> resource = NewResource(query);
  std::string_view bytes;
  bool hasData = false;
  if (present) {
    if (SizedBytes(record.data, size, bytes)) {
      // From here on the bytes win over the query as the reason to register; the query still
      // travels along in uri.
      hasData = true;
    } else if (RecordHas(record.data) && size > 0) {
      return false;  // a size beyond the bytes present
    }
  }
  if (hasData) {
    // Runs only after the size check passed, so the view is never empty here.
    CopyBytes(*resource, bytes);
  } else if (resource->uri.empty()) {
    // A record with no usable bytes and no query is left out; the false result tells that nothing
    // was added.
    return false;
  }
  const std::string id = RecordString(record.resource_id);
  manager->AddResource(id, resource);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The format comes from the caller, which is why the non-literal warning is switched off around
  // this call. Each format passed in must take a pointer, a string, an int and a string in that
  // order, or the arguments are misread.
  SmartLog(vitrel::kLogLevelInfo, kSmartLogTag, __PRETTY_FUNCTION__, __LINE__, format, parser, id.c_str(),
           static_cast<int>(bytes.size()), resource->uri.c_str());
#pragma GCC diagnostic pop
  return true;
}

}  // namespace

// Passes the record's own data_present on, so bytes that are not marked present are ignored and
// the record needs a query to be registered.
void KmlParser::ParserParticleResourceList(const smartmap_rec_smartmap_proto_particle_ParticleResourceList& list) {
  RecordList<smartmap_rec_ParticleResource> records(list.resources);
  if (records.empty()) return;
  for (const smartmap_rec_ParticleResource& record : records) {
    // The result is not needed: a refused record is passed over and the loop goes on with the next
    // one.
    AddCopiedResource(m_cache->resourceManager(), record, record.data_present, record.data_size, record.http_query,
                      "[this=%p]particleData.m_dataID %s, size: %d, httpQuery: %s \n", this);
  }
  SMART_LOGI("[this=%p]particleResourceSize %d \n", static_cast<void*>(this), static_cast<int>(records.size()));
}

void KmlParser::ParserSkeletonResourceList(const smartmap_rec_smartmap_proto_skeleton_SkeletonResourceList& list) {
  RecordList<smartmap_rec_SkeletonResource> records(list.resources);
  if (records.empty()) return;
  for (const smartmap_rec_SkeletonResource& record : records) {
    // The presence argument is fixed to true here, so the size check alone decides whether the
    // bytes are used. A size of 0 falls back to the query.
    AddCopiedResource(m_cache->resourceManager(), record, true, record.data_size, record.http_query,
                      "[this=%p]skeletonData.m_dataID %s, size: %d, httpQuery: %s \n", this);
  }
  SMART_LOGI("[this=%p]skeletonResourceSize %d \n", static_cast<void*>(this), static_cast<int>(records.size()));
}

void KmlParser::ParserVideoResourceList(const smartmap_rec_smartmap_proto_video_VideoResourceList& list) {
  RecordList<smartmap_rec_VideoResource> records(list.resources);
  if (records.empty()) return;
  for (const smartmap_rec_VideoResource& record : records) {
    // Like the particle reader, this leaves the decision to look at the bytes to the record's
    // data_present mark.
    AddCopiedResource(m_cache->resourceManager(), record, record.data_present, record.data_size, record.http_query,
                      "[this=%p]videoData.m_dataID %s, size: %d, httpQuery: %s \n", this);
  }
  SMART_LOGI("[this=%p]videoResourceSize %d \n", static_cast<void*>(this), static_cast<int>(records.size()));
}

void KmlParser::ParserImageList(const smartmap_rec_smartmap_proto_kml_base_ImageList& list) {
  for (const smartmap_rec_smartmap_proto_kml_base_Image& image :
       RecordList<smartmap_rec_smartmap_proto_kml_base_Image>(list.images)) {
    std::string name;
    // An image id of 0 keeps the name from the record, since renaming starts at 1. The name handed
    // back is not used here.
    ParserImage(image, name, 0);
  }
}

// Adds one image to the cache and hands back through name the name it is filed under. The result
// is true when that name is the record's own and false when it was made from imageId, so a caller
// can refer to the image by the right name.
bool KmlParser::ParserImage(const smartmap_rec_smartmap_proto_kml_base_Image& image, std::string& name,
                            int64_t imageId) {
  // Set before the checks, so the caller has the record's name even when the image is refused for
  // a size beyond its bytes.
  name = RecordString(image.image_name);
  std::string_view bytes;
  const bool hasData = SizedBytes(image.image_data, image.data_size_in_bytes, bytes);
  // A size beyond the bytes present refuses the record.
  if (!hasData && RecordHas(image.image_data) && image.data_size_in_bytes > 0) return true;
  bool ownName = true;
  // An image with bytes and an id of at least 1 is named by that id: id 42 gives the name "42" and
  // the result false. Without bytes the record's own name stays, whatever the id.
  if (hasData && imageId >= 1) {
    name = std::to_string(imageId);
    ownName = false;
  }
  const uint32_t usage = image.has_usage_type ? image.usage_type : 0;
  // Image types 0 and 1 give kind 2, type 2 gives kind 1 and other types give 0. The value goes
  // into the log below and is not stored on the image.
  const int32_t kind = (image.image_type == 0 || image.image_type == kImageTypeNinePatch) ? 2
                       : image.image_type == kImageTypeTwo                                ? 1
                                                                                          : 0;
  const std::string query = RecordString(image.http_query);
  SMART_LOGI(
      "[this=%p]imageName = %s size = %d, httpQuery = %s, nImageType = %d, bUsedForCard = %d, bNeedDecoded = %d, "
      "m_bIsNinePatch = %d, eUsageType = %d, groundImageGuid = %ld, pImageData = %p, bNameFromData = %d \n",
      static_cast<void*>(this), name.c_str(), static_cast<int>(bytes.size()), query.c_str(), kind,
      usage == kImageUsageCard ? 1 : 0, usage != kImageUsageCard ? 1 : 0,
      image.image_type == kImageTypeNinePatch ? 1 : 0, static_cast<int>(usage), static_cast<long>(imageId),
      static_cast<const void*>(bytes.data()), ownName ? 1 : 0);
  // A name without bytes is enough to register an image, and so are bytes without a name. Only a
  // record with neither adds nothing.
  if (!name.empty() || hasData) {
    auto made = std::make_shared<zrc::CZvMapImage>();
    // An image known by name alone skips this and carries just its name and its redirect query.
    if (hasData) made->initWithImageData(bytes.data(), bytes.size());
    made->SetNinePatchFlag(image.image_type == kImageTypeNinePatch);
    // The hash key must match the final name, so this comes after the possible renaming to the
    // image id.
    made->SetName(name, veld::StringToHashKey(name));
    made->SetRedirectName(query);
    made->SetTime(static_cast<uint64_t>(qtk::WallClockMillis()));
    // Images are appended without looking for an earlier one of the same name, so two records with
    // one name leave two entries in list order.
    m_cache->m_images.push_back(std::move(made));
  }
  return ownName;
}

// Turns each style map into a table from a pair's key to the hashed urls of its styles, and hands
// the table to the manager under the map's id. It does nothing unless styles are looked up by url.
void KmlParser::ParserStyleMap(const smartmap_proto_kml_Document& document) {
  CZvSmartMapResourceManager* manager = m_cache->resourceManager();
  if (!m_styleByUrl || manager == nullptr) return;
  RecordList<smartmap_rec_StyleMap> maps(document.style_maps);
  int index = 0;
  for (const smartmap_rec_StyleMap& map : maps) {
    const std::string id = RecordString(map.style_map_id);
    SmartStyleMap table;
    for (const smartmap_rec_Pair& pair : RecordList<smartmap_rec_Pair>(map.pairs)) {
      // A pair without a key could not be looked up in the table, so it is skipped together with
      // its urls.
      if (!RecordHas(pair.key)) continue;
      const std::string key = RecordString(pair.key);
      std::vector<uint64_t> hashes;
      // The single url goes in first and the further ones follow in record order: a style_url of A
      // with further urls B and C gives the hashes of A, B, C. A pair with no url at all still
      // gets an entry with an empty list.
      if (RecordHas(pair.style_url)) hashes.push_back(SmartStyleKey(RecordString(pair.style_url)));
      SMART_LOGI("[this=%p]StyleMap[%d]: %s - [%d] key[%s] - styleUrl[%s]", static_cast<void*>(this), index, id.c_str(),
                 0, key.c_str(), RecordString(pair.style_url).c_str());
      // Numbers the further urls in the log; the hash list itself needs no index.
      int further = 0;
      for (std::string_view url : RecordTexts(pair.further_style_urls)) {
        hashes.push_back(SmartStyleKey(std::string(url)));
        SMART_LOGI("[this=%p]StyleMap[%d]: %s - [%d]: key[%s] - styleUrls[%d][%s]", static_cast<void*>(this), index,
                   id.c_str(), 0, key.c_str(), further++, std::string(url).c_str());
      }
      table.emplace(key, std::move(hashes));  // a later pair of one key keeps the first
    }
    // Every map is handed over, including one whose pairs were all skipped, which arrives as an
    // empty table.
    manager->SetStyleMap(id, table);
    ++index;
  }
  SMART_LOGI("[this=%p]nStyleMapCount %d \n", static_cast<void*>(this), static_cast<int>(maps.size()));
}

// Fills one style record per style id with the parts present, in the order card, icon, label,
// parameters. It keeps to the same switch as the style maps, so both are read or neither is.
void KmlParser::ParserStyle(const smartmap_proto_kml_Document& document) {
  CZvSmartMapResourceManager* manager = m_cache->resourceManager();
  if (!m_styleByUrl || manager == nullptr) return;
  RecordList<smartmap_rec_Style> styles(document.styles);
  for (const smartmap_rec_Style& style : styles) {
    const std::string id = RecordString(style.style_id);
    // An existing record is extended instead of replaced, so when the lookup finds an earlier
    // record of the same id, the parts of both gather in it.
    SmartStylePtr record = manager->FindStyleRecord(id);
    if (!record) {
      record = vitrel::MakeSmart<maco::CMapStyleRecord>();
      // The record is registered while still empty and then filled through the same pointer.
      manager->AddStyleRecord(id, record);
    }
    if (style.has_card_style) {
      // Each part sets the id value again before it is added. A style with a card and parameters
      // therefore sets 0 first and 2 last.
      record->setIdValue(kStyleIdValueStyles);
      record->addStyle(ParserCardStyle(style.card_style));
    }
    if (style.has_icon_style) {
      record->setIdValue(kStyleIdValueStyles);
      record->addStyle(ParserIconStyle(style.icon_style));
    }
    if (style.has_label_style) {
      record->setIdValue(kStyleIdValueStyles);
      // The label reader adds to the record itself instead of returning a style, because one label
      // record can yield two styles: the text and its background icon.
      ParserLabelStyle(style.label_style, record.Get());
    }
    if (style.has_style_parameters) {
      const smartmap_rec_StyleParam& param = style.style_parameters;
      auto data = vitrel::MakeSmart<CZvSmartDataStyle>();
      // A missing colour becomes 0 here, not the opaque white used for icons.
      data->m_nColor = LowColor(param.has_colour, param.colour, 0);
      data->m_bFlagA = param.has_flag_a && param.flag_a;
      data->m_bFlagB = param.has_flag_b && param.flag_b;
      record->setIdValue(kStyleIdValueData);
      record->addStyle(data);
    }
  }
  SMART_LOGI("[this=%p]nStyleCount %d \n", static_cast<void*>(this), static_cast<int>(styles.size()));
}

// Builds an icon style and leaves adding it to the caller. Missing fields get explicit values
// where that matters: scale 1.0, opaque white, and overlap flags of true, false, false.
vitrel::SmartPtr<maco::CMapBaseStyle> KmlParser::ParserIconStyle(
    const smartmap_rec_smartmap_proto_kml_style_IconStyle& style) {
  auto icon = vitrel::MakeSmart<CZvSmartIconStyle>();
  icon->m_dScale = style.has_scale ? style.scale : 1.0;
  if (style.has_icon) icon->m_strIconName = RecordString(style.icon.icon_name);
  // Without a hot spot the anchor keeps the values the style was constructed with.
  if (style.has_hot_spot) {
    icon->m_dAnchorX = style.hot_spot.x;
    icon->m_dAnchorY = style.hot_spot.y;
    icon->m_bAbsoluteAnchor = style.hot_spot.has_absolute_anchor && style.hot_spot.absolute_anchor;
  }
  icon->m_nColor = LowColor(style.has_colour, style.colour, kOpaqueWhite);
  // The first flag is on unless the record turns it off, while the other two are off unless it
  // turns them on.
  icon->m_bOverlap[0] = !style.has_overlap_flag_0 || style.overlap_flag_0;
  icon->m_bOverlap[1] = style.has_overlap_flag_1 && style.overlap_flag_1;
  icon->m_bOverlap[2] = style.has_overlap_flag_2 && style.overlap_flag_2;
  icon->m_bDrawAsPixel = style.has_draw_as_pixel && style.draw_as_pixel;
  if (style.has_icon_filter) {
    icon->m_bIconFilter = true;
    icon->m_dFilter[0] = static_cast<float>(style.icon_filter.filter_value_1);
    icon->m_dFilter[1] = static_cast<float>(style.icon_filter.filter_value_2);
  }
  for (const smartmap_rec_LevelValue& level : RecordList<smartmap_rec_LevelValue>(style.level_values)) {
    // The level ranges are kept in record order, with no sorting and no check for overlap.
    icon->m_vecLevelValues.push_back({level.from_level, level.to_level, level.value});
  }
  icon->m_bFlag = true;
  SMART_LOGI(
      "[this=%p]iconName = %s nColor = 0x%X fHotspot[%f,%f] bAbsoluteAnchor = %d fScale = %f Overlap [%d,%d,%d] "
      "bIconDrawAsPixel = %d IconFilter[%d,%f,%f]",
      static_cast<void*>(this), icon->m_strIconName.c_str(), icon->m_nColor, icon->m_dAnchorX, icon->m_dAnchorY,
      icon->m_bAbsoluteAnchor, icon->m_dScale, icon->m_bOverlap[0], icon->m_bOverlap[1], icon->m_bOverlap[2],
      icon->m_bDrawAsPixel, icon->m_bIconFilter, icon->m_dFilter[0], icon->m_dFilter[1]);
  return icon;
}

// Unlike the icon reader, this one overwrites anchor and overlap values only when the record holds
// them, so the defaults are those of the card style type.
vitrel::SmartPtr<maco::CMapBaseStyle> KmlParser::ParserCardStyle(
    const smartmap_rec_smartmap_proto_kml_style_CardStyle& style) {
  auto card = vitrel::MakeSmart<CZvSmartCardStyle>();
  card->m_strTemplate = RecordString(style.card_template_text);
  if (style.has_anchor) {
    card->m_dAnchorX = style.anchor.x;
    card->m_dAnchorY = style.anchor.y;
    // An anchor can be present without its absolute flag; the coordinates are then taken and the
    // flag keeps its default.
    if (style.anchor.has_absolute_anchor) card->m_bAbsoluteAnchor = style.anchor.absolute_anchor;
  }
  if (style.has_overlap_flag_0) card->m_bOverlap[0] = style.overlap_flag_0;
  if (style.has_overlap_flag_1) card->m_bOverlap[1] = style.overlap_flag_1;
  if (style.has_overlap_flag_2) card->m_bOverlap[2] = style.overlap_flag_2;
  SMART_LOGI("[this=%p]Id = %s jsTemplate = %s Anchor = [%f, %f] absoluteAnchor = %d Overlap = [%d, %d, %d]",
             static_cast<void*>(this), RecordString(style.card_style_id).c_str(), card->m_strTemplate.c_str(),
             card->m_dAnchorX, card->m_dAnchorY, card->m_bAbsoluteAnchor, card->m_bOverlap[0], card->m_bOverlap[1],
             card->m_bOverlap[2]);
  return card;
}

// Adds the label style to the record and then, if the label has a background icon, a second icon
// style right after it.
void KmlParser::ParserLabelStyle(const smartmap_rec_smartmap_proto_kml_style_LabelStyle& style,
                                 maco::CMapStyleRecord* record) {
  if (record == nullptr) return;
  auto label = vitrel::MakeSmart<CZvSmartLabelStyle>();
  if (style.has_hot_spot_and_offset) {
    const smartmap_rec_HotSpot& spot = style.hot_spot_and_offset;
    label->m_dAnchorX = spot.x;
    label->m_dAnchorY = spot.y;
    label->m_dOffsetX = spot.offset_x;
    label->m_dOffsetY = spot.offset_y;
    label->m_bAbsoluteAnchor = spot.has_absolute_anchor && spot.absolute_anchor;
  }
  // A background icon makes the label's anchor absolute whatever the hot spot said. This must stay
  // below the hot spot block, which would otherwise overwrite it.
  if (style.has_background_icon) label->m_bAbsoluteAnchor = true;
  if (style.has_font) {
    label->m_nFontSize = ClampedCast<uint32_t>(static_cast<float>(style.font.font_size));
    label->m_nTextColor = static_cast<uint32_t>(style.font.fill_colour);
    // The weight is the one font field with a presence check; size and fill colour are taken as
    // they stand once a font is present.
    if (style.font.has_weight) label->m_nWeight = static_cast<int32_t>(style.font.weight);
    for (const smartmap_rec_LevelValue& level : RecordList<smartmap_rec_LevelValue>(style.font.level_values)) {
      label->m_vecLevelValues.push_back({level.from_level, level.to_level, level.value});
    }
  }
  label->m_nBorderColor = LowColor(style.has_border_colour, style.border_colour, 0);
  // These four values are read without a presence check, so they overwrite whatever the label was
  // constructed with.
  label->m_fStrokeWidth = static_cast<float>(style.stroke_width);
  label->m_dLineSpace = style.line_space;
  label->m_fWordSpace = static_cast<float>(style.word_space);
  label->m_fAnchorOffsetRatio = style.anchor_offset_ratio;
  // With no flags in the record the label gets true, false, true, which differs from an icon
  // style's true, false, false in the last place.
  label->m_bOverlap[0] = !style.has_overlap_flag_0 || style.overlap_flag_0;
  label->m_bOverlap[1] = style.has_overlap_flag_1 && style.overlap_flag_1;
  label->m_bOverlap[2] = !style.has_overlap_flag_2 || style.overlap_flag_2;
  label->m_bFlag = true;
  SMART_LOGI(
      "[this=%p]nFillColor = 0x%lx nBorderColor = 0x%lx fStrokeWidth = %f fFontSize = %f fScale = %f fLineSpace = %f "
      "fWordSpace = %f eWeight = %d fHotspot[%f,%f] offset[%f,%f] bAbsoluteAnchor = %d  Overlap [%d,%d,%d] "
      "fAnchorOffsetRatio = %f",
      static_cast<void*>(this), static_cast<unsigned long>(label->m_nTextColor),
      static_cast<unsigned long>(label->m_nBorderColor), label->m_fStrokeWidth, static_cast<double>(label->m_nFontSize),
      label->m_dScale, label->m_dLineSpace, label->m_fWordSpace, label->m_nWeight, label->m_dAnchorX, label->m_dAnchorY,
      label->m_dOffsetX, label->m_dOffsetY, label->m_bAbsoluteAnchor, label->m_bOverlap[0], label->m_bOverlap[1],
      label->m_bOverlap[2], label->m_fAnchorOffsetRatio);
  record->addStyle(label);
  // A label without a background icon ends here, having added a single style.
  if (!style.has_background_icon) return;
  const smartmap_rec_smartmap_proto_kml_style_IconStyle& icon = style.background_icon;
  auto background = vitrel::MakeSmart<CZvSmartIconStyle>();
  if (icon.has_icon) background->m_strIconName = RecordString(icon.icon.icon_name);
  // The background's colour comes from the label style's own field; the colour inside the nested
  // icon style is not read.
  background->m_nColor = LowColor(style.has_background_icon_colour, style.background_icon_colour, kOpaqueWhite);
  background->m_dScale = icon.has_scale ? icon.scale : 1.0;
  if (icon.has_hot_spot) {
    background->m_dAnchorX = icon.hot_spot.x;
    background->m_dAnchorY = icon.hot_spot.y;
    background->m_bAbsoluteAnchor = icon.hot_spot.has_absolute_anchor && icon.hot_spot.absolute_anchor;
  }
  // For a background icon the three flags are all on unless the record turns them off, unlike the
  // defaults of a plain icon style.
  background->m_bOverlap[0] = !icon.has_overlap_flag_0 || icon.overlap_flag_0;
  background->m_bOverlap[1] = !icon.has_overlap_flag_1 || icon.overlap_flag_1;
  background->m_bOverlap[2] = !icon.has_overlap_flag_2 || icon.overlap_flag_2;
  background->m_bDrawAsPixel = icon.has_draw_as_pixel && icon.draw_as_pixel;
  for (const smartmap_rec_LevelValue& level : RecordList<smartmap_rec_LevelValue>(icon.level_values)) {
    background->m_vecLevelValues.push_back({level.from_level, level.to_level, level.value});
  }
  // The hot spot's offsets are written to the log but not stored on the background style.
  SMART_LOGI(
      "[this=%p]BgIconTexture = %s nFillColor = 0x%lu fScale = %f fHotspot[%f,%f] offset[%f,%f] bAbsoluteAnchor = %d  "
      "Overlap [%d,%d,%d] ",
      static_cast<void*>(this), background->m_strIconName.c_str(), static_cast<unsigned long>(background->m_nColor),
      background->m_dScale, background->m_dAnchorX, background->m_dAnchorY,
      icon.has_hot_spot ? icon.hot_spot.offset_x : 0.0, icon.has_hot_spot ? icon.hot_spot.offset_y : 0.0,
      background->m_bAbsoluteAnchor, background->m_bOverlap[0], background->m_bOverlap[1], background->m_bOverlap[2]);
  // Comes after the label, so the record holds the text style first and its background second.
  record->addStyle(background);
}

}  // namespace smartmap
