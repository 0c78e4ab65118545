#pragma once
// The names in the template files: which bytes a tag's or a block's name may hold,
// and the blanks around a name.

#include <algorithm>
#include <string_view>

#include "core/text/ascii.hpp"

namespace viewer::templating {

// A tag's name without the white space around it, line breaks included.
inline std::string_view without_blanks(std::string_view text) {
  return arko::text::trim(text, " \t\r\n\v\f");
}

// `{{name}}` and sections: letters, digits, "_" and "-".
inline bool is_tag_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// `{{$name}}` blocks of a page: lower-case letters and "_".
inline bool is_block_name(std::string_view name) {
  return !name.empty() &&
         std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

}  // namespace viewer::templating
