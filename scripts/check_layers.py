#!/usr/bin/env python3
"""Holds every module to its declared dependencies and the tree to its floor plan.

Usage: scripts/check_layers.py <build>/engine_layers.txt
       scripts/check_layers.py --map [--write] <build>/engine_layers.txt
       scripts/check_layers.py --debts <build>/engine_layers.txt

The module table is written by CMake at configure time (engine_module and
engine_record_layer in cmake/EngineModule.cmake): one line per module,
`name|dir,dir|dep,dep|testdep,testdep|kind`, directories relative to the
project; kind "program" marks a program (the benchmarks) that may use other
modules' test support.
A file belongs to the module whose directory holds it (a module's tests are
in <dir>/tests/). The check fails when

  - a source of a module includes a header of another module that is not in
    its DEPS (modules reach each other's headers only through what they
    declare),
  - a test of a module includes a header of a module that is neither the
    module, nor reachable through its DEPS and TEST_DEPS,
  - a source includes a header from another module's tests/,
  - a module declares a module in DEPS whose headers none of its sources
    include (the list has drifted),
  - the graph of DEPS has a cycle,
  - a module's sources use a module of a layer group that its own group may
    not use (GROUPS below: each group may use the groups listed before it,
    unless it names the groups it may use; tests are held to their declared
    TEST_DEPS only),

and on the floor plan's rules (RULES below names each one):

  folder-sources   a folder of the module table, or a module's tests/ folder,
                   holds more than 50 sources (.h, .cpp, .inc, .c);
  module-size      a module's folders (tests not counted) hold more than 120
                   sources or 25,000 lines;
  class-members    a class declares more than 60 member functions (counted
                   with universal-ctags from the production headers:
                   prototypes and inline definitions in the class scope,
                   constructors and overloads included), unless FACADES lists
                   it with the binary slot interfaces it implements; a facade
                   may have at most its interfaces' slots plus FACADE_MARGIN;
  group-rooms      a layer group takes a folder prefix that is not a whole
                   room (ROOM_HOUSES: a room is a top-level folder, or a
                   second-level folder of map_base/, map_modules/, render/,
                   map_lane/);
  room-cycle       two rooms include each other (production sources and
                   headers; tests are not counted);
  include-circle   production units include one another in a circle: a unit
                   (a header and its source, a.h and a.cpp; an .inc file
                   belongs to the files that include it) reaches itself
                   through the #include "..." lines of its files (tests and
                   the folders of CIRCLE_FREE_EXEMPT are left out); each
                   strongly connected part is one violation, reported with
                   its units and one path round it, its subject is its first
                   unit and its size;
  map-row          a module has no row in the layout map (docs/layout.md), a row of
                   the map names no module or differs from the row --map
                   writes, a module has no DESCRIPTIONS entry (or an entry
                   names no module), or a row is longer than MAP_LINE_CHARS.

A violation listed in DEBTS (rule, subject) passes and is counted ("N known
debts"); any other fails, and so does a debt in DEBTS that no longer exists,
so the table only shrinks. --debts prints the current violations in the
table's own syntax, for pasting over DEBTS after merges.

--map prints the layout map (docs/layout.md) (one row per module in layer order:
room, what it holds, the groups it may use; then the number of include
circles), --map --write replaces the
delimited block in docs/layout.md with it.

Includes are written from the project's root ("render/math/camera.h"); includes
that name no file of the project (system and library headers) are ignored.
"""
import os
import re
import subprocess
import sys

# ----------------------------------------------------------------------------
# Tables. The rule code below reads them; a change of the floor plan is an
# edit here.
# ----------------------------------------------------------------------------

# Limits of the floor plan.
FOLDER_SOURCES = 50
MODULE_SOURCES = 120
MODULE_LINES = 25000
CLASS_MEMBERS = 60
# What a facade may have beyond its interfaces' slots: its own constructors,
# destructor and copy or move declarations (the slot count holds the
# interface's, not the class's) and a couple of its own.
FACADE_MARGIN = 6
# Longest row of the layout map (docs/layout.md), in characters.
MAP_LINE_CHARS = 120

SOURCE_SUFFIXES = ('.h', '.cpp', '.inc', '.c')
# Top-level folders left out of the include circle check: development
# scaffolding, benchmarks and fuzz targets (tests are left out everywhere).
CIRCLE_FREE_EXEMPT = ('fuzz', 'bench', 'devkit')
# Top-level folders whose second-level folders are the rooms.
ROOM_HOUSES = ('map_base', 'map_modules', 'render', 'map_lane')

README = 'docs/layout.md'
MAP_BEGIN = '<!-- layout map: scripts/check_layers.py --map --write; edit its GROUPS and DESCRIPTIONS -->'
MAP_END = '<!-- end of the layout map -->'

