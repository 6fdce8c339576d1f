// Texts of the request record that the online request parameter objects
// fill and the network service reads (the network interface's
// RequestParams): the encoded query or form of its maps and a readable dump.
//
// The maps hold plain (decoded) values. Whoever turns them into a URL query
// or a form body uses encodeParams, which percent-encodes keys and values,
// so a value holding '&', '=' or '#' cannot split a parameter.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

#include "network/network_request.h"

namespace fsdata {

// The network interface's request record, as the parameter objects fill it.
using RequestParams = orvo_app::INetworkService::RequestParams;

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
std::string dumpRequestParams(const RequestParams& params);

}  // namespace fsdata
