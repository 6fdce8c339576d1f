# Test programs are unity builds: their files are compiled in batches, which
# roughly halves the time spent on test code. The test files below define
# local helpers (fakes, constants, fixtures) under the same names as a
# neighbour in their batch, so each is compiled alone. A new test file that
# collides gets renamed helpers or a line here.
set(ENGINE_OWN_UNIT_TESTS
  map_base/core/config/tests/map_config_parser_test.cpp
  map_base/core/cull/tests/lonlat_cull_visitor_test.cpp
  map_base/core/cull/tests/preload_cull_visitor_test.cpp
  map_base/core/cull/tests/quad_cull_visitor_test.cpp
  map_base/core/cull/tests/sort_cull_visitor_test.cpp
  glyph/cache/tests/glyph_db_test.cpp
  map_base/core/grid/tests/grid_base_test.cpp
  map_base/core/grid/tests/grid_table_test.cpp
  map_base/core/grid/tests/http_data_observer_mt_test.cpp
  map_base/core/grid/tests/local_data_provider_mt_test.cpp
  map_base/core/grid/tests/local_data_provider_test.cpp
  map_base/core/grid/tests/tile_loader_mt_test.cpp
  map_base/core/grid/tests/tile_loader_test.cpp
  map_base/core/grid/tests/traffic_data_test.cpp
  map_base/geometry/line/tests/line_mesh_invariants_test.cpp
  map_base/geometry/line/tests/line_render_test.cpp
  map_base/core/node/tests/render_commands_test.cpp
  map_base/plugins/tests/map_core_creators_test.cpp
  map_base/roads/road/tests/road_layout_rules_test.cpp
  map_data/bmd/tests/tile_envelope_test.cpp
  network/tests/relay_test.cpp
  map_data/online/tests/fs_data_task_manager_mt_test.cpp
  map_data/online/tests/fs_data_task_manager_test.cpp
  map_data/online_data/tests/online_data_loopback_mt_test.cpp
  map_data/store/tests/lru_cache_test.cpp
  map_data/provider/tests/data_offline_manager_mt_test.cpp
  map_data/provider/tests/data_online_manager_test.cpp
  render/framework/layout/tests/visitor_test.cpp
  render/gles/tests/gles_render_system_context_test.cpp
  render/gles/tests/gles_render_system_test.cpp
  storage/vfs/tests/page_codec_vfs_test.cpp
  storage/containers/tests/custom_container_test.cpp
  storage/tests/delete_task_queue_test.cpp
  storage/containers/tests/file_container_test.cpp
  qtk/tests/engine_assert_unchecked_test.cpp
)
