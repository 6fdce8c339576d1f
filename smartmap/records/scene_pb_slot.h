/* The storage of one string, bytes or repeated field of a decoded scene
 * record: null until the field is seen, then the decode context's record of
 * its values (scene_record_decoder.h reads it). Plain C: the generated
 * message structs hold it. */
#ifndef SMARTMAP_RECORDS_SCENE_PB_SLOT_H
#define SMARTMAP_RECORDS_SCENE_PB_SLOT_H

typedef struct smartmap_pb_slot {
  void* values;
} smartmap_pb_slot;

#endif