# The layer groups, lowest first: (name, folder prefixes, groups it may use;
# None = every group listed before it). A module belongs to the group of the
# longest prefix that holds its first folder. Each prefix is a whole room.
GROUPS = [
    ('base library and platform', ['platform', 'qtk', 'qtk_serialize'], None),
    ('network, application layer, data and storage',
     # map_lane/data: the lane tile data over the lane-level data layer;
     # map_lane/service: the host's lane engine services and the lane event
     # bus, below the view that attaches them.
     ['network', 'app', 'telemetry', 'map_data', 'storage', 'OrvoEngineOpenAdapter', 'map_lane/data',
      'map_lane/service'], None),
    ('render engine', ['render'], ['base library and platform']),
    ('techniques', ['techniques'], ['base library and platform', 'render engine']),
    # The glyph house: text foundations, the glyph engine with its caches
    # (which implement the engine's font loader proxy), layout, atlases, GPU
    # text, resources, and the label item base that the map core's grids
    # create and hold; below the map core, whose data access manager keeps
    # the glyph caches. The Lottie player and its wrapper stand here too:
    # the effect bundles of the resource side and the components use them.
    ('glyphs, text and the label item base', ['glyph', 'lottie'], None),
    # The map core's shared floors: they never use a feature room. The 2D
    # canvas stands here for the screen widgets of the overlays, and the SDK
    # overlay engine (the options and container of the Java overlay layer)
    # for the engine and the natives above.
    ('map core: framework and shared geometry',
     ['map_base/mesh', 'map_base/core', 'map_base/geometry', 'model', 'canvas', 'OrvoCommon'], None),
    ('map core: feature rooms', ['map_base'], None),
    # Lane rendering: the lane scene with its grids, tasks and geometry, a
    # map-core plugin like the feature rooms, over the lane tile data and
    # the lane services; the view registers it.
    ('lane rendering', ['map_lane/render'], None),
    # The map cards stand below the labels that draw them and the overlays;
    # the collision core (collision/: the core, the mediators' base, the
    # preframe index, the bubble offset, the smart map's placemark groups)
    # below the messages, so that they can carry overlay collision
    # definitions.
    # The junction view's scene reads the cloud resource directories of the
    # styles and hands its cards to the map cards.
    ('styles, cards, collision core', ['style', 'map_modules/components', 'collision', 'junction'], None),
    # The smart map's scene records, data items, cache and scene component
    # manager: over the map components, below the messages and the view.
    ('smart map scene records', ['smartmap'], None),
    # Messages and facets reach a view's map core only through its framework
    # floor: never a feature room or its render effects.
    # The particle runtime and its drawing side, below the scene's particle
    # component that plays them.
    ('messages and facets', ['map_modules/base_api', 'map_modules/business', 'particle'],
     ['base library and platform', 'network, application layer, data and storage', 'render engine',
      'techniques', 'glyphs, text and the label item base', 'map core: framework and shared geometry',
      'styles, cards, collision core']),
    # The view's configuration and camera stand below the labels and the
    # view side of collision, which read the user parameters and the
    # camera; both stay below the view itself.
    ('view configuration and camera', ['map_modules/config', 'map_modules/camera'], None),
    # The labels (items, label frame) above the configuration and the map
    # core, with the view side of collision (map_modules/collision: the
    # collision controller with its mediators, the label collision
    # mediator).
    ('labels and collision view side', ['labels', 'map_modules/collision'], None),
    # The scene components (scene/): the wide-line stroke builders and the
    # components of the map scene, over the map core and the labels, below
    # the overlays whose line items and routes draw through them.
    ('scene components', ['scene'], None),
    # The overlays (overlay/, one module per room, OVERLAY_ROOMS orders
    # them) draw route names with the labels' route names; like the messages
    # they reach the map core only through its framework floor.
    ('overlays', ['overlay'],
     ['base library and platform', 'network, application layer, data and storage', 'render engine',
      'techniques', 'glyphs, text and the label item base', 'map core: framework and shared geometry',
      'styles, cards, collision core', 'messages and facets', 'labels and collision view side',
      'scene components']),
    ('view', ['map_modules'], None),
    ('engine', ['engine'], None),
    ('JNI bridge', ['jni'], None),
    # Development scaffolding: linked by tests and the programs only.
    ('development group', ['devkit'], None),
    ('demo, tools, benchmarks, fuzz targets', ['demo', 'tools', 'bench', 'fuzz'], None),
]
# Contract facades: classes over CLASS_MEMBERS that implement binary slot
# interfaces (virtual operations that callers reach by slot), or are such an
# interface themselves. (class, interfaces it implements), names as ctags
# scopes them; an interface over CLASS_MEMBERS lists itself (the contract
# sets its size). A facade's slots are the member functions its interfaces
# declare.
FACADES = [
    # The map view's interface and the view that implements it.
    ('veld::IMapView', ['veld::IMapView']),
    ('veld::CMapView', ['veld::IMapView', 'veld::IMapViewOwner']),
    # The posture of a view (IMapViewPosture extends IMapPosture) and its two
    # implementations.
    ('veld::IMapPosture', ['veld::IMapPosture']),
    ('veld::CMapPostureImpl', ['veld::IMapViewPosture', 'veld::IMapPosture']),
    ('veld::CMapPostureOperator', ['veld::IMapPosture']),
    # The data provider of one body of map data and the engine's provider.
    ('veld::IDataProvider', ['veld::IDataProvider']),
    ('veld::DataManagerImp', ['veld::IDataProvider']),
    # The render system and its OpenGL ES implementation.
    ('vitrel::RenderSystem', ['vitrel::RenderSystem']),
    ('vitrel::OGLRenderSystem', ['vitrel::RenderSystem']),
    # The store file handler of the data layer's stores over SQLite (the
    # interface itself is within CLASS_MEMBERS).
    ('SqliteStorageHandler', ['IDataStorageHandler']),
    # The map's engine object behind the three interfaces the host bridge
    # calls by vtable slot.
    ('VeldOrvoEngine', ['IOrvoEngine', 'IOrvoMapOperations', 'IOrvoScreenShotProvider']),
    # The SDK map-engine wrapper: the engine interface, and the callback
    # interface it serves for its inner engine.
    ('OrvoSdkMapEngine', ['IOrvoEngine', 'IOrvoEngineCallback']),
    # The engine handle behind the host bridge's native pointer of a map: its
    # virtual operations are a slot table of their own, in a fixed order.
    ('OrvoEngineHandle', ['OrvoEngineHandle']),
    # The place element of map cards: its forty virtual operations are the
    # slot table that the card's walk and every element kind share.
    ('veld::MapMarkerBase', ['veld::MapMarkerBase']),
]

# Known violations of the floor plan, being mended: (rule, subject). Each
# passes and is counted; a violation not listed fails, and so does a listed
# one that no longer exists. Regenerate after merges with --debts (the
# comments give the figures at the time). Subjects: a folder (folder-sources),
# a module (module-size, map-row), a class as ctags scopes it
# (class-members), a GROUPS prefix (group-rooms), "room <-> room"
# (room-cycle), "first unit (N units)" of a circle (include-circle).
# The include circles below were found when the check came in; each one
# broken leaves the table.
DEBTS = [
]

