#pragma once
// A fixture: the real viewer serving against a scripted books server of its own.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/fake_books_server.hpp"
#include "tests/support/raw_unix_client.hpp"
#include "tests/support/viewer_process.hpp"

namespace support {

class ViewerWithBooks : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer.start({"serve", "--socket", books.socket_path().string()});
    ASSERT_TRUE(viewer.wait_for_socket()) << viewer.stderr_text();
  }

  RawResponse get(std::string_view target) {
    return get_once(viewer.socket_path().string(), target);
  }

  // The method and params of every JSON-RPC call the books server received.
  std::vector<std::pair<std::string, nlohmann::json>> calls() const {
    std::vector<std::pair<std::string, nlohmann::json>> out;
    for (const auto& request : books.requests()) {
      EXPECT_EQ(request.target, "/rpc");
      auto body = nlohmann::json::parse(request.body);
      out.emplace_back(body["method"].get<std::string>(), body["params"]);
    }
    return out;
  }

  ViewerProcess viewer;
  FakeBooksServer books{viewer.home() / "books.sock"};
};

}  // namespace support
