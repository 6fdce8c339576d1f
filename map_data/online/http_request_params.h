// The request record that the online request parameter objects fill and the
// network service reads: URL, method, headers, URL and form parameters, the
// names the request signature covers, the body and per-request settings.
//
// The maps hold plain (decoded) values. Whoever turns them into a URL query
// or a form body uses encodeParams, which percent-encodes keys and values,
// so a value holding '&', '=' or '#' cannot split a parameter.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "map_data/online/online_constants.h"

namespace fsdata {

// Placeholder: the network relay owns the request record of the
// application's network interface; this is the same record under a name of
// this library until the two are joined. Only the fields the parameter
// objects write are here; the request client copies it into the relay's
// record (toNetworkParams in fs_data_request_client.h).
struct HttpRequestParams {
  int32_t requestKind = kRequestKindDefault;
  int32_t method = kMethodGet;
  std::string url;
  std::map<std::string, std::string> headers;
  std::map<std::string, std::string> urlParams;
  int32_t noCompress = 0;
  // 1: the body is the form made of `params`; 0: `body` as it is.
  int32_t bodyFromParams = 0;
  std::string body;
  std::map<std::string, std::string> params;
  int32_t timeoutSetting = kUnsetTimeout;
  int32_t priorityLevel = kDefaultPriorityLevel;
  int32_t serviceCode = kUnsetServiceCode;
  std::vector<std::string> signParams;  // in the order added
  std::set<std::string> omitParams;
};

// `text` with every byte outside the unreserved set (letters, digits and
// "-._~") written as %XX (uppercase hexadecimal).
std::string percentEncode(const std::string& text);

// `text` with every %XX turned back into its byte; a '%' not followed by two
// hexadecimal digits stays as it is. '+' is kept (it is not a space here).
std::string percentDecode(const std::string& text);

// "k1=v1&k2=v2..." in key order, keys and values percent-encoded; the form
// body of `params` or the query of `urlParams`.
std::string encodeParams(const std::map<std::string, std::string>& params);

// A readable, stable text of every field of the record, one line per value
// (maps in key order; the body as its length and its bytes on one line,
// printable ones as they are, newline, tab and backslash as \n, \t, \\ and
// the rest as \xNN).
std::string dumpRequestParams(const HttpRequestParams& params);

}  // namespace fsdata