# What each module holds, in one line: the middle column of the
# layout map (--map). The one place a module's description is written; a
# module's README.md next to its CMakeLists.txt holds its detail.
DESCRIPTIONS = {
    'storage_vfs': 'SQLite shims under the stores, page codec',
    # base library and platform
    'platform': 'Android NDK stand-ins: log, windows, clock',
    'platform_jnigraphics': 'bitmaps over the Java host\'s bitmaps',
    'qtk': 'base library: threads, strings, files, JSON',
    'qtk_codec': 'PNG, JPEG, capped gzip, zip archives',
    'qtk_serialize': 'serialisable records, JSON writer/reader',
    # network, application layer, data and storage
    'network': 'request relay, SDK network service',
    'app': 'application context, assets, resources',
    'telemetry': 'log collection: roll files, upload',
    'telemetry_stream': 'typed streams: files, state, upload',
    'telemetry_opt': 'operation records, MessagePack payloads',
    'map_data_base': 'the data layer\'s log lines',
    'map_data_online': 'online requests: client, downloads',
    'map_data_bmd': 'bmd tile reader, response envelope',
    'map_data_lnds_blob': 'lane-level blob decoders',
    'map_lane_data': 'lane tiles: format, views, cache, loader',
    'map_lane_service': 'host lane services, attached scenes',
    'map_lane_render': 'lane scene, controllers, geometry',
    'map_data_archive': 'checked zip extraction with size limits',
    'map_data_online_data': 'online map data service and provider',
    'map_data_profile': 'data profiler: file IO, cache recycling',
    'map_data_vfs': 'SQLite VFS shims: header, compression',
    'map_data_sqlite': 'SQLite connection, blob and KV tables',
    'map_data_tile': 'tile records, tile keys, memory cache',
    'map_data_lmkv': 'the lmkv key-value store',
    'map_data_store': 'open-handle pool, blob disk storage',
    'map_data_adcode': 'administrative codes, R-tree, look-ups',
    'map_data': 'data engine and provider, loaders',
    'storage': 'storage manager: folders, space, containers',
    'open_storage': 'terrain tile record cache, record files',
    # render engine
    'render_base': 'counted objects, tagged values, states',
    'render_math': 'vectors, matrices, frustum, camera poses',
    'render_geometry': 'tessellation, path fill and stroke',
    'render_handoff': 'frame buffers, command and task queues',
    'render_system': 'render-system interface',
    'render_scene': 'scene nodes, renderers, materials',
    'render_framework': 'per-view frame cycle, layout tree',
    'render_resources': 'GPU textures, vertex and index buffers',
    'render_shading': 'techniques as data, pass library',
    'render_gles': 'OpenGL ES render system, EGL helper',
    'render_pipeline': 'stages, lights, shadows, AO, fog',
    # techniques
    'techniques': 'renderer and PBR technique libraries',
    'techniques_materials': 'material renderers over uniform blocks',
    # map core: framework and shared geometry
    'model': 'model decoding: OBJ, glTF',
    'lottie': 'Lottie documents, player, map wrapper',
    'canvas': '2D canvas of screen widgets',
    'orvo_common': 'SDK overlay engine: container, overlays',
    'orvo_tile': 'SDK tile overlays, MVT reader, terrain',
    'orvo_model': 'SDK model overlays, load queue, tiles',
    'orvo_tile_labels': 'SDK tile labels: records, loader, cache',
    'orvo_model_tile_schema': '3D model tile schema, checked parse',
    'orvo_style_schema': 'custom map style schema, checked parse',
    'junction': 'junction view: data, scene, operator',
    'glyph_text': 'UTF decoding, character classes, bitmaps',
    'glyph_engine': 'glyph engines, font loaders, metrics',
    'glyph_cache': 'glyph databases in the runtime cache',
    'label_base': 'the label item base (BaseLabelItem)',
    'map_base_util': 'byte reader, Mercator, triangulation',
    'map_base_keys': 'grid keys, tile geometry, visible area',
    'map_base_data_access': 'data access manager, SD data observer',
    'map_base_grid': 'grids, tile states and sources, loader',
    'map_base_style': 'style records by zoom, rules, schema',
    'map_base_camera': 'map-core camera, view pyramids',
    'map_base_cull': 'cull visitor, view coverings, sort cull',
    'map_base_param': 'core user parameters of a view',
    'map_base_config': 'map configuration, plugin registry',
    'map_base_effect': 'render effect base, feature classes',
    'map_base_node': 'render commands, layout nodes, picking',
    'map_base_item': 'effect render items, parameter buffers',
    'map_base_layout': 'layout rules, level-of-detail distances',
    'map_base_light': 'the light style and its parser',
    'map_base_load': 'tile load and expansion tasks',
    'map_base_index': 'indexed tile data: parser, nodes, octree',
    'map_base_state': 'runtime view state, post settings',
    'map_base_mesh': 'mesh buffers, vertex and tile batches',
    'map_base_line': 'line mesh builders: joins, ribbons, caps',
    'map_base_contour': 'contours, road lines, polyline routines',
    'map_base_batch': 'line batches in the 16-bit index budget',
    # map core: feature rooms
    'map_base_common': 'common scene: masks, back layers',
    'map_base_area_effect': 'area render effects, parser, textures',
    'map_base_standard': 'standard base map: plugin, scene, grid',
    'map_base_polygon': 'area polygons of standard tiles',
    'map_base_ground': 'the tile ground: colour or image',
    'map_base_road': 'road plugin: source, task, grid, parser',
    'map_base_road_effect': 'road and line effects, traffic mesh',
    'map_base_traffic': 'live traffic: parser, grid, expander',
    'map_base_arrow': 'direction arrows along roads',
    'map_base_poi': 'POI plugin: expander, scene, label index',
    'map_base_subway': 'subway plugin: parser, expanders, layers',
    'map_base_building': 'buildings: models, picking, walls',
    'map_base_raster': 'raster tiles: texture grid, ETC2',
    'map_base_indoor': 'indoor maps: buildings, floors, shops',
    'map_base_pick': 'colour picking, click manager',
    'map_base_model': 'custom and glTF model entities',
    'map_base_custom': 'custom scene: models, cull, collision',
    'map_base_weather': 'weather service by administrative code',
    'map_base_sky': 'projected and animated skies',
    'map_base_plugins': 'registry of the built-in plugins',
    # styles, glyphs, labels, collision
    'style_framework': 'style file parser, manager, defaults',
    'style_card': 'card style store: templates, rule sets',
    'style_service': 'a view\'s style service: choice, icons',
    'style_cloud': 'cloud bundles, themes, update operator',
    'glyph_layout': 'text layout: HarfBuzz, bidi, breaks',
    'glyph_atlas': 'glyph atlas pages, texture cache',
    'glyph_resource': 'resource URIs, map images, loader',
    'glyph_render': 'GPU text batches and text renderers',
    'glyph_image_atlas': 'image atlas of the navigation overlay',
    'collision_core': 'collision items, shapes, world grid',
    'collision_mediator': 'mediator base, overlay collision kinds',
    'collision_preframe': 'per-frame index of visible tiles',
    'collision_offset': 'route-aware bubble offset',
    'collision_smartmap': 'smart-map placemark group component',
    'label_keys': 'label keys, id strings, depth',
    'label_geometry': 'rotated boxes, perspective, polygons',
    'label_card': 'label cards, entry table, request queue',
    'label_card_info': 'label card record, label style holder',
    'label_component': 'map label component of a point label',
    'label_poi_layout': 'persisted POI layout cache',
    'label_text': 'text label base: hashed, measured texts',
    'map_smartmap_text': 'smart-map texts, base64, URL decoder',
    'label_point': 'point label item and its frame rules',
    'label_line': 'road-name line labels, glyph placement',
    'label_route': 'route names, navigation line labels',
    'map_card': 'card component base, attributes, builds',
    'smartmap': 'scene records: items, styles, expressions',
    'smartmap_records': 'scene record format, bounded decoder',
    'map_lottie_component': 'Lottie map component, scissor nodes',
    'map_card_places': 'card places: Lottie, skeleton, factory',
    'map_card_toolkit': 'card parsers, flexbox, view inflater',
    'map_standard_card': 'standard card: position, collision side',
    # messages and facets
    'map_base_api': 'log lines, executors, view interfaces',
    'map_animation': 'animation runtime, overlay animation base',
    'map_business': 'messages, queues, facets',
    'map_arc': 'arc component and builders',
    'map_route_data': 'host route data: binary, JSON, records',
    # scene components
    'scene_mesh': 'overlay mesh blocks, mesh batch',
    'scene_line': 'stroke builders: strips, caps, ribbons',
    'scene_line_component': 'line component: geometry, textures',
    'scene_area': 'polygon, band and ground components',
    'scene_weather': 'ripple, raindrop, lightning components',
    'scene_light': 'light component, light instance cache',
    'scene_animation': 'JSON animation documents, timeline',
    'scene_placemark': 'point placemarks: icon, cards, labels',
    'scene_particle': 'particle component and its renderer',
    'scene_model': 'model component: bundles, passes',
    'overlay_core': 'base overlay and item, container, shapes',
    'overlay_point': 'point items and markers',
    'overlay_lane': 'lane-layer overlays: bus lane paths',
    'overlay_line': 'polyline items, colour and texture lines',
    'overlay_arrow': 'turn arrows: meshes, textures',
    'overlay_route': 'route overlay, items, cuts, names',
    'overlay_animation': 'overlay item animations',
    'overlay_navi': 'navigation: car, GPS, guidance marks',
    'particle_runtime': 'particle effects, manager, particles',
    'particle_render': 'particle techniques and renderers',
    # view configuration and camera
    'map_camera': 'camera controls, the render camera',
    'map_config': 'configuration documents, user parameters',
    # label frame and collision view side
    'label_sources': 'host and smart-map label sources',
    'label_filters': 'label filters, the POI filter set',
    'label_manager': 'labels manager: show groups, fades',
    'label_collector': 'label collector of the visible grids',
    'label_scene': 'label scene: cull, nodes, render queues',
    'collision_controller': 'a view\'s collision controller',
    'collision_label': 'label collision mediator and proxies',
    # view
    'map_overlay_scene': 'overlay scene: insertion, queue, purge',
    'map_posture': 'map posture, its parts and operator',
    'map_view_framework': 'per-view framework, workers, binders',
    'map_smart_touch': 'smart-map touch selection',
    'map_view': 'the map view (CMapView) and its parts',
    'map_device': 'render devices, GL and logic threads',
    'map_initplugin': 'device init plugin, message proxy',
    'map_controller': 'map controller: devices, views',
    # engine
    'engine': 'engine handles, engine object, hub',
    # JNI bridge
    'jni_values': 'JNI runtime, handles, value proxies',
    'jni_glyph': 'glyph bridge, Java text generator',
    'jni_network': 'network natives, Java tile provider',
    'jni_engine': 'engine natives, library load, callbacks',
    'jni_overlay': 'overlay layer peer, options readers',
    'jni_map': 'map state, settings, device natives',
    # development group
    'devkit_egl': 'headless EGL, PNG writer',
    'devkit_fixture': 'bmd tile encoder, the fixture city',
    'devkit_model_fixture': 'glTF and model container writers',
    'devkit_tile_server': 'loopback tile server, network proxy',
    'devkit_jvm': 'the Java VM of native-to-Java tests',
    'mapengine_hostkit': 'libmapengine_hostkit.so: test natives',
    'devkit_font_loader': 'host font loader: FreeType, ICU',
    'devkit_card_canvas': 'in-memory card canvas for tests',
    'devkit_polygon_parser': 'polygon-only bmd parser of standard tests',
    'adcode_fixture': 'administrative-code data writers',
    'particle_fixture': 'particle effect file writers',
    # demo, tools, benchmarks, fuzz targets
    'demo_host': 'demo host: maps, headless frames',
    'mapdemo': 'mapdemo, the demo program',
    'mapengine_hostkit_demo': 'natives of the Java demo host',
    'bench': 'benchmark programs (scripts/bench.sh)',
    'bench_data': 'benchmarks of stores, codecs, network',
    'bench_labels': 'benchmarks of text, labels, collision',
    'fuzz': 'fuzz targets of data and text decoders',
    'fuzz_map': 'fuzz targets of map and style decoders',
    'tools': 'map_config_dump, fixture_city, fixture_route',
    'tools_textlayout': 'textlayout: lays out names, writes TGAs',
}

