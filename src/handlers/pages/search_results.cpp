/*
 * Builds the parameters of a "search.query" call and turns its answer into the parts an answers
 * page shows. collect_search_results walks the results once, making a view of each and gathering
 * the distinct topics, books and namespaces on the way. Topic filters are finished here, while
 * books and namespaces go back to the caller, which knows the links they need. When the call
 * failed, set_search_unavailable takes the place of that walk.
 */
#include "src/handlers/pages/search_results.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <unordered_set>
#include <utility>

#include "core/json/json_writer.hpp"
#include "core/text/ascii.hpp"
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
      out += arko::text::ascii_lower(text[i]);
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {
      out += 'k';
      // The sign takes three bytes in UTF-8; the loop's own step covers one, this line the other
      // two.
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// Distinct non-empty values in order of first appearance. A hash table makes each
// value one lookup, so a page of many different values is not built in quadratic
// time; it is open-addressed in one array, at most half full, so that a large
// answer costs no allocation per value and its lookups stay close together.
class FirstSeen {
 public:
  // The size is a power of two so that a mask can wrap the index: 3 expected values give 8 slots,
  // 0 give 2. No more than the expected number of distinct values may be added, since the search
  // in add ends only at an equal value or a free slot.
  explicit FirstSeen(std::size_t expected) : slots_(std::bit_ceil(2 * expected + 2)) {}
  // Keeps the view and not a copy, so the text behind it must outlive the collected list.
  void add(std::string_view value) {
    if (value.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    // A slot taken by another value sends the search on to the next one, wrapping at the end.
    // Nothing is ever removed, so reaching a free slot proves that the value is new.
    for (std::size_t at = std::hash<std::string_view>{}(value)&mask;; at = (at + 1) & mask) {
      if (slots_[at] == value) return;
      if (slots_[at].empty()) {
        slots_[at] = value;
        order_.push_back(value);
        return;
      }
    }
  }
  // Hands over the list but leaves the slots filled, so values seen before would not be listed
  // again; call it once, after the last add.
  std::vector<std::string_view> take() { return std::move(order_); }

 private:
  std::vector<std::string_view> slots_;  // empty: free, as no value kept is empty
  std::vector<std::string_view> order_;
};

// Wider values keep their low 32 bits.
std::string relevance_of(Node element) {
  // For example, 4294967297 is written as "1".
  return std::to_string(static_cast<std::uint32_t>(u64_or(element, "relevance", 0)));
}

std::string link_of(std::string_view book, std::string_view page) {
  // An address needs both parts; with either one empty the link stays on the current page.
  if (book.empty() || page.empty()) return "#";
  return "/book/" + encode_uri_component(book) + "/page/" + encode_uri_path(page);
}

SearchResultView build_result(Node element, std::string_view topic, std::string_view book) {
  SearchResultView view;
  view.topic = std::string(topic);
  view.color = pick_category_color(topic);
  view.book = std::string(book);
  view.book_url = "/book/" + encode_uri_component(book);
  std::string_view page = text_or(element, "page", "");
  view.link = link_of(book, page);
  // The page path stands in for a missing title.
  view.title = string_or(element, "title", page);
  view.relevance = relevance_of(element);
  view.question = string_or(element, "question", "");
  view.answer = string_or(element, "answer", "");
  view.page_label = decimal_plus_one(u64_or(element, "pageNumber", 0));
  std::optional<std::uint64_t> line;
  if (auto member = find_member(element, "lineNumber")) line = u64_value(*member);
  view.has_line = line.has_value();
  view.line_number = std::to_string(line.value_or(0));
  return view;
}

}  // namespace

// Gives at least one piece, even for an empty text, and keeps empty pieces and blanks: "a,,b"
// gives "a", "" and "b", and "a, b" gives "a" and " b".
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
  // Empty filters are left out instead of being sent as empty strings. The check on topics also
  // matters because split_topics would turn an empty text into a list with one empty name. Topics
  // travel as an array, "a,b" as ["a","b"].
  if (!ns.empty()) params["namespace"] = std::string(ns);
  if (!book.empty()) params["book"] = std::string(book);
  if (!topics.empty()) params["topics"] = split_topics(topics);
  return params;
}

NamedInAnswers collect_search_results(Node result, std::string_view topics, AnswersView& into) {
  into.warning = string_or(result, "warning", "");
  into.has_warning = !into.warning.empty();
  NamedInAnswers named;
  auto results = array_member(result, "results");
  std::size_t count = results ? results->items().size() : 0;
  // Each result adds at most one value to each collector, so the number of results is the upper
  // bound that FirstSeen needs.
  FirstSeen topic_names(count), book_names(count), namespace_names(count);
  into.results.clear();
  into.results.reserve(count);
  if (results) {
    for (Node element : results->items()) {
      // A result without a topic is filed under "general", which then also appears among the topic
      // filters.
      std::string_view topic = text_or(element, "topic", "general");
      std::string_view book = text_or(element, "book", "");
      into.results.push_back(build_result(element, topic, book));
      topic_names.add(topic);
      book_names.add(book);
      namespace_names.add(text_or(element, "namespace", ""));
    }
  }
  into.has_results = !into.results.empty();
  into.result_count = std::to_string(into.results.size());

  // The query may name many topics too.
  auto pieces = split_topics(topics);
  // The set holds views into pieces, so that vector must stay unchanged until the filters are
  // built. Matching is exact, including case, unlike the choice of colour.
  const std::unordered_set<std::string_view> selected(pieces.begin(), pieces.end());
  auto names = topic_names.take();
  into.topic_filters.clear();
  into.topic_filters.reserve(names.size());
  for (std::string_view name : names) {
    into.topic_filters.push_back({std::string(name), script_string_escape(name),
                                  pick_category_color(name), selected.contains(name)});
  }
  // Both lists point into the answer's text, so the caller must use them while the result is
  // alive.
  return {book_names.take(), namespace_names.take()};
}

// Clears whatever an earlier fill left behind, so that old results and filters do not stand beside
// the warning.
void set_search_unavailable(AnswersView& into) {
  into.has_results = false;
  into.result_count = "0";
  into.results.clear();
  into.warning = std::string(search_unavailable_warning);
  into.has_warning = true;
  into.topic_filters.clear();
  into.book_filters.clear();
}

std::string results_json(Node result) {
  auto results = array_member(result, "results");
  if (!results) return "[]";
  std::string out;
  arko::json::write_compact_for_script(*results, out);
  return out;
}

std::string filter_label(std::string_view value) {
  std::string label(value);
  std::ranges::replace(label, '_', ' ');
  return label;
}

// Case does not matter: "Science" gives "success". Names outside the table, including those that
// lower_for_lookup gives up on, get "primary".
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

}  // namespace viewer
