# Encodes one text-form scene fixture into its binary form:
#   cmake -DPROTOC=... -DPROTO_DIR=... -DINPUT=x.txtpb -DOUTPUT=x.bin -P encode_fixture.cmake
# Fixtures that leave out required fields on purpose make protoc warn; the
# warning is kept out of the build log, failures are not.
execute_process(
  COMMAND ${PROTOC} --encode=smartmap.rec.KmlProtoFile -I ${PROTO_DIR} ${PROTO_DIR}/scene_records.proto
  INPUT_FILE ${INPUT}
  OUTPUT_FILE ${OUTPUT}
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "encoding ${INPUT} failed: ${errors}")
endif()