# ----------------------------------------------------------------------------
# Rule code.
# ----------------------------------------------------------------------------

# The floor plan's rules in the order they are reported and DEBTS is sorted.
RULES = ('folder-sources', 'module-size', 'class-members', 'group-rooms', 'room-cycle', 'include-circle', 'map-row')

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


# The rooms of the overlay house (overlay/<room>/), lowest first: the
# sources and headers of an overlay module include only its own room and the
# rooms before it; a lower room that needs a later one declares an interface
# that the later room implements (tests are held to their TEST_DEPS only).
OVERLAY_ROOMS = ['core', 'point', 'lane', 'line', 'arrow', 'route', 'animation', 'navi']


def overlay_room_errors(root, modules):
    """The includes of overlay modules that reach a later room of OVERLAY_ROOMS."""
    def room(path):
        parts = path.split('/')
        return parts[1] if len(parts) > 2 and parts[0] == 'overlay' else None

    errors = []
    for name, m in sorted(modules.items()):
        for d in m['dirs']:
            own = room(d + '/')
            if own is None:
                continue
            if own not in OVERLAY_ROOMS:
                errors.append('module %s (%s) is in overlay room %s, which OVERLAY_ROOMS does not order'
                              % (name, d, own))
                continue
            full = os.path.join(root, d)
            for fn in sorted(os.listdir(full)) if os.path.isdir(full) else []:
                if not fn.endswith(('.h', '.cpp', '.inc')):
                    continue
                with open(os.path.join(full, fn), encoding='utf-8', errors='replace') as f:
                    includes = INCLUDE.findall(f.read())
                for inc in includes:
                    other = room(inc)
                    if other in OVERLAY_ROOMS and OVERLAY_ROOMS.index(other) > OVERLAY_ROOMS.index(own):
                        errors.append('%s includes %s: overlay room %s may not use the later room %s (OVERLAY_ROOMS)'
                                      % (os.path.join(d, fn), inc, own, other))
    return errors


