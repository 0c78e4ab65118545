#pragma once
// Rendered markdown kept by the text it came from: rendering is a pure function of
// the text, so a page seen before costs no second render.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace viewer {

class MarkdownMemo {
 public:
  // What finds a text's entry; two texts may share one (an entry also keeps its text,
  // and only the same text is answered from it).
  struct Key {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::size_t size = 0;
    bool operator==(const Key&) const = default;
  };
  using KeyFunction = Key (*)(std::string_view text);
  static Key hash_key(std::string_view text);  // the text's length and XXH3-128

  static constexpr std::size_t default_bound = 32 * 1024 * 1024;

  // Keeps at most `byte_bound` bytes of texts and their renderings, the least
  // recently used going first; a text whose entry alone is larger is never kept.
  explicit MarkdownMemo(std::size_t byte_bound = default_bound, KeyFunction key_of = hash_key);
  MarkdownMemo(const MarkdownMemo&) = delete;
  MarkdownMemo& operator=(const MarkdownMemo&) = delete;

  // The HTML of `markdown`, from the memo or rendered now; safe on any thread.
  std::shared_ptr<const std::string> html_of(std::string_view markdown);

 private:
  struct Entry {
    std::string text;
    std::string html;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const { return key.low; }
  };
  using Recency = std::list<std::pair<Key, std::shared_ptr<const Entry>>>;

  std::shared_ptr<const Entry> find(const Key& key);
  void keep(const Key& key, std::shared_ptr<const Entry> entry);
  static std::size_t cost_of(const Entry& entry);

  const std::size_t byte_bound_;
  const KeyFunction key_of_;
  std::mutex mutex_;  // held for a lookup or an insertion only, never for a render
  Recency recency_;   // most recently used first
  std::unordered_map<Key, Recency::iterator, KeyHash> index_;
  std::size_t bytes_ = 0;
};

// The process's memo, shared by every worker.
MarkdownMemo& shared_markdown_memo();

}  // namespace viewer
