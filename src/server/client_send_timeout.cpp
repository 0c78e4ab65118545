/*
 * Fixes the stall limit at sixty seconds, converted to 60000 milliseconds.
 */
#include "src/server/client_send_timeout.hpp"

namespace viewer {

const std::chrono::milliseconds client_send_timeout = std::chrono::seconds(60);

}  // namespace viewer