def group_of(dirs):
    best = None
    for i, (name, prefixes, _) in enumerate(GROUPS):
        for pre in prefixes:
            if dirs and (dirs[0] == pre or dirs[0].startswith(pre + '/')):
                if best is None or len(pre) > best[1]:
                    best = (i, len(pre))
    return best[0] if best else None


def may_use(gi):
    name, _, allowed = GROUPS[gi]
    if allowed is None:
        return set(range(gi + 1))
    return {gi} | {i for i, g in enumerate(GROUPS) if g[0] in allowed}


def load(table):
    modules = {}
    with open(table) as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            name, dirs, deps, tdeps, kind = (line.split('|') + ['', '', '', ''])[:5]
            modules[name] = {
                'program': kind == 'program',
                'dirs': [d for d in dirs.split(',') if d],
                'deps': [d for d in deps.split(',') if d],
                'tdeps': [d for d in tdeps.split(',') if d],
            }
    return modules


def owner_map(modules):
    owners = {}
    for name, m in modules.items():
        for d in m['dirs']:
            if d in owners:
                sys.exit('check_layers: directory %s belongs to %s and %s' % (d, owners[d], name))
            owners[d] = name
    return owners


def closure(modules, start):
    seen = set()
    stack = list(start)
    while stack:
        n = stack.pop()
        if n in seen or n not in modules:
            continue
        seen.add(n)
        stack.extend(modules[n]['deps'])
    return seen


def find_cycle(modules):
    state = {}
    path = []

    def visit(n):
        state[n] = 1
        path.append(n)
        for d in modules[n]['deps']:
            if d not in modules:
                continue
            if state.get(d) == 1:
                return path[path.index(d):] + [d]
            if d not in state:
                found = visit(d)
                if found:
                    return found
        path.pop()
        state[n] = 2
        return None

    for n in sorted(modules):
        if n not in state:
            found = visit(n)
            if found:
                return found
    return None


class Tree:
    """The sources of the module table, read once: per folder its sources,
    their lines and their project includes."""

    def __init__(self, root, modules):
        self.root = root
        self.modules = modules
        self.files = {}  # folder -> [(relative path, text)]
        for m in modules.values():
            for d in m['dirs']:
                for sub in (d, os.path.join(d, 'tests')):
                    if sub in self.files:
                        continue
                    full = os.path.join(root, sub)
                    entries = []
                    if os.path.isdir(full):
                        for fn in sorted(os.listdir(full)):
                            if fn.endswith(SOURCE_SUFFIXES) and os.path.isfile(os.path.join(full, fn)):
                                with open(os.path.join(full, fn), encoding='utf-8', errors='replace') as f:
                                    entries.append((os.path.join(sub, fn), f.read()))
                    self.files[sub] = entries
        self._exists = {}

    def includes(self, text):
        """The project files a source includes."""
        found = []
        for inc in INCLUDE.findall(text):
            known = self._exists.get(inc)
            if known is None:
                known = self._exists[inc] = os.path.isfile(os.path.join(self.root, inc))
            if known:
                found.append(inc)
        return found


def is_test_path(path):
    return '/tests/' in '/' + path


def room_of(path):
    """The room of a project path: its top-level folder, or under a house of
    ROOM_HOUSES its second-level folder."""
    parts = path.split('/')
    if parts[0] in ROOM_HOUSES and len(parts) > 2:
        return parts[0] + '/' + parts[1]
    return parts[0]


def is_whole_room(prefix):
    parts = prefix.strip('/').split('/')
    if parts[0] in ROOM_HOUSES:
        return len(parts) <= 2
    return len(parts) == 1


# --- the layer rules (no debts: they hold) ------------------------------------

def layer_errors(modules, tree):
    owners = owner_map(modules)
    errors = []
    groups = {}
    for name, m in modules.items():
        gi = group_of(m['dirs'])
        if gi is None:
            errors.append('module %s (%s) is in no layer group: add its folder to GROUPS' % (name, ','.join(m['dirs'])))
        groups[name] = gi

    errors.extend(overlay_room_errors(tree.root, modules))
    cycle = find_cycle(modules)
    if cycle:
        errors.append('module cycle: ' + ' -> '.join(cycle))

    def classify(path):
        """(module, is_test) of a project file, or (None, False)."""
        d = os.path.dirname(path)
        if d in owners:
            return owners[d], False
        if os.path.basename(d) == 'tests' and os.path.dirname(d) in owners:
            return owners[os.path.dirname(d)], True
        return None, False

    used = {n: set() for n in modules}
    for name, m in sorted(modules.items()):
        allowed = set(m['deps']) | {name}
        test_allowed = closure(modules, [name] + m['tdeps'])
        for d in m['dirs']:
            for sub, is_test in ((d, False), (os.path.join(d, 'tests'), True)):
                for rel, text in tree.files.get(sub, []):
                    if rel.endswith('.c'):
                        continue
                    for inc in tree.includes(text):
                        target, target_is_test = classify(inc)
                        if target is None:
                            continue
                        if is_test:
                            if target not in test_allowed:
                                errors.append('%s includes %s: module %s is not reachable from the tests of %s '
                                              '(add it to TEST_DEPS)' % (rel, inc, target, name))
                            continue
                        if target_is_test and not m['program']:
                            errors.append('%s includes %s: production code may not include test support' % (rel, inc))
                        elif target not in allowed:
                            errors.append('%s includes %s: module %s is not in the DEPS of %s'
                                          % (rel, inc, target, name))
                        else:
                            used[name].add(target)
                        if (target != name and groups.get(name) is not None and groups.get(target) is not None
                                and groups[target] not in may_use(groups[name])):
                            errors.append('%s includes %s: %s (%s) may not use %s (%s)'
                                          % (rel, inc, name, GROUPS[groups[name]][0], target,
                                             GROUPS[groups[target]][0]))
        for dep in m['deps']:
            if dep in modules and dep not in used[name]:
                errors.append('%s declares %s in DEPS but none of its sources include its headers' % (name, dep))
    return errors


