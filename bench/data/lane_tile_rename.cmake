# Copies the lane tile schema IN to OUT under the namespace lane.fbref, so
# that the object-API classes flatc makes from it stand beside the engine's
# own lane tile classes (lane.fb) in one program.
file(READ ${IN} schema)
string(REPLACE "namespace lane.fb;" "namespace lane.fbref;" renamed "${schema}")
if(renamed STREQUAL schema)
  message(FATAL_ERROR "no lane.fb namespace in ${IN}")
endif()
file(WRITE ${OUT} "${renamed}")
