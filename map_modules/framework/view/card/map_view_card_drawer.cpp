/*
 * Turns card markup into one pass of draw calls on a canvas, and a provider's raw pixels into
 * bitmaps the card toolkit can use. The constructor makes the loader the card's image source, so
 * an image the card asks for by URL ends up in loadImage. A draw inflates and lays out first, then
 * takes the mutex that also guards the target and the drawing chain. Scale, target, provider and
 * canvas are set beforehand and take effect at the next draw.
 */
#include "map_modules/framework/view/card/map_view_card_drawer.h"

#include <utility>

#include "map_modules/components/card/card_canvas.h"
#include "map_modules/components/card/card_drawing.h"
#include "map_modules/components/card/card_view.h"

namespace veld {
namespace {

constexpr uint64_t kCardImageBytesPerPixel = 4;

// The drawer's mutex for one scope.
class DrawerGuard {
 public:
  explicit DrawerGuard(qtk::Mutex* mutex) : mutex_(mutex) { mutex_->Lock(); }
  ~DrawerGuard() { mutex_->Unlock(); }
  DrawerGuard(const DrawerGuard&) = delete;
  DrawerGuard& operator=(const DrawerGuard&) = delete;

 private:
  qtk::Mutex* mutex_;
};

}  // namespace

card::BitmapHandle MapViewCardImageLoader::loadImage(const std::string& name, const std::string& argument) {
  if (m_provider == nullptr) return card::BitmapHandle();
  MapCardImageInfo info;
  if (!m_provider->provideImage(name, argument, &info) || info.buffer.empty()) return card::BitmapHandle();
  // Outside pixels are checked against their size before they are used.
  if (info.width <= 0 || info.height <= 0) return card::BitmapHandle();
  // Widened to 64 bits before multiplying: 2 x 3 pixels need 24 bytes, and even two sizes of 2^31
  // - 1 times 4 stay below 2^64, so the product can't wrap to a small number and let a short
  // buffer through.
  const uint64_t needed =
      static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height) * kCardImageBytesPerPixel;
  if (static_cast<uint64_t>(info.buffer.size()) < needed) return card::BitmapHandle();
  card::BitmapHandle bitmap(new card::Bitmap(std::move(info.buffer)));
  bitmap->setWidth(info.width);
  bitmap->setHeight(info.height);
  // A provider that names no format gives RGBA pixels.
  bitmap->setFormat(info.format >= 0 ? info.format : card::kBitmapFormatRgba);
  bitmap->setLoaderValue(info.loaderValue);
  bitmap->setScale(info.scale);
  if (info.ninePatch) {
    bitmap->setNinePatch(true);
    bitmap->decodeNinePatch();
  }
  return bitmap;
}

MapViewCardDrawer::MapViewCardDrawer() { m_card.setImageSource(&m_loader); }

// Runs while m_canvas and m_adapter still exist, as members are destroyed only after this body.
MapViewCardDrawer::~MapViewCardDrawer() { m_card.releaseAllTextures(); }

void MapViewCardDrawer::setScale(float scale) {
  // NaN fails the comparison too, so the last good scale stays.
  if (scale > 0.0f) m_scale = scale;
}

// When the markup fails, userData is already the new one and the old textures are gone, but
// lastDrawnId keeps the id of the earlier draw.
bool MapViewCardDrawer::drawCard(int32_t id, const std::string& markup, void* userData) {
  m_userData = userData;
  m_card.releaseAllTextures();
  m_card.setDensity(m_scale);
  if (!m_card.setLayout(markup) || m_card.getRoot() == nullptr) return false;
  m_card.layout();
  DrawerGuard guard(&m_mutex);
  m_lastDrawnId = id;
  card::Canvas* canvas = m_card.getCanvas();
  // Without a canvas the card is still laid out and its id recorded, so the result tells about the
  // markup, not about pixels.
  if (canvas == nullptr) return true;
  // The view's frame never takes half a card.
  if (m_adapter && canvas == m_canvas.get()) m_adapter->lock();
  canvas->bindTarget(static_cast<int32_t>(m_target));
  canvas->beginPass();
  card::PrepareViewContent(*m_card.getRoot());
  canvas->endPass();
  canvas->flush();
  // The condition matches the one for lock(): `canvas` is a local, and setDrawingTarget can't swap
  // the chain while the mutex is held.
  if (m_adapter && canvas == m_canvas.get()) m_adapter->unlock();
  return true;
}

void MapViewCardDrawer::setDrawingTarget(vitrel::SmartPtr<MapCardDrawingTarget> target) {
  DrawerGuard guard(&m_mutex);
  if (target.Get() == m_drawingTarget.Get()) return;
  // Taken down from the user to the used: the canvas holds a raw pointer to the adapter and the
  // adapter one to the target, so the card lets go first and the target goes last.
  m_card.setCanvas(nullptr);
  m_canvas.reset();
  m_adapter.reset();
  m_drawingTarget = target;
  if (!m_drawingTarget) return;
  m_adapter = std::make_unique<DrawingContextAdapter>(m_drawingTarget.Get());
  m_canvas = std::make_unique<AdapterCardCanvas>(m_adapter.get());
  m_card.setCanvas(m_canvas.get());
}

void MapViewCardDrawer::setTarget(int64_t target) {
  DrawerGuard guard(&m_mutex);
  m_target = target;
}

int64_t MapViewCardDrawer::target() {
  DrawerGuard guard(&m_mutex);
  return m_target;
}

void MapViewCardDrawer::setImageProvider(IMapCardImageProvider* provider) { m_loader.setProvider(provider); }

void MapViewCardDrawer::setResourceSource(IMapCardResourceSource* source) {
  // Dropped first, so a null source leaves no resource. The source itself isn't kept; it is asked
  // once, here.
  m_resource.Reset();
  if (source != nullptr) m_resource = source->getResource(0);
}

}  // namespace veld
