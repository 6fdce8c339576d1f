/*
 * Fetches the pictures a card uses and tells when those its layout waits for have arrived.
 * registerResources walks the view tree and fills two readiness sets, one of nine-patch
 * backgrounds and one of images sized in points. prepareBackgrounds and prepareImages can then be
 * called until they return true; they ask the texture cache and give each view a bitmap that
 * carries sizes and marks but no pixels. At draw time buildUrlImage finds the texture of one
 * element and giveTexture hands it over. The sets are keyed by the source text the view holds,
 * while textures are requested under the stripped and perhaps rewritten text, so the two must not
 * be mixed.
 */
#include "map_modules/components/card_content/map_card_resource_mgr.h"

#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "glyph/resource/map_image.h"
#include "glyph/resource/map_texture_cache.h"
#include "glyph/resource/resource_params.h"
#include "glyph/resource/uri.h"
#include "map_modules/components/card/card_bitmap.h"
#include "map_modules/components/card/card_view.h"
#include "map_modules/components/card/card_views.h"
#include "map_modules/components/card/layout_inflator.h"
#include "map_modules/components/card/style_keywords.h"
#include "map_modules/components/card/style_values.h"
#include "map_modules/components/card_content/card_log.h"
#include "map_modules/components/card_content/map_image_marker.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "qtk/codec/pixel_format.h"
#include "render/resources/texture_resource.h"
#include "render/system/texture.h"

