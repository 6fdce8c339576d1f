// What the built-in map-core plugins of a view need before they serve a
// document: the class names and factories of the common, road, standard and
// tile-stencil classes. The plugins themselves are registered by the view's
// configuration (maco::RegisterMapCorePlugins, map_modules/config).
#pragma once

namespace maco {

// Registers the shared cull filter classes and the class names, and installs
// the road scene's factories, that the built-in plugins use. Once per
// process is enough; a repeat changes nothing (a name keeps its first class).
void RegisterBuiltinPluginClasses();

}  // namespace maco