def unit_of(path):
    """A file's unit: its path without the suffix (a header and its source are
    one unit, which the other units use through the header)."""
    return os.path.splitext(path)[0]


def include_circles(tree):
    """The include circles between production units: ({unit: {used unit:
    (file, included file)}}, [sorted units of each strongly connected part of
    the graph that holds a circle]). A unit uses another when one of its
    files includes one of the other's."""
    files = {}
    for folder, entries in tree.files.items():
        if is_test_path(folder + '/') or folder.split('/')[0] in CIRCLE_FREE_EXEMPT:
            continue
        for rel, text in entries:
            files[rel] = tree.includes(text)
    graph = {unit_of(rel): {} for rel in files if not rel.endswith('.inc')}
    for rel, includes in files.items():
        if rel.endswith('.inc'):
            continue
        src = unit_of(rel)
        # An .inc file is text of the files that include it: its includes
        # are theirs.
        for inc in includes + [i for inc in includes if inc.endswith('.inc') for i in files.get(inc, [])]:
            dst = unit_of(inc)
            if dst != src and dst in graph:
                graph[src].setdefault(dst, (rel, inc))
    # Tarjan's strongly connected parts, without recursion (include chains
    # run deep).
    index = {}
    low = {}
    on_stack = set()
    stack = []
    parts = []
    for start in sorted(graph):
        if start in index:
            continue
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        work = [(start, iter(sorted(graph[start])))]
        while work:
            node, edges = work[-1]
            pushed = False
            for nxt in edges:
                if nxt not in index:
                    index[nxt] = low[nxt] = len(index)
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph[nxt]))))
                    pushed = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if pushed:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                part = []
                while True:
                    n = stack.pop()
                    on_stack.discard(n)
                    part.append(n)
                    if n == node:
                        break
                if len(part) > 1:
                    parts.append(sorted(part))
    return graph, sorted(parts)


def circle_path(graph, part):
    """The shortest circle through the first unit of a strongly connected
    part, as its includes in order ("a.cpp includes b.h")."""
    members = set(part)
    start = part[0]
    previous = {start: None}
    queue = [start]
    for node in queue:
        for nxt in sorted(graph[node]):
            if nxt == start:
                units = [node]
                while previous[units[-1]] is not None:
                    units.append(previous[units[-1]])
                units = list(reversed(units)) + [start]
                return ['%s includes %s' % graph[a][b] for a, b in zip(units, units[1:])]
            if nxt in members and nxt not in previous:
                previous[nxt] = node
                queue.append(nxt)
    return []


def circle_violations(graph, parts):
    """A violation per strongly connected part of include_circles."""
    for part in parts:
        yield ('include-circle', '%s (%d units)' % (part[0], len(part)),
               'include circle of %d units (%s): %s; the files of a room call one another one way: what two of them '
               'both need moves into a header below them, or a forward declaration replaces an include that needs '
               'only the name' % (len(part), ', '.join(part), '; '.join(circle_path(graph, part))))


# --- the floor plan's rules: each yields (rule, subject, message) -------------

def folder_violations(modules, tree):
    folders = set()
    for m in modules.values():
        for d in m['dirs']:
            folders.add(d)
            folders.add(os.path.join(d, 'tests'))
    for folder in sorted(folders):
        n = len(tree.files.get(folder, []))
        if n > FOLDER_SOURCES:
            yield ('folder-sources', folder,
                   'folder %s holds %d sources (at most %d per folder): split it into sub-folders by concern'
                   % (folder, n, FOLDER_SOURCES))


def module_figures(modules, tree):
    """{module: (sources, lines)} of each module's own folders, tests not counted."""
    figures = {}
    for name, m in modules.items():
        sources = lines = 0
        for d in m['dirs']:
            for _, text in tree.files.get(d, []):
                sources += 1
                lines += text.count('\n') + (0 if text.endswith('\n') or not text else 1)
        figures[name] = (sources, lines)
    return figures


def module_violations(modules, tree):
    for name, (sources, lines) in sorted(module_figures(modules, tree).items()):
        if sources > MODULE_SOURCES or lines > MODULE_LINES:
            yield ('module-size', name,
                   'module %s has %d sources and %d lines in its folders (at most %d sources and %d lines): '
                   'split it into modules by concern' % (name, sources, lines, MODULE_SOURCES, MODULE_LINES))


def class_table(tree):
    """({class: member functions}, {class: (header, [bases])}) from universal-ctags over the production
    headers of the module table: prototype and function rows per class scope (a namespace is no class)."""
    headers = sorted(rel for folder, entries in tree.files.items() if not is_test_path(folder + '/')
                     for rel, _ in entries if rel.endswith('.h'))
    try:
        out = subprocess.run(['ctags', '-L', '-', '--languages=C++', '--kinds-C++=+p', '--fields=+sKi', '-x',
                              '--_xformat=%K|%s|%N|%F|%{scopeKind}|%{inherits}', '-f', '-'],
                             input='\n'.join(headers), cwd=tree.root, capture_output=True, text=True, check=True)
    except (OSError, subprocess.CalledProcessError) as e:
        sys.exit('check_layers: universal-ctags failed (%s): scripts/setup.sh installs it' % e)
    counts = {}
    classes = {}
    for line in out.stdout.splitlines():
        fields = line.split('|')
        if len(fields) < 6:
            continue
        kind, scope, name, path, scope_kind, inherits = fields[:6]
        if kind in ('prototype', 'function') and scope_kind in ('class', 'struct', 'union'):
            counts[scope] = counts.get(scope, 0) + 1
        elif kind in ('class', 'struct', 'union'):
            full = scope + '::' + name if scope else name
            bases = [] if inherits in ('', '-') else [b.strip() for b in inherits.split(',')]
            classes.setdefault(full, (path, bases))
    return counts, classes


