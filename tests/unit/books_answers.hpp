#pragma once
// Books-server results as the pages read them: JSON nodes, and whole answers.

#include <deque>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "core/json/document.hpp"
#include "core/json/json_writer.hpp"
#include "src/handlers/books_rpc.hpp"

namespace viewer::test {

inline arko::json::Document document_of(const nlohmann::json& value) {
  auto document = arko::json::Document::read(arko::json::write_compact(value));
  if (!document) throw std::logic_error(document.error());
  return std::move(*document);
}

// A node of `value`, kept for the life of the test program.
inline arko::json::Node node_of(const nlohmann::json& value) {
  static std::deque<arko::json::Document> kept;
  return kept.emplace_back(document_of(value)).root();
}

// An answer whose result is `value`.
inline BooksRpcResult answer_with(const nlohmann::json& value) {
  auto document = document_of(value);
  arko::json::Node result = document.root();
  return BooksAnswer{std::move(document), result};
}

}  // namespace viewer::test