namespace veld {
namespace {

constexpr char kCardSvgMarker[] = ".svg";
constexpr char kCardBackgroundNinePatch[] = "#ninepatch";
constexpr int kCardResourceIdBase = 10;

// Callers cast to card::Image on the strength of this test, so a view type belongs here only if
// its class derives from card::Image.
bool IsImageView(const card::View& view) {
  return view.getType() == card::kViewImage || view.getType() == card::kViewProcess;
}

// One side is enough: a width in points with a height in another unit counts as sized in points.
bool SizedInPoints(const card::View& view) {
  return view.getStyleWidth().unit == card::kUnitPoint || view.getStyleHeight().unit == card::kUnitPoint;
}

// The source of an image or svg view; null for other views.
const std::string* ViewSource(const card::View& view) {
  if (IsImageView(view)) return &static_cast<const card::Image&>(view).getSource();
  if (view.getType() == card::kViewSvg) return &static_cast<const card::Svg&>(view).getSource();
  return nullptr;
}

// The group's child views, with a content container that is not one of
// them (`ViewT` const for reading, plain for changing them).
template <typename ViewT, typename GroupT>
std::vector<ViewT*> ChildViewsOf(GroupT& group) {
  std::vector<ViewT*> out;
  ViewT* container = group.getContentContainer();
  // Starting as true for a null container keeps a null pointer out of the list, so the tree walks
  // can dereference each entry.
  bool containerSeen = container == nullptr;
  for (const auto& child : group.getChildren()) {
    if (!child.second) continue;
    out.push_back(child.second.get());
    // A container that is also a child is noted here, otherwise the walks would visit it and its
    // subtree twice.
    if (child.second.get() == container) containerSeen = true;
  }
  if (!containerSeen) out.push_back(container);
  return out;
}

std::vector<const card::View*> ChildViews(const card::ViewGroup& group) {
  return ChildViewsOf<const card::View>(group);
}

std::vector<card::View*> MutableChildViews(card::ViewGroup& group) { return ChildViewsOf<card::View>(group); }

// Calls `visit` for the view and every view below it.
template <typename Visit>
void VisitTree(const card::View& view, const Visit& visit) {
  visit(view);
  if (view.getType() != card::kViewGroup) return;
  for (const card::View* child : ChildViews(static_cast<const card::ViewGroup&>(view))) VisitTree(*child, visit);
}

// A source of the digits 0-9 only whose value fits a resource id.
bool ParseResourceId(const std::string& source, int32_t* out) {
  // digits10 is 9 for int32_t, so up to ten digits pass and strtoll cannot overflow. "2147483647"
  // is accepted, "2147483648" passes here but fails the range test below, and "-5" fails the digit
  // test.
  if (source.empty() || source.size() > std::numeric_limits<int32_t>::digits10 + 1) return false;
  if (!std::all_of(source.begin(), source.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const long long value = strtoll(source.c_str(), nullptr, kCardResourceIdBase);
  if (value > std::numeric_limits<int32_t>::max()) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

// The render texture of a ready map texture, else null.
vitrel::SmartPtr<vitrel::Texture> ReadyTexture(const vitrel::SmartPtr<zrc::CZvMapTexture>& mapTexture) {
  // Null stands for no entry, an entry still loading and an entry without a resource alike;
  // callers treat all three as "not yet".
  if (!mapTexture || !mapTexture->IsTextureReady()) return vitrel::SmartPtr<vitrel::Texture>();
  vitrel::SmartPtr<vitrel::TextureResource> resource = mapTexture->GetTexture();
  return resource ? resource->GetTexture() : vitrel::SmartPtr<vitrel::Texture>();
}

// Calls `visit` for the view and every view below it, for changing them.
template <typename Visit>
void VisitAll(card::View& view, const Visit& visit) {
  // The child list is built after the visit, as raw pointers. A visitor may therefore change the
  // view it is given, but must not destroy a sibling that is still to be visited.
  visit(view);
  if (view.getType() != card::kViewGroup) return;
  for (card::View* child : MutableChildViews(static_cast<card::ViewGroup&>(view))) VisitAll(*child, visit);
}

// A style length as the whole number an image-service URL takes (0 for
// what is no number or lies past the style's limit).
std::string WholeNumberText(float value) {
  const float limit = static_cast<float>(card::kMaxStyleInteger);
  // The comparisons come before the cast because converting NaN or a float beyond the integer's
  // range is undefined. NaN fails value == value and gives "0"; a fraction is cut toward zero, so
  // 0.9 gives "0" as well.
  const long long whole = value == value && value < limit && value > -limit ? static_cast<long long>(value) : 0;
  return std::to_string(whole);
}

// Calls `visit` for the root and every group view below it.
template <typename Visit>
void VisitGroups(card::View& view, const Visit& visit) {
  // Reaches the views whose backgrounds registerView looks at, the root and the groups below it,
  // but also those with display none.
  visit(view);
  if (view.getType() != card::kViewGroup) return;
  for (card::View* child : MutableChildViews(static_cast<card::ViewGroup&>(view))) {
    if (child->getType() == card::kViewGroup) VisitGroups(*child, visit);
  }
}

// Calls `visit` for every image view of the tree.
template <typename Visit>
void VisitImages(card::View& view, const Visit& visit) {
  if (IsImageView(view)) visit(static_cast<card::Image&>(view));
  if (view.getType() != card::kViewGroup) return;
  for (card::View* child : MutableChildViews(static_cast<card::ViewGroup&>(view))) VisitImages(*child, visit);
}

}  // namespace

// Starts a new round of waiting. The ratio goes back to 1 because prepareBackground carries it
// from one background to the next; the records in m_backgroundCache stay, so a later round can use
// them without loading.
void MapCardResourceMgr::clearReadiness() {
  m_backgroundReady.clear();
  m_imageReady.clear();
  m_backgroundRatio = 1.0f;
}

void MapCardResourceMgr::registerView(const card::View& view) {
  // A view laid out as gone is not drawn: the card waits for nothing of it.
  if (view.getDisplay() == card::kDisplayNone) return;
  const std::string& background = view.look().getBackgroundImageUrl();
  // Only a nine-patch background whose style gives no stretch values is waited for; its marks have
  // to come with the texture.
  if (!background.empty() && background.find(kCardBackgroundNinePatch) != std::string::npos &&
      view.look().getBackgroundStretch().values.empty()) {
    m_backgroundReady.add(background);
  }
  if (view.getType() != card::kViewGroup) return;
  for (const card::View* child : ChildViews(static_cast<const card::ViewGroup&>(view))) {
    // Needed here for images: the display test at the top of registerView is reached only by the
    // root and by group children.
    if (child->getDisplay() == card::kDisplayNone) continue;
    if (child->getType() == card::kViewGroup) {
      // A child that is no group is never waited for because of its background, only because of
      // its image source, and only when it is sized in points.
      registerView(*child);
    } else if (IsImageView(*child) && SizedInPoints(*child)) {
      const std::string& source = static_cast<const card::Image&>(*child).getSource();
      if (!source.empty()) m_imageReady.add(source);
    }
  }
}

// Returns true when there is something left to wait for. Keys are added to those already held, so
// call clearReadiness first when the tree is a new one.
bool MapCardResourceMgr::registerResources(const card::View& root) {
  registerView(root);
  return !isAllReady();
}

// The new source is added without registerView's nine-patch test. Pass an empty one when the new
// background is not to be waited for, since prepareBackground marks only sources with the
// nine-patch mark.
void MapCardResourceMgr::replaceBackgroundKey(const std::string& oldSource, const std::string& newSource) {
  m_backgroundReady.remove(oldSource);
  if (!newSource.empty()) m_backgroundReady.add(newSource);
}

// The old key goes in any case; the new one is added under the same conditions as in registerView,
// so an image that is not sized in points is no longer waited for.
void MapCardResourceMgr::replaceImageKey(const card::View& view, const std::string& oldSource,
                                         const std::string& newSource) {
  m_imageReady.remove(oldSource);
  if (IsImageView(view) && SizedInPoints(view) && !newSource.empty()) m_imageReady.add(newSource);
}

// Appends to the list without clearing it, and a source used by two views appears twice. Views
// with display none are included.
void MapCardResourceMgr::collectImageUrls(const card::View& root, std::vector<std::string>* out) const {
  if (out == nullptr) return;
  VisitTree(root, [out](const card::View& view) {
    const std::string& background = view.look().getDrawnBackgroundImageUrl();
    if (!background.empty()) out->push_back(background);
    const std::string* source = ViewSource(view);
    if (source != nullptr && !source->empty()) out->push_back(*source);
  });
}

// Has an effect only after layout, as views with a zero layout side are skipped, yet the numbers
// put into the URL are the style's width and height. The source texts that serve as readiness keys
// can change here.
void MapCardResourceMgr::applyImageSizes(card::View& root) const {
  VisitAll(root, [](card::View& view) {
    if (!view.look().isServiceResize() || view.getLayoutWidth() == 0.0f || view.getLayoutHeight() == 0.0f) return;
    const std::string width = WholeNumberText(view.getStyleWidth().value);
    const std::string height = WholeNumberText(view.getStyleHeight().value);
    std::string background = view.look().getBackgroundImageUrl();
    // The resize works on a copy, and the view is set only if the text really changed, so a URL
    // that comes out the same leaves the view untouched.
    if (!background.empty() && card::applyImageServiceResize(width, height, background) &&
        background != view.look().getBackgroundImageUrl()) {
      view.setBackgroundImage(background, 0);
    }
    if (IsImageView(view)) {
      auto& image = static_cast<card::Image&>(view);
      std::string source = image.getSource();
      if (!source.empty() && card::applyImageServiceResize(width, height, source) && source != image.getSource()) {
        image.setSource(source);
      }
    } else if (view.getType() == card::kViewSvg) {
      auto& svg = static_cast<card::Svg&>(view);
      std::string source = svg.getSource();
      if (!source.empty() && card::applyImageServiceResize(width, height, source) && source != svg.getSource()) {
        svg.setSource(source);
      }
    }
  });
}

// Sorts a source into the URL list or the id set. Text that is neither a known kind of URL nor a
// valid resource id is dropped.
void MapCardResourceMgr::addPreload(const std::string& original) {
  if (original.empty()) return;
  std::string source = original;
  if (m_urlRewriter != nullptr) {
    bool ninePatch = false;
    // The nine-patch mark is taken off to ask the rewriter; a source it does not handle goes on
    // with its original text, mark included.
    const std::string plain = CardStripNinePatch(source, &ninePatch);
    if (m_urlRewriter->handles(plain)) source = m_urlRewriter->rewrite(plain, m_wyxContextId);
  }
  // With m_treatAllAsUrls set even "123" lands in the URL list; otherwise it falls through and is
  // kept as the id 123.
  if (m_treatAllAsUrls || zrc::UriIsPath(source) || zrc::UriIsAssetOrFile(source) ||
      zrc::UriIsHttpOrGlobalImage(source)) {
    m_preloadUrls.push_back(source);
    return;
  }
  int32_t id = 0;
  if (ParseResourceId(source, &id)) m_preloadIds.insert(id);
}

void MapCardResourceMgr::collectPreloads(const card::View& root) {
  VisitTree(root, [this](const card::View& view) {
    addPreload(view.look().getDrawnBackgroundImageUrl());
    const std::string* source = ViewSource(view);
    if (source != nullptr) addPreload(*source);
  });
}

// Returns false when the element is not a MapImageMarker or there is no texture. Pictures that
// come without a cache entry get neither stretch marks nor the later following of that entry.
bool MapCardResourceMgr::giveTexture(MapMarkerBase* element, const MapCardMappingTextureInfo& info, float scale) {
  auto* image = dynamic_cast<MapImageMarker*>(element);
  if (image == nullptr || !info.texture) return false;
  image->setTexture(info.texture.Get(), info.width, info.height, (info.stateFlag & 1u) != 0, scale, info.uv);
  // A nine-patch source stretches by the marks its texture came with.
  if (image->takesTextureNinePatch() && info.mapTexture) {
    const std::unique_ptr<zrc::NinePatchInfo> marks = info.mapTexture->GetNinePatch();
    CardNinePatch grid;
    // Marks that cannot be turned into a grid for this size are passed over, and the element keeps
    // the grid it had.
    if (marks && CardNinePatchFromMarks(marks->xMarks, marks->yMarks, info.width, info.height, &grid)) {
      image->setNinePatch(grid);
    }
  }
  // A texture of the cache is followed through its entry (reloaded after a
  // reclaim, asked for again while it is not ready).
  if (info.mapTexture) image->setMapTexture(info.mapTexture.Get());
  return true;
}

// Takes the icon name from the element's source, finds the sheet that holds it, requests the whole
// sheet as one texture and works out the icon's cell in it. False also means that the sheet is
// still loading, so the call can be repeated.
bool MapCardResourceMgr::getLocalSpriteTexture(vitrel::Framework* framework, const MapMarkerBase* element,
                                               MapCardMappingTextureInfo* info) {
  (void)framework;
  if (m_textureCache == nullptr || m_spriteTable.empty() || element == nullptr || info == nullptr) return false;
  const std::string& source = element->getImageSource();
  CardSpriteRequest request;
  if (source.empty() || !ParseCardSpriteRequest(source, &request)) return false;
  auto it = m_spriteTable.find(request.iconName);
  if (it == m_spriteTable.end() || it->second.source.empty()) return false;
  const CardSpriteSheet& sheet = it->second;
  if (zrc::UriIsPath(sheet.source) && m_wyxContextId == 0) {
    CARD_LOGW("wyxContextId error:%ld img:%s", 0L, sheet.source.c_str());
    return false;
  }
  zrc::CZvTexParamsEx params;
  // The key is made from the sheet's source, not the element's, so all icons of a sheet ask for
  // the same texture.
  params.textureId = makeImageKey(sheet.source);
  params.requestValue = m_wyxContextId;
  params.requestFlag = m_requestFlag ? 1 : 0;
  vitrel::SmartPtr<zrc::CZvMapTexture> mapTexture =
      m_textureCache->GenerateTextureAsync(sheet.source, params, zrc::IMapTextureCache::kResTypeImage);
  vitrel::SmartPtr<vitrel::Texture> texture = ReadyTexture(mapTexture);
  if (!texture) return false;
  CardSpriteCell cell;
  if (!ComputeCardSpriteCell(sheet, request, &cell)) return false;
  // The result is written only from here on; after a false return it is still as the caller passed
  // it.
  info->width = cell.width;
  info->height = cell.height;
  info->scale = request.scale;
  std::copy(cell.uv, cell.uv + 4, info->uv);
  info->stateFlag = mapTexture->GetStateFlag() & 1u;
  info->texture = texture;
  info->mapTexture = mapTexture;
  return true;
}

// Turns a view's source into the text to request. The nine-patch mark is reported separately
// because the stripped text no longer shows it. A path is refused while the context id is 0,
// before the rewriter is asked.
bool MapCardResourceMgr::requestSource(const std::string& original, std::string* source, bool* ninePatch) const {
  *source = CardStripNinePatch(original, ninePatch);
  if (zrc::UriIsPath(*source) && m_wyxContextId == 0) return false;
  if (m_urlRewriter != nullptr && m_urlRewriter->handles(*source))
    *source = m_urlRewriter->rewrite(*source, m_wyxContextId);
  return true;
}

// Null means not ready yet as well as failed, so callers leave the source pending and ask again.
// m_textureCache must be set, which both callers check. A returned entry has just passed
// ReadyTexture, and callers rely on that to read its description.
vitrel::SmartPtr<zrc::CZvMapTexture> MapCardResourceMgr::requestReady(const std::string& source, bool ninePatch,
                                                                      int32_t imageCompression) {
  zrc::CZvTexParamsEx params;
  params.hasNinePatch = ninePatch ? 1 : 0;
  params.textureId = makeImageKey(source);
  params.requestValue = m_wyxContextId;
  params.requestFlag = m_requestFlag ? 1 : 0;
  params.compressType = CardImageCompressionValue(imageCompression);
  vitrel::SmartPtr<zrc::CZvMapTexture> texture =
      m_textureCache->GenerateTextureAsync(source, params, zrc::IMapTextureCache::kResTypeImage);
  if (!ReadyTexture(texture)) return vitrel::SmartPtr<zrc::CZvMapTexture>();
  return texture;
}

// The pointer leads into m_backgroundCache, so use it at once and do not keep it across changes to
// the cache.
const MapCardBackgroundRecord* MapCardResourceMgr::backgroundRecord(uint64_t key) const {
  auto it = m_backgroundCache.find(key);
  return it != m_backgroundCache.end() ? &it->second : nullptr;
}

// Looks only among the images the cache holds locally and starts no load. Pixels in a format other
// than RGBA8 are refused.
bool MapCardResourceMgr::queryImage(uint64_t, const std::string& name, card::CardImageRecord& record) const {
  if (m_textureCache == nullptr || name.empty()) return false;
  std::shared_ptr<zrc::CZvMapImage> image = m_textureCache->GetLocalImage(name);
  if (!image || !image->HasPixels() || image->Pixels().format != vitrel::kPixelFormatRGBA8) return false;
  // This points into the image's own bytes, which record.owner keeps alive. Fields are filled
  // before the stride test, so read the record only after a true return.
  record.pixels = image->PixelBytes();
  record.byteLength = image->Pixels().data.size();
  // The stride test below builds on this width: 100 pixels of four bytes need a stride of 400, and
  // a stride of 0 passes too.
  record.width = image->Width();
  record.height = image->Height();
  // Rows of another stride than width x 4 are not the record's layout.
  if (image->Pixels().stride != 0 && image->Pixels().stride != static_cast<uint32_t>(record.width) * 4u) return false;
  if (const zrc::NinePatchInfo* nine = image->GetNinePatch()) {
    record.ninePatch = true;
    record.stretchX = nine->xMarks;
    record.stretchY = nine->yMarks;
    for (int i = 0; i < 4; ++i) record.padding[i] = nine->padding[i];
  }
  record.owner = image;
  return true;
}

// Gives one view a bitmap with size, marks and scale from its background's record. With load false
// no texture is requested and only a record from an earlier call can serve. Returns true once the
// view has its bitmap.
bool MapCardResourceMgr::prepareBackground(card::View& view, bool load, const MapCardMetrics& metrics) {
  const std::string original = view.look().getBackgroundImageUrl();
  if (original.find(kCardBackgroundNinePatch) == std::string::npos) return false;
  std::string source;
  bool ninePatch = false;
  if (!requestSource(original, &source, &ninePatch) || source.empty()) return false;
  // The key comes from the text actually requested, so sources that strip or rewrite to the same
  // text share one record.
  const uint64_t key = makeImageKey(source);
  if (load && m_textureCache != nullptr) {
    vitrel::SmartPtr<zrc::CZvMapTexture> texture = requestReady(source, true, view.look().getImageCompression());
    if (texture) {
      MapCardBackgroundRecord record;
      const vitrel::TextureDesc& desc = ReadyTexture(texture)->GetDesc();
      record.pixelRatio = texture->GetPixelRatio();
      record.width = desc.width;
      record.height = desc.height;
      std::unique_ptr<zrc::NinePatchInfo> marks = texture->GetNinePatch();
      if (marks) {
        std::copy(marks->padding, marks->padding + 4, record.padding);
        record.xMarks = marks->xMarks;
        record.yMarks = marks->yMarks;
      }
      // Stored even when the texture brought no marks; the background then still becomes ready,
      // and its bitmap is simply not flagged as nine-patch.
      m_backgroundCache[key] = std::move(record);
    }
  }
  const MapCardBackgroundRecord* record = backgroundRecord(key);
  if (record == nullptr) return false;
  // Marked under the original text, because that is what registerView added; the stripped text
  // would not match the key.
  m_backgroundReady.markReady(original);
  card::BitmapHandle image = card::MakeEmptyBitmap();
  // The clamp keeps an unsigned size from turning negative: 3000000000 becomes 2147483647.
  image->setWidth(static_cast<int32_t>(std::min<uint32_t>(record->width, INT32_MAX)));
  image->setHeight(static_cast<int32_t>(std::min<uint32_t>(record->height, INT32_MAX)));
  if (!record->xMarks.empty() || !record->yMarks.empty()) {
    // The record's padding order (left, bottom, right, top) as the card
    // image's (left, right, top, bottom).
    const int32_t padding[4] = {record->padding[0], record->padding[2], record->padding[3], record->padding[1]};
    // With record padding {1, 2, 3, 4}, that is left 1, bottom 2, right 3, top 4, the array above
    // is {1, 3, 4, 2}.
    card::NinePatchInfo info;
    info.set(record->xMarks, record->yMarks, padding);
    image->setNinePatchInfo(info);
    image->setNinePatch(true);
  }
  // Works on a copy, so m_backgroundRatio changes only when a scale was found. The new value feeds
  // the next background, which makes the result depend on the visiting order, parents first.
  float ratio = m_backgroundRatio;
  float scale = 0.0f;
  if (CardBackgroundScale(metrics.cardDensity, metrics.screenDensity, metrics.cardScale, record->pixelRatio, &ratio,
                          &scale)) {
    m_backgroundRatio = ratio;
    image->setScale(scale);
  }
  card::SetBackgroundBitmap(view, image);
  return true;
}

// Calls done only in the call that completes the set; if everything was ready on entry it returns
// true without calling it.
bool MapCardResourceMgr::prepareBackgrounds(card::View& root, bool load, const MapCardMetrics& metrics,
                                            const MapCardPrepareDone& done) {
  if (m_backgroundReady.isAllReady()) return true;
  VisitGroups(root, [&](card::View& view) { prepareBackground(view, load, metrics); });
  // The lists are filled only while both are empty, so repeated calls do not append the same URLs
  // again.
  if (m_preloadIds.empty() && m_preloadUrls.empty()) collectPreloads(root);
  if (!m_backgroundReady.isAllReady()) return false;
  if (done) done();
  return true;
}

// Works like prepareBackgrounds for the images sized in points, with done called only in the call
// that completes the set.
bool MapCardResourceMgr::prepareImages(card::View& root, const MapCardMetrics& metrics,
                                       const MapCardPrepareDone& done) {
  if (m_imageReady.isAllReady()) return true;
  VisitImages(root, [&](card::Image& view) {
    const std::string original = view.getSource();
    // Skips images nobody waits for and sources already marked, so a repeated call requests only
    // what is still pending.
    if (!m_imageReady.contains(original) || m_imageReady.isReady(original)) return;
    // Local sprites resolve when their element is drawn.
    if (zrc::UriIsLocal(original)) {
      m_imageReady.markReady(original);
      return;
    }
    std::string source;
    bool ninePatch = false;
    if (m_textureCache == nullptr || !requestSource(original, &source, &ninePatch) || source.empty()) return;
    vitrel::SmartPtr<zrc::CZvMapTexture> texture = requestReady(source, ninePatch, view.look().getImageCompression());
    // The source stays unmarked, prepareImages returns false, and the next call tries it again.
    if (!texture) return;
    const vitrel::TextureDesc& desc = ReadyTexture(texture)->GetDesc();
    uint32_t size[2];
    if (!CardImageViewSize(metrics.cardDensity, texture->GetPixelRatio(), metrics.factor, desc.width, desc.height,
                           size)) {
      return;
    }
    // The bitmap carries only the computed view size; the texture itself reaches the element
    // later, through buildUrlImage.
    card::BitmapHandle image = card::MakeEmptyBitmap();
    image->setWidth(static_cast<int32_t>(std::min<uint32_t>(size[0], INT32_MAX)));
    image->setHeight(static_cast<int32_t>(std::min<uint32_t>(size[1], INT32_MAX)));
    view.setBitmap(image);
    m_imageReady.markReady(original);
  });
  if (!m_imageReady.isAllReady()) return false;
  if (done) done();
  return true;
}

// Tries three routes: sprites for local sources, m_localImages when there is no texture cache, and
// the cache for the rest. True means nothing is left to do for the element, which includes an
// empty source; false means there is no picture for now.
bool MapCardResourceMgr::buildUrlImage(vitrel::Framework* framework, float density, bool rewrite,
                                       MapMarkerBase* element, MapMarkerRenderCtx* ctx) {
  if (element == nullptr) return false;
  if (element->isTextureReady()) return true;
  std::string source = element->getImageSource();
  if (source.empty()) return true;

  if (zrc::UriIsLocal(source)) {
    MapCardMappingTextureInfo info;
    bool found = ctx != nullptr && ctx->spriteCallback != nullptr && m_spriteProvider != nullptr &&
                 ctx->spriteCallback(framework, m_spriteProvider, m_spriteProviderArg, source, &info);
    if (!found) {
      // The callback may have filled in part of the result before it failed, so the sprite table
      // starts from a fresh one.
      info = MapCardMappingTextureInfo();
      found = !m_spriteTable.empty() && getLocalSpriteTexture(framework, element, &info);
    }
    if (!found) return false;
    return giveTexture(element, info, CardSpriteScale(info.scale, density));
  }

  if (m_textureCache == nullptr) {
    auto it = m_localImages.find(source);
    if (it == m_localImages.end()) return false;
    // The cast comes before the division to keep the fraction: scale 3 at density 2 gives 1.5. A
    // density that is not positive gives 0 instead of a division by zero.
    return giveTexture(element, it->second, density > 0.0f ? static_cast<float>(it->second.scale) / density : 0.0f);
  }

  bool ninePatch = false;
  source = CardStripNinePatch(source, &ninePatch);
  if (zrc::UriIsPath(source)) {
    if (m_wyxContextId == 0) {
      CARD_LOGW("wyxContextId error:%ld img:%s", 0L, source.c_str());
      return false;
    }
    // On this route only a path is rewritten, and only if the caller asks for it; requestSource
    // rewrites any source the rewriter handles.
    if (rewrite && m_urlRewriter != nullptr && m_urlRewriter->handles(source)) {
      source = m_urlRewriter->rewrite(source, m_wyxContextId);
    }
  }
  zrc::CZvTexParamsEx params;
  params.hasNinePatch = ninePatch ? 1 : 0;
  params.textureId = element->getTextureKey();
  params.requestValue = m_wyxContextId;
  params.resourceValue = element->getImageKind();
  params.requestFlag = m_requestFlag ? 1 : 0;
  const std::string& original = element->getImageSource();
  // The sets are looked up by the element's own text, as source may have been changed above.
  // Awaited pictures are requested without a size, just as requestReady does; others get the
  // element's size times m_imageScale, so a width of 40 at scale 2 asks for 80.
  if (!m_backgroundReady.contains(original) && !m_imageReady.contains(original)) {
    params.width = static_cast<int32_t>(element->getWidth() * m_imageScale);
    params.height = static_cast<int32_t>(element->getHeight() * m_imageScale);
  }
  // The marker counts anywhere in the text, so "a.svg?v=1" is an svg too. Its tint or gradient
  // travels with the request.
  if (source.find(kCardSvgMarker) != std::string::npos) {
    params.hostImageKind = 1;
    params.color = CardSvgColorText(element->getTintColor(), element->getGradientTriple());
  }
  // With a sink the decoded pixels go there, and this call gives the element no texture. An image
  // with a zero side counts as not arrived.
  if (ctx != nullptr && ctx->imageSink != nullptr) {
    std::shared_ptr<zrc::CZvMapImage> decoded =
        m_textureCache->GenerateImageAsync(source, params, zrc::IMapTextureCache::kResTypeImageData);
    if (!decoded || !decoded->HasPixels() || decoded->Width() == 0 || decoded->Height() == 0) return false;
    ctx->imageSink->takeImage(element, decoded);
    return true;
  }
  vitrel::SmartPtr<zrc::CZvMapTexture> mapTexture =
      m_textureCache->GenerateTextureAsync(source, params, zrc::IMapTextureCache::kResTypeImage);
  vitrel::SmartPtr<vitrel::Texture> texture = ReadyTexture(mapTexture);
  if (!texture) return false;
  MapCardMappingTextureInfo info;
  info.width = static_cast<int32_t>(texture->GetDesc().width);
  info.height = static_cast<int32_t>(texture->GetDesc().height);
  // Only bit 0 is kept, the one giveTexture passes on as a bool: a flag of 6 gives false, 7 gives
  // true.
  info.stateFlag = mapTexture->GetStateFlag() & 1u;
  info.texture = texture;
  info.mapTexture = mapTexture;
  // No scale is worked out for a single picture; 0 is passed, as for a local image without a
  // usable density.
  return giveTexture(element, info, 0.0f);
}

}  // namespace veld
