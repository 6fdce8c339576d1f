// The render-effect services of a view's background layout nodes: the
// background effects by id (the tile ground, lit or unlit as the view's
// render-effect word picks) for every background node of the view's layout
// tree, bound once when the map configuration has built the tree.
//
// Logic thread: the nodes call the services from their layout, and binding
// runs at the map core's start on the same thread. Each node owns the
// services it is given; they borrow the framework, which owns the layout
// tree and so outlives its nodes.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/node/render2d_services.h"

namespace vitrel {
class Framework;
}

class CZvBackgroundEffectServices : public maco::BackgroundEffectServices {
 public:
  explicit CZvBackgroundEffectServices(vitrel::Framework* framework) : m_framework(framework) {}

  vitrel::SmartPtr<maco::BackgroundEffect> CreateEffect(int32_t effectId) override;
  // None: the tile ground takes the camera's matrices when it is laid out,
  // and the node lays it out again whenever the camera or the map state
  // moves, so nothing has to be kept in step between layouts.
  vitrel::SmartPtr<maco::BackgroundEffectUpdater> CreateUpdater(int32_t effectId) override;
  // None. A record here would choose background effect 604, a look of its
  // own that nothing in this engine defines (the factory makes the tile
  // ground, 600, lit or unlit); the configuration's light styles reach the
  // background as each layer's own light-shadow style, which the node
  // hands its effect. So the background is the tile ground whatever the
  // light style, and the view keeps no byte-list records by render kind.
  const std::vector<uint8_t>* FindLightStyleRecord(int32_t renderKind, int32_t zoom) override;

 private:
  vitrel::Framework* m_framework;  // not owned
};

// Gives every background node of `framework`'s layout tree services of its
// own; the number of nodes bound.
int32_t BindBackgroundEffectServices(vitrel::Framework* framework);
