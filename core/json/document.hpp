#pragma once
// A JSON text read once by simdjson and kept as it was read: the answers are read
// through `Node` views into it, with no tree of values built. A repeated key means
// its last value. A text simdjson refuses is described by the syntax check.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/read_padding.hpp"

namespace arko::json {

class Items;

// A value inside a Document, valid while the Document lives; the default one is null.
class Node {
 public:
  enum class Kind { null, boolean, number, string, array, object };

  Node() = default;

  Kind kind() const;
  bool is_string() const { return kind() == Kind::string; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_object() const { return kind() == Kind::object; }
  bool is_boolean() const { return kind() == Kind::boolean; }

  // The member `key` of an object (its last value when repeated); nullopt when
  // absent or when this is not an object.
  std::optional<Node> member(std::string_view key) const;

  // The text of a string, "" for any other kind.
  std::string_view string() const;
  // The value of a boolean, false for any other kind.
  bool boolean() const;
  // An integer from 0 to 2^64 - 1 written without fraction or exponent.
  std::optional<std::uint64_t> natural() const;

  // The items of an array; none for any other kind.
  Items items() const;

 private:
  friend struct NodeAccess;
  // simdjson's element (a document and a place on its tape), kept opaque so that its
  // header stays inside this folder. All zero is the null node.
  alignas(std::size_t) std::array<std::byte, 2 * sizeof(std::size_t)> element_{};
};

// The items of an array, in order.
class Items {
 public:
  class iterator {
   public:
    using value_type = Node;
    using difference_type = std::ptrdiff_t;
    Node operator*() const;
    iterator& operator++();
    iterator operator++(int) {
      auto before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return place_ == other.place_; }

   private:
    friend struct NodeAccess;
    alignas(std::size_t) std::array<std::byte, 2 * sizeof(std::size_t)> place_{};
  };

  iterator begin() const { return begin_; }
  iterator end() const { return end_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  friend struct NodeAccess;
  iterator begin_, end_;
  std::size_t size_ = 0;
};

// Gives back the memory of this thread's parser; the next read takes it again.
void release_thread_parser();

class Document {
 public:
  // One value with only whitespace around it, nested at most 127 deep, or the
  // description of why not. `readable` is how many bytes from text.data() may be
  // read: with `read_padding` to spare the text is read where it lies, otherwise it
  // is copied once.
  static std::expected<Document, std::string> read(std::string_view text, std::size_t readable = 0);

  Document();  // null
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  Node root() const { return root_; }

 private:
  struct Parsed;
  explicit Document(std::unique_ptr<Parsed> parsed);
  std::unique_ptr<Parsed> parsed_;  // where the nodes point; it stays put when moved
  Node root_;
};

}  // namespace arko::json
