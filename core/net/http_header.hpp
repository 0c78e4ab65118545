#pragma once
// One header of an HTTP message, as both sides keep it, and its lookup by name.

#include <string>
#include <string_view>
#include <vector>

namespace arko::net {

struct Header {
  std::string name;  // as it goes on the wire
  std::string value;
};

// The value of the first header of that name, compared without regard to ASCII case.
const std::string* find_header(const std::vector<Header>& headers, std::string_view name);
std::string* find_header(std::vector<Header>& headers, std::string_view name);

}  // namespace arko::net
