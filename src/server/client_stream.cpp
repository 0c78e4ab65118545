/*
 * Moves the socket in, then sets its mode without throwing on failure.
 */
#include "src/server/client_stream.hpp"

namespace viewer {

ClientStream::ClientStream(Socket s) : socket(std::move(s)) {
  boost::system::error_code ignored;
  socket.non_blocking(true, ignored);
}

}  // namespace viewer
