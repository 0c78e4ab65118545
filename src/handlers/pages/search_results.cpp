#include "src/handlers/pages/search_results.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "core/json/json_reader.hpp"
#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/json_defaults.hpp"

namespace viewer {

namespace {

// The topic table only holds ASCII words. The one non-ASCII character whose full
// lower-case mapping is all ASCII is the Kelvin sign (to "k"), so any other
// non-ASCII character rules out a match and the result needs no case tables.
std::optional<std::string> lower_for_lookup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {
      out += 'k';
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// Distinct non-empty values in order of first appearance. The set makes each value
// one lookup, so a page of many different values is not built in quadratic time.
class FirstSeen {
 public:
  void add(const std::string& value) {
    if (!value.empty() && seen_.insert(value).second) order_.push_back(value);
  }
  const std::vector<std::string>& values() const { return order_; }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<std::string> order_;
};

std::string underscores_as_blanks(std::string text) {
  std::ranges::replace(text, '_', ' ');
  return text;
}

SearchResultView build_result(Node element) {
  SearchResultView view;
  view.topic = string_or(element, "topic", "general");
  view.color = pick_category_color(view.topic);
  view.book = string_or(element, "book", "");
  std::string page = string_or(element, "page", "");
  view.link = !view.book.empty() && !page.empty()
                  ? "/book/" + encode_uri_component(view.book) + "/page/" + encode_uri_path(page)
                  : "#";
  view.title = string_or(element, "title", page);
  // Wider values keep their low 32 bits.
  view.relevance = static_cast<std::uint32_t>(u64_or(element, "relevance", 0));
  view.question = string_or(element, "question", "");
  view.answer = string_or(element, "answer", "");
  view.page_number = u64_or(element, "pageNumber", 0);
  if (auto line = find_member(element, "lineNumber")) view.line_number = u64_value(*line);
  return view;
}

std::vector<FilterItem> filter_items(const std::vector<std::string>& values,
                                     std::string_view selected) {
  std::vector<FilterItem> items;
  items.reserve(values.size());
  for (const auto& value : values) {
    items.push_back({value, underscores_as_blanks(value), value == selected});
  }
  return items;
}

}  // namespace

std::vector<std::string> split_topics(std::string_view topics) {
  std::vector<std::string> pieces;
  for (;;) {
    auto comma = topics.find(',');
    pieces.emplace_back(topics.substr(0, comma));
    if (comma == std::string_view::npos) return pieces;
    topics.remove_prefix(comma + 1);
  }
}

nlohmann::json search_params(std::string_view query, std::string_view ns, std::string_view book,
                             std::string_view topics) {
  auto params = nlohmann::json::object();
  params["query"] = std::string(query);
  if (!ns.empty()) params["namespace"] = std::string(ns);
  if (!book.empty()) params["book"] = std::string(book);
  if (!topics.empty()) params["topics"] = split_topics(topics);
  return params;
}

SearchResults collect_search_results(Node result, std::string_view ns, std::string_view book,
                                     std::string_view topics) {
  SearchResults collected;
  collected.warning = string_or(result, "warning", "");
  auto results = array_member(result, "results");
  if (!results) return collected;

  FirstSeen topic_names, book_names, namespace_names;
  collected.results.reserve(results->items().size());
  for (Node element : results->items()) {
    collected.results.push_back(build_result(element));
    topic_names.add(collected.results.back().topic);
    book_names.add(collected.results.back().book);
    namespace_names.add(string_or(element, "namespace", ""));
  }

  // The query may name many topics too.
  auto pieces = split_topics(topics);
  const std::unordered_set<std::string_view> selected(pieces.begin(), pieces.end());
  collected.topic_filters.reserve(topic_names.values().size());
  for (const auto& name : topic_names.values()) {
    collected.topic_filters.push_back({name, pick_category_color(name), selected.contains(name)});
  }
  collected.book_filters = filter_items(book_names.values(), book);
  collected.namespace_filters = filter_items(namespace_names.values(), ns);
  return collected;
}

std::string results_json(Node result) {
  auto results = array_member(result, "results");
  if (!results) return "[]";
  std::string out;
  arko::json::write_compact_for_script(*results, out);
  return out;
}

std::string pick_category_color(std::string_view category) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> colors{{
      {"tech", "primary"},
      {"technology", "primary"},
      {"news", "info"},
      {"philosophy", "info"},
      {"product", "success"},
      {"science", "success"},
      {"history", "warning"},
      {"business", "warning"},
      {"security", "danger"},
      {"general", "secondary"},
      {"networking", "secondary"},
  }};
  auto lowered = lower_for_lookup(category);
  if (!lowered) return "primary";
  auto found =
      std::ranges::find(colors, *lowered, &std::pair<std::string_view, std::string_view>::first);
  return std::string(found == colors.end() ? "primary" : found->second);
}

void fill_answers(AnswersRecord& record, const SearchResults& found, bool show_line) {
  record.has_results = !found.results.empty();
  record.show_line = show_line;
  record.result_count = std::to_string(found.results.size());
  record.results.reserve(found.results.size());
  for (const auto& result : found.results) record.results.push_back(result_card_record(result));
  record.warning = found.warning;
  record.has_warning = !found.warning.empty();
  record.topic_filters.reserve(found.topic_filters.size());
  for (const auto& item : found.topic_filters)
    record.topic_filters.push_back(topic_button_record(item));
}

ResultCardRecord result_card_record(const SearchResultView& view) {
  return {view.topic,
          view.color,
          view.book,
          "/book/" + encode_uri_component(view.book),
          view.link,
          view.title,
          std::to_string(view.relevance),
          view.question,
          view.answer,
          decimal_plus_one(view.page_number),
          view.line_number.has_value(),
          std::to_string(view.line_number.value_or(0))};
}

TopicButtonRecord topic_button_record(const TopicFilterItem& item) {
  return {item.name, script_string_escape(item.name), item.color, item.active};
}

}  // namespace viewer
