// The renderer and skeleton PBR technique libraries: the techniques that
// map features, buildings, lines and models draw with (153 in the renderer
// library, 5 in the skeleton PBR library; ids in
// render/shading/technique_ids.h). Neither builds anything in advance: the
// render manager asks each adopted library in turn when an id misses its
// registry, and the library that knows the id builds the technique
// (techniques/technique_builder.h), which registers itself and is served
// from the registry from then on.
//
// A library answers exactly the ids of its own list; an id of the list whose
// technique data has not been added yet (no route) builds nothing. Both
// libraries lay out the 14 shared uniform blocks on request
// (render/shading/pipeline_uniform_blocks.h) and answer compute requests with
// Initialize alone.
//
// The first request fixes the library's shader language level from its
// render system (2: GLSL ES 1.00 texts, 3: GLSL ES 3.00 texts) for the
// library's lifetime.
#pragma once

#include <stdint.h>

#include "render/shading/pipeline_uniform_blocks.h"
#include "render/shading/technique_ids.h"
#include "render/system/technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// The route of `id` in a library's route table (null when the id has none),
// and the whole table (for the tests that walk every technique).
const RendererTechniqueDesc* FindTechniqueRoute(TechniqueLibraryKind library, uint64_t id);
const RendererTechniqueRoute* GetTechniqueRoutes(TechniqueLibraryKind library, uint32_t* count);

// What both libraries share; `kind` selects the id list and the routes.
class RoutedTechniqueLibrary : public BuilderTechniqueLibrary {
 public:
  explicit RoutedTechniqueLibrary(TechniqueLibraryKind kind);
  ~RoutedTechniqueLibrary() override;

  // Builds and registers the technique of `id` when `id` is in the
  // library's list and has a route; anything else builds nothing.
  void CreateTechnique(uint64_t id) override;
  // Lays out the shared uniform block of `id`, if it is one of the 14.
  void CreateUniformBlock(uint64_t id) override;

  TechniqueLibraryKind GetKind() const { return kind_; }

 protected:
  // The data of an id of the library's list: its route, or null.
  virtual const RendererTechniqueDesc* RouteOf(uint64_t id) const { return FindTechniqueRoute(kind_, id); }

 private:
  TechniqueLibraryKind kind_;
};

class RendererTechniqueLibrary : public RoutedTechniqueLibrary {
 public:
  RendererTechniqueLibrary();
  ~RendererTechniqueLibrary() override;
};

class SkeletonPbrTechniqueLibrary : public RoutedTechniqueLibrary {
 public:
  SkeletonPbrTechniqueLibrary();
  ~SkeletonPbrTechniqueLibrary() override;
};

// New libraries holding the caller's reference (install them with
// InstallTechniqueLibrary).
TechniqueLibrary* CreateRendererTechniqueLibrary();
TechniqueLibrary* CreateSkeletonPbrTechniqueLibrary();
// The model and building library: the renderer library, whose techniques
// draw map features, buildings, lines and models.
TechniqueLibrary* CreateModelBuildingTechniqueLibrary();

}  // namespace vitrel
