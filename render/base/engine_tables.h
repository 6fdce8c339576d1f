// Process-wide tables of per-engine objects, each entry keyed by the
// engine id and removed when the engine goes:
// - the engine object table: the objects an engine's views share by a
//   numbered slot (a view's component table among them); the table holds
//   one reference per entry, readers take their own;
// - the global service registry: services an engine offers to the rest of
//   the process by service kind (the traffic service among them).
// Each table has one lock; an entry's object is never called under it.
//
// Threads: any.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace vitrel {

// Slots of the engine object table: a view's component table takes a slot
// of its own (NewSlot), so that each view of an engine keeps its table.
inline constexpr int32_t kEngineObjectFirstViewSlot = 1000;

// Kinds of the global service registry.
inline constexpr int32_t kGlobalServiceTraffic = 1;

class EngineObjectTable {
 public:
  // Stores `object` (with a reference) under (engine, slot); false for a
  // null object or when the slot holds another object (two live views never
  // share an engine id).
  static bool Set(int32_t engineId, int32_t slot, RefCounted* object);
  // A new reference to the object of (engine, slot), or null.
  static SmartPtr<RefCounted> Find(int32_t engineId, int32_t slot);
  // Removes (engine, slot) when it holds `object` (null: whatever it holds);
  // true when an entry went.
  static bool Remove(int32_t engineId, int32_t slot, RefCounted* object = nullptr);
  // Every entry of the engine; returns how many went.
  static int32_t RemoveEngine(int32_t engineId);
  static int32_t Count();
  // A slot no one has used yet (from kEngineObjectFirstViewSlot on).
  static int32_t NewSlot();
};

// A traffic service: between Begin and End, ForceRefresh(true) has the
// engine's visible traffic tiles asked again.
class ITrafficService : public RefCounted {
 public:
  ~ITrafficService() override {}
  virtual void Begin() = 0;
  virtual void ForceRefresh(bool force) = 0;
  virtual void End() = 0;
};

class GlobalServiceRegistry {
 public:
  // As EngineObjectTable, keyed by (engine, kind): a kind holds one service
  // per engine.
  static bool Register(int32_t engineId, int32_t kind, RefCounted* service);
  static SmartPtr<RefCounted> Find(int32_t engineId, int32_t kind);
  static bool Unregister(int32_t engineId, int32_t kind, RefCounted* service = nullptr);
  static int32_t RemoveEngine(int32_t engineId);
  static int32_t Count();
  // The traffic service of the engine (new reference), or null.
  static SmartPtr<ITrafficService> FindTraffic(int32_t engineId);
};

}  // namespace vitrel
