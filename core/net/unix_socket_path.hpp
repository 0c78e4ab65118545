#pragma once
// Unix socket addresses hold a path of at most 107 bytes (and its terminating zero).

#include <sys/un.h>

#include <string_view>

namespace arko::net {

inline bool fits_unix_socket_address(std::string_view path) {
  return path.size() < sizeof(sockaddr_un::sun_path);
}

}  // namespace arko::net
