#include "src/handlers/pages/markdown_memo.hpp"

#include <xxhash.h>

#include <utility>

#include "src/handlers/pages/markdown.hpp"

namespace viewer {

MarkdownMemo::Key MarkdownMemo::hash_key(std::string_view text) {
  XXH128_hash_t hash = XXH3_128bits(text.data(), text.size());
  return {hash.low64, hash.high64, text.size()};
}

MarkdownMemo::MarkdownMemo(std::size_t byte_bound, KeyFunction key_of)
    : byte_bound_(byte_bound), key_of_(key_of) {}

std::shared_ptr<const std::string> MarkdownMemo::html_of(std::string_view markdown) {
  const Key key = key_of_(markdown);
  std::shared_ptr<const Entry> entry = find(key);
  // Compared outside the lock: the entry stays alive while it is shared.
  if (entry == nullptr || entry->text != markdown) {
    auto rendered =
        std::make_shared<const Entry>(Entry{std::string(markdown), render_markdown(markdown)});
    // A text that shares its key with another keeps the other's entry.
    if (entry == nullptr) keep(key, rendered);
    entry = std::move(rendered);
  }
  return {entry, &entry->html};
}

std::shared_ptr<const MarkdownMemo::Entry> MarkdownMemo::find(const Key& key) {
  std::lock_guard lock(mutex_);
  auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  recency_.splice(recency_.begin(), recency_, found->second);
  return found->second->second;
}

void MarkdownMemo::keep(const Key& key, std::shared_ptr<const Entry> entry) {
  const std::size_t cost = cost_of(*entry);
  if (cost > byte_bound_) return;
  std::lock_guard lock(mutex_);
  if (index_.contains(key)) return;  // another thread rendered it meanwhile
  while (bytes_ + cost > byte_bound_) {
    bytes_ -= cost_of(*recency_.back().second);
    index_.erase(recency_.back().first);
    recency_.pop_back();
  }
  recency_.emplace_front(key, std::move(entry));
  index_.emplace(key, recency_.begin());
  bytes_ += cost;
}

// The two texts and a rough count of what holds them.
std::size_t MarkdownMemo::cost_of(const Entry& entry) {
  constexpr std::size_t per_entry = 160;
  return entry.text.size() + entry.html.size() + per_entry;
}

MarkdownMemo& shared_markdown_memo() {
  static MarkdownMemo memo;
  return memo;
}

}  // namespace viewer
