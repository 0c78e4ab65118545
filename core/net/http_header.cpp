#include "core/net/http_header.hpp"

#include "core/text/ascii.hpp"

namespace arko::net {

std::string* find_header(std::vector<Header>& headers, std::string_view name) {
  for (auto& header : headers)
    if (text::iequals(header.name, name)) return &header.value;
  return nullptr;
}

const std::string* find_header(const std::vector<Header>& headers, std::string_view name) {
  for (const auto& header : headers)
    if (text::iequals(header.name, name)) return &header.value;
  return nullptr;
}

}  // namespace arko::net
