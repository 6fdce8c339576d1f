# Libraries are unity builds (CMAKE_UNITY_BUILD_BATCH_SIZE): a module's
# sources are compiled in batches. The sources below define file-local names
# (constants, helpers) that a neighbour in their batch defines too, so each
# is compiled alone. A new source that collides gets renamed locals or a
# line here.
set(ENGINE_OWN_UNIT_SOURCES
  map_base/indoor/senior/senior_indoor_parser.cpp
  map_data/accessor/adcode_service.cpp
)