def short_name(name):
    return re.sub(r'<.*', '', name).split('::')[-1]


def derives_from(cls, iface, classes, by_short):
    """Whether class cls is interface iface or derives from it (bases matched by their names without
    namespace; by_short: the classes by those names)."""
    seen = set()
    stack = [cls]
    while stack:
        c = stack.pop()
        if c in seen:
            continue
        seen.add(c)
        if c == iface:
            return True
        for base in classes.get(c, ('', []))[1]:
            if short_name(base) == short_name(iface):
                return True
            stack.extend(by_short.get(short_name(base), []))
    return False


def class_violations(tree, config_errors):
    counts, classes = class_table(tree)
    by_short = {}
    for full in classes:
        by_short.setdefault(short_name(full), []).append(full)
    facades = {}
    for cls, ifaces in FACADES:
        if cls in facades:
            config_errors.append('FACADES lists %s twice' % cls)
        facades[cls] = ifaces
        if cls not in classes:
            config_errors.append('FACADES names %s, which no production header declares' % cls)
            continue
        for iface in ifaces:
            if iface not in classes:
                config_errors.append('FACADES: %s names the interface %s, which no production header declares'
                                     % (cls, iface))
            elif not derives_from(cls, iface, classes, by_short):
                config_errors.append('FACADES: %s does not implement %s' % (cls, iface))
    for cls, n in sorted(counts.items()):
        header = classes.get(cls, ('?', []))[0]
        if cls in facades:
            slots = sum(counts.get(i, 0) for i in facades[cls])
            if n > slots + FACADE_MARGIN:
                yield ('class-members', cls,
                       'class %s (%s) has %d member functions: as the facade of %s (%d slots) it may have at most '
                       '%d; split what is not the interface\'s into parts'
                       % (cls, header, n, ', '.join(facades[cls]), slots, slots + FACADE_MARGIN))
        elif n > CLASS_MEMBERS:
            yield ('class-members', cls,
                   'class %s (%s) has %d member functions (at most %d): split it by responsibility into parts, '
                   'or list it in FACADES if it implements a binary slot interface'
                   % (cls, header, n, CLASS_MEMBERS))


def group_violations():
    for name, prefixes, _ in GROUPS:
        for pre in prefixes:
            if not is_whole_room(pre):
                yield ('group-rooms', pre,
                       'layer group "%s" takes %s, a part of room %s: a layer group is made of whole rooms'
                       % (name, pre, room_of(pre + '/x')))


def room_violations(modules, tree):
    """Pairs of rooms that include each other, with one include each way."""
    edges = {}
    for folder, entries in tree.files.items():
        if is_test_path(folder + '/'):
            continue
        for rel, text in entries:
            src_room = room_of(rel)
            for inc in tree.includes(text):
                if is_test_path(inc):
                    continue
                dst_room = room_of(inc)
                if dst_room != src_room:
                    edges.setdefault((src_room, dst_room), (rel, inc))
    for (a, b), (rel, inc) in sorted(edges.items()):
        if a < b and (b, a) in edges:
            back_rel, back_inc = edges[(b, a)]
            yield ('room-cycle', '%s <-> %s' % (a, b),
                   'rooms %s and %s include each other (%s includes %s; %s includes %s): the lower one declares '
                   'an interface that the higher implements' % (a, b, rel, inc, back_rel, back_inc))


def group_label(gi):
    return 'G%d' % (gi + 1)


def uses_label(gi):
    """The groups a group may use, as ranges of labels ("G1, G3–G5")."""
    ids = sorted(may_use(gi))
    runs = []
    for i in ids:
        if runs and runs[-1][1] == i - 1:
            runs[-1][1] = i
        else:
            runs.append([i, i])
    return ', '.join(group_label(a) if a == b else '%s–%s' % (group_label(a), group_label(b)) for a, b in runs)


CIRCLES_LINE = 'Include circles between production units (a header and its source): %d, all known debts; a new one fails.'


def map_lines(modules, circles):
    """The layout map (docs/layout.md): one row per module in layer order, a heading row per group, and
    the number of include circles."""
    rows = []
    for name, m in modules.items():
        gi = group_of(m['dirs'])
        rows.append((gi if gi is not None else len(GROUPS), m['dirs'][0] if m['dirs'] else '', name, m))
    rows.sort()
    lines = [MAP_BEGIN, '', '| Module | Room | What it holds | May use |', '|---|---|---|---|']
    last = None
    for gi, _, name, m in rows:
        if gi != last:
            lines.append('| **%s %s** | | | |' % (group_label(gi), GROUPS[gi][0] if gi < len(GROUPS) else '?'))
            last = gi
        rooms = []
        for d in m['dirs']:
            if room_of(d + '/x') not in rooms:
                rooms.append(room_of(d + '/x'))
        lines.append('| %s | %s | %s | %s |' % (name, ', '.join(rooms), DESCRIPTIONS.get(name, '?'),
                                                  uses_label(gi) if gi < len(GROUPS) else '?'))
    lines += ['', CIRCLES_LINE % circles, '', MAP_END]
    return lines


def readme_block(root):
    """The lines of the layout map (docs/layout.md) block, or None when it has none."""
    path = os.path.join(root, README)
    if not os.path.isfile(path):
        return None
    with open(path, encoding='utf-8') as f:
        text = f.read().split('\n')
    if MAP_BEGIN not in text or MAP_END not in text:
        return None
    return text[text.index(MAP_BEGIN) + 1:text.index(MAP_END)]


def write_map(root, modules, circles):
    path = os.path.join(root, README)
    with open(path, encoding='utf-8') as f:
        text = f.read().split('\n')
    if MAP_BEGIN not in text or MAP_END not in text:
        sys.exit('check_layers: %s has no layout map block (%s ... %s)' % (README, MAP_BEGIN, MAP_END))
    text[text.index(MAP_BEGIN):text.index(MAP_END) + 1] = map_lines(modules, circles)
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(text))


MAP_ROW = re.compile(r'^\| ([a-z0-9_]+) \|')


DECLARATION = re.compile(r'\b(?:engine_module|engine_record_layer)\(\s*([A-Za-z0-9_]+)')


