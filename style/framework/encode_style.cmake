# Encodes one text-form style fixture into its binary form:
#   cmake -DPROTOC=... -DPROTO_DIR=... -DPROTO=x.proto -DMESSAGE=pkg.Msg
#         -DINPUT=x.txtpb -DOUTPUT=x.bin -P encode_style.cmake
#
# Byte fields that hold a serialized message (the contents of a style kind,
# the level maps of a rule file) are written in the text as a reference
#   contents: "@pkg.Message:part.txtpb@"
# to another text fixture in the same directory (proto files from
# PROTO_DIR and the comma-separated EXTRA_PROTO_DIR). Each reference is encoded first and
# replaced by its bytes, then the whole text is encoded. Parts may refer to
# parts in turn. Fixtures that leave out required fields on purpose make
# protoc warn; the warning is kept out of the build log, failures are not.
cmake_minimum_required(VERSION 3.16)

get_filename_component(fixture_dir ${INPUT} DIRECTORY)
set(proto_includes -I ${PROTO_DIR})
string(REPLACE "," ";" extra_proto_dirs "${EXTRA_PROTO_DIR}")
foreach(dir ${extra_proto_dirs})
  list(APPEND proto_includes -I ${dir})
endforeach()

# Encodes the text `text` as `message` (from `proto`) into the file `out`.
function(encode_text text message out)
  # Resolve the references of this text first.
  set(depth "${ARGN}")
  if(depth STREQUAL "")
    set(depth 0)
  endif()
  if(depth GREATER 8)
    message(FATAL_ERROR "references nested too deeply in ${INPUT}")
  endif()
  math(EXPR next "${depth} + 1")
  while(text MATCHES "\"@([A-Za-z0-9_.]+):([A-Za-z0-9_./]+)@\"")
    set(ref_message ${CMAKE_MATCH_1})
    set(ref_file ${CMAKE_MATCH_2})
    set(token "\"@${ref_message}:${ref_file}@\"")
    file(READ ${fixture_dir}/${ref_file} ref_text)
    set(ref_out ${out}.part${depth})
    encode_text("${ref_text}" ${ref_message} ${ref_out} ${next})
    file(READ ${ref_out} hex HEX)
    file(REMOVE ${ref_out})
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    string(REPLACE "${token}" "\"${escaped}\"" text "${text}")
  endwhile()
  set(text_file ${out}.txt)
  file(WRITE ${text_file} "${text}")
  file(GLOB protos ${PROTO_DIR}/*.proto)
  foreach(dir ${extra_proto_dirs})
    file(GLOB extra_protos ${dir}/*.proto)
    list(APPEND protos ${extra_protos})
  endforeach()
  execute_process(
    COMMAND ${PROTOC} --encode=${message} ${proto_includes} ${protos}
    INPUT_FILE ${text_file}
    OUTPUT_FILE ${out}
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  file(REMOVE ${text_file})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "encoding ${INPUT} (${message}) failed: ${errors}")
  endif()
endfunction()

file(READ ${INPUT} input_text)
encode_text("${input_text}" ${MESSAGE} ${OUTPUT})
