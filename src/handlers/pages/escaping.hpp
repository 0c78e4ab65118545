#pragma once
// How values are written into pages: HTML text and attributes, script strings,
// and the parts of a URL.

#include <string>
#include <string_view>

namespace viewer {

// Replaces & < > " ' by their entities; every other byte is copied unchanged.
std::string html_escape(std::string_view text);

// For a value inside a quoted script string: a backslash before each quote and
// backslash, and line breaks (also U+2028 and U+2029) written as escapes, so that
// no value can end the string or the script line. HTML-escape the result when it
// stands in markup.
std::string script_string_escape(std::string_view text);

// Percent-encodes every UTF-8 byte except A-Z a-z 0-9 - _ . ! ~ * ' ( ), as the
// browser's encodeURIComponent does: for one path segment or one query value.
std::string encode_uri_component(std::string_view text);

// A path of several segments: each segment encoded, the "/" between them kept.
std::string encode_uri_path(std::string_view path);

}  // namespace viewer
