/*
 * Hands out collision objects as raw pointers and takes them back, each kind by its own route.
 * Systems come from and return to the collision system class itself, mediators and work contexts
 * are plain heap objects, and items are reference counted. The view pointer is read while a system
 * is being created, for the engine id and the proxy.
 */
#include "map_modules/business/facets/map_collision_operator_impl.h"

#include <memory>

#include "collision/core/collision_mediator.h"
#include "collision/core/collision_system.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/map_filter_collision_functors.h"

namespace veld {

namespace {

// Gate for createItem: a kind outside these cases, such as 2, gets null and no item is built.
bool isItemKind(int32_t kind) {
  switch (kind) {
    case collision::kTemplatePoint:
    case collision::kTemplateLine:
    case collision::kTemplateLinePositions:
    case collision::kTemplatePolyline:
    case collision::kTemplateRoadName:
    case collision::kTemplateArea:
      return true;
    default:
      return false;
  }
}

}  // namespace

CMapCollisionOperator::CMapCollisionOperator(IMapView* view) : m_view(view) {}

CMapCollisionOperator::~CMapCollisionOperator() {}

collision::MapCollisionSystem* CMapCollisionOperator::createCollisionSystem(IMapView* view) {
  // The argument wins over the view given at construction, which is the fallback when null is
  // passed.
  IMapView* owner = view != nullptr ? view : m_view;
  const int32_t engineId = owner != nullptr ? owner->getEngineId() : 0;
  collision::MapCollisionSystem* system =
      collision::MapCollisionSystem::getCollisionSystem(kCollisionFacetSystemType, engineId);
  MapFilterCollisionTarget* target = owner != nullptr ? owner->getFilterCollisionTarget() : nullptr;
  // The proxy is attached when both the system and the view's collision target exist; otherwise
  // the system is returned without one.
  if (system != nullptr && target != nullptr) system->setSystemProxy(target->viewCollisionSystemProxy());
  return system;
}

void CMapCollisionOperator::destroyCollisionSystem(collision::MapCollisionSystem* system) {
  if (system == nullptr) return;
  collision::MapCollisionSystem::destroyCollisionSystem(system);
}

collision::MapCollisionMediator* CMapCollisionOperator::createMediator() {
  // The caller's until destroyMediator.
  return std::make_unique<collision::MapCollisionMediator>().release();
}

void CMapCollisionOperator::destroyMediator(collision::MapCollisionMediator* mediator) {
  // The unique_ptr takes the object back and deletes it at scope end; null deletes nothing.
  std::unique_ptr<collision::MapCollisionMediator> owned(mediator);
}

CollisionWorkContext* CMapCollisionOperator::createWorkContext() {
  // The caller's until destroyWorkContext.
  return std::make_unique<CollisionWorkContext>().release();
}

void CMapCollisionOperator::destroyWorkContext(CollisionWorkContext* context) {
  std::unique_ptr<CollisionWorkContext> owned(context);
}

collision::MapCollisionItem* CMapCollisionOperator::createItem(int32_t kind, uint32_t value) {
  if (!isItemKind(kind)) return nullptr;
  vitrel::SmartPtr<collision::MapCollisionItem> item = vitrel::MakeSmart<collision::MapCollisionItem>(kind, value);
  // Detach gives the smart pointer's reference to the caller without lowering the count, so
  // destroyItem must be called once to balance it.
  return item.Detach();
}

void CMapCollisionOperator::destroyItem(collision::MapCollisionItem* item) {
  if (item != nullptr) item->Release();
}

}  // namespace veld
