// The indexed longitude/latitude cull ("index_lonlat_cull") of sources whose
// data exists only in parts of the world (subway lines, detailed
// buildings). It culls the view like the longitude/latitude cull, but once
// the source's index (world_tile_index.h) is loaded for everything the
// camera sees, it keeps only the keys that the index lists (in exclusion
// mode: only those it does not list). Until then it falls back to the
// longitude/latitude cull's size test.
//
// The index view (the entries the camera sees) is rebuilt with every
// rebuild of the tile group and kept until the next one; the resources it
// reads are held so that their entries outlive a refresh of the index.
//
// Threads: the view's logic thread, where the world tile tree is updated.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/cull/lonlat_cull_visitor.h"
#include "map_base/core/keys/world_tile_index.h"
#include "render/base/ref_counted.h"

namespace maco {

class WorldTileNode;

class IndexLonlatCullVisitor : public LonlatCullVisitor {
 public:
  IndexLonlatCullVisitor() { SetId(kCullKindIndexLonLat); }
  ~IndexLonlatCullVisitor() override = default;

  // As LonlatCullVisitor::DoVisit, with the index view rebuilt before each
  // rebuild of the group.
  bool DoVisit(vitrel::VisitorParameter* param) override;
  // With a complete index: whether the key is left out (listed in some
  // entry, in exclusion mode; listed in none, in inclusion mode). Entries
  // of a coarser level list the key's ancestor. Otherwise the size test.
  bool IsKeyFilteredOut(vitrel::VisitorParameter* param, GridKey key) override;

  // Rebuilds the index view from the source's world tile tree: nothing
  // (the previous view stays) without a tree; an empty, incomplete view
  // without a ready root. The walk visits the root and, breadth first, every
  // ready finer node that an entry the camera sees names; an entry whose
  // finer node is missing or not ready leaves the view incomplete (and asks
  // for the node). The camera sees what lies in its frustum and in the box
  // of the frustum between its near plane and the far distance of the data
  // type's view family.
  void RebuildIndexView(vitrel::VisitorParameter* param);

  bool IsIndexComplete() const { return index_complete_; }
  bool IsExclusionMode() const { return exclusion_; }
  const std::vector<int32_t>& GetEntryLevels() const { return entry_levels_; }

 private:
  // Walks the tree from `root`; true when every node needed was ready.
  bool WalkIndex(vitrel::VisitorParameter* param, WorldTileNode* root);

  bool index_complete_ = false;
  bool exclusion_ = false;
  std::vector<const IndexKeyTable*> key_sets_;
  std::vector<int32_t> entry_levels_;
  // The index resources the key sets point into.
  std::vector<vitrel::SmartPtr<vitrel::GraphicsResource>> held_;
};

}  // namespace maco