def declared_modules(root):
    """Every module some CMakeLists.txt of the tree declares: a build
    configuration leaves some out (the ThreadSanitizer build has no
    benchmarks, tools or host kit), and their rows stay."""
    names = set()
    for base, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(('.', 'build'))]
        if 'CMakeLists.txt' in files:
            with open(os.path.join(base, 'CMakeLists.txt'), encoding='utf-8', errors='replace') as f:
                names.update(DECLARATION.findall(f.read()))
    return names


def map_violations(root, modules, circles):
    known = set(modules) | declared_modules(root)
    for name in sorted(set(DESCRIPTIONS) - known):
        yield ('map-row', name, 'DESCRIPTIONS describes %s, which is no module: remove or rename its entry' % name)
    for name in sorted(set(modules) - set(DESCRIPTIONS)):
        yield ('map-row', name, 'module %s has no entry in DESCRIPTIONS: add what it holds in one line' % name)
    for line in map_lines(modules, circles):
        m = MAP_ROW.match(line)
        if m and len(line) > MAP_LINE_CHARS:
            yield ('map-row', m.group(1), 'the layout map\'s row of %s has %d characters (at most %d): shorten its '
                   'entry in DESCRIPTIONS' % (m.group(1), len(line), MAP_LINE_CHARS))
    block = readme_block(root)
    if block is None:
        yield ('map-row', README, '%s has no layout map block: add the lines "%s" and "%s" and run --map --write'
               % (README, MAP_BEGIN, MAP_END))
        return
    if CIRCLES_LINE % circles not in block:
        yield ('map-row', 'include circles', 'the layout map (docs/layout.md) does not say "%s": run --map --write'
               % (CIRCLES_LINE % circles))
    generated = {}
    for line in map_lines(modules, circles):
        m = MAP_ROW.match(line)
        if m:
            generated[m.group(1)] = line
    rowed = set()
    for line in block:
        if not line.startswith('|') or line.startswith(('| Module |', '|---', '| **')):
            continue
        m = MAP_ROW.match(line)
        if not m or m.group(1) not in known:
            yield ('map-row', m.group(1) if m else line[:40],
                   'the layout map (docs/layout.md) has a row that names no module (%s): run --map --write' % line[:60])
            continue
        rowed.add(m.group(1))
        if len(line) > MAP_LINE_CHARS:
            yield ('map-row', m.group(1), 'the layout map (docs/layout.md) row of %s has %d characters (at most %d): '
                   'shorten its entry in DESCRIPTIONS and run --map --write' % (m.group(1), len(line), MAP_LINE_CHARS))
        elif m.group(1) in generated and line != generated[m.group(1)]:
            yield ('map-row', m.group(1), 'the layout map (docs/layout.md) row of %s is not the one --map writes '
                   '(edited by hand, or DESCRIPTIONS or GROUPS changed): run --map --write' % m.group(1))
    for name in sorted(set(modules) - rowed):
        yield ('map-row', name, 'module %s has no row in the layout map (docs/layout.md): run --map --write' % name)


def floor_violations(root, modules, tree, config_errors):
    found = []
    found += folder_violations(modules, tree)
    found += module_violations(modules, tree)
    found += class_violations(tree, config_errors)
    found += group_violations()
    found += room_violations(modules, tree)
    graph, circles = include_circles(tree)
    found += circle_violations(graph, circles)
    found += map_violations(root, modules, len(circles))
    seen = set()
    unique = []
    for v in sorted(found, key=lambda v: (RULES.index(v[0]), v[1])):
        if (v[0], v[1]) not in seen:
            seen.add((v[0], v[1]))
            unique.append(v)
    return unique


def debts_table(violations):
    lines = ['DEBTS = [']
    for rule, subject, message in violations:
        entry = '(%r, %r),' % (rule, subject)
        note = debt_note(rule, message)
        lines.append('    ' + entry if note is None else '    %-52s  # %s' % (entry, note))
    lines.append(']')
    return '\n'.join(lines)


def debt_note(rule, message):
    """The figure of a violation, for the comment beside its debt."""
    if rule == 'include-circle':
        return None  # the subject gives its size
    figure = re.search(r'(holds \d+ sources|has \d+ sources and \d+ lines|has \d+ member functions)', message)
    return figure.group(1) if figure else rule


def main(argv):
    argv = list(argv)
    if '-h' in argv or '--help' in argv:
        print(__doc__)
        return 0
    modes = [a for a in argv[1:] if a in ('--map', '--write', '--debts')]
    args = [a for a in argv[1:] if a not in modes]
    if len(args) != 1 or ('--write' in modes and '--map' not in modes):
        sys.exit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    modules = load(args[0])
    tree = Tree(root, modules)
    if '--map' in modes:
        circles = len(include_circles(tree)[1])
        if '--write' in modes:
            write_map(root, modules, circles)
        else:
            print('\n'.join(map_lines(modules, circles)))
        return 0
    config_errors = []
    violations = floor_violations(root, modules, tree, config_errors)
    if '--debts' in modes:
        print(debts_table(violations))
        return 0

    errors = layer_errors(modules, tree) + config_errors
    debts = set()
    for debt in DEBTS:
        if debt[0] not in RULES:
            errors.append('DEBTS: %r names no rule (rules: %s)' % (debt, ', '.join(RULES)))
        if debt in debts:
            errors.append('DEBTS lists %r twice' % (debt,))
        debts.add(debt)
    current = {(rule, subject) for rule, subject, _ in violations}
    for rule, subject, message in violations:
        if (rule, subject) not in debts:
            errors.append('[%s] %s' % (rule, message))
    for debt in sorted(debts - current, key=lambda d: (RULES.index(d[0]) if d[0] in RULES else 0, d[1])):
        if debt[0] in RULES:
            errors.append('[%s] the debt on %s no longer exists: remove %r from DEBTS' % (debt[0], debt[1], debt))

    if errors:
        for e in errors:
            print('check_layers: ' + e)
        print('check_layers: %d problem(s)' % len(errors))
        return 1
    known = len(current & debts)
    per_rule = ', '.join('%s %d' % (r, sum(1 for d in current & debts if d[0] == r))
                         for r in RULES if any(d[0] == r for d in current & debts))
    print('check_layers: %d modules, layers hold; %d known debts (%s)' % (len(modules), known, per_rule or 'none'))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
