#pragma once
// Answers of "search.query" as the search and library pages show them: result cards,
// the topic, book and namespace filters, and the topic colours.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/document.hpp"
#include "src/handlers/pages/page_templates.hpp"

namespace viewer {

// One result card, its texts ready to write.
struct SearchResultView {
  std::string topic;
  std::string color;
  std::string book;
  std::string book_url;
  std::string link;  // the page's address, its parts percent-encoded; "#" without book or page
  std::string title;
  std::string relevance;
  std::string question;
  std::string answer;
  std::string page_label;  // the page's number counted from 1
  bool has_line = false;
  std::string line_number;
};
BOOST_DESCRIBE_STRUCT(SearchResultView, (),
                      (topic, color, book, book_url, link, title, relevance, question, answer,
                       page_label, has_line, line_number))

struct TopicFilterItem {
  std::string name;
  std::string name_js;  // for a script string
  std::string color;
  bool active = false;
};
BOOST_DESCRIBE_STRUCT(TopicFilterItem, (), (name, name_js, color, active))

struct FilterItem {
  std::string label;  // the value with blanks for underscores
  std::string href;
  bool active = false;
};
BOOST_DESCRIBE_STRUCT(FilterItem, (), (label, href, active))

// What the search page and the library page share: the question and the filters in
// force, and what the answers to it give.
struct AnswersView {
  std::string query;
  std::string book;
  std::string topics;
  bool has_query = false;
  bool has_book = false;
  bool has_topics = false;
  bool has_results = false;
  bool show_line = false;
  std::string result_count = "0";
  std::vector<SearchResultView> results;
  std::string warning;
  bool has_warning = false;
  std::vector<TopicFilterItem> topic_filters;
  std::string clear_topics_href;
  std::string all_books_href;
  bool all_books_active = false;
  std::vector<FilterItem> book_filters;
  std::string query_js;
  std::string book_js;
  std::string namespace_js;
};
BOOST_DESCRIBE_STRUCT(AnswersView, (),
                      (query, book, topics, has_query, has_book, has_topics, has_results, show_line,
                       result_count, results, warning, has_warning, topic_filters,
                       clear_topics_href, all_books_href, all_books_active, book_filters, query_js,
                       book_js, namespace_js))

// The books and namespaces that answers name: distinct non-empty values in order of
// first appearance, seen in the answer's document.
struct NamedInAnswers {
  std::vector<std::string_view> books;
  std::vector<std::string_view> namespaces;
};

// Shown in place of the answers when "search.query" fails.
inline constexpr std::string_view search_unavailable_warning =
    "Search service is currently unavailable. Please try again later.";

// `topics` cut at every comma, pieces kept as they are (empty ones too).
std::vector<std::string> split_topics(std::string_view topics);

// The params of "search.query": "query" always, the others only when not empty.
nlohmann::json search_params(std::string_view query, std::string_view ns, std::string_view book,
                             std::string_view topics);

// Reads a "search.query" result into the answers' part of a page: the cards, their
// count, the warning and the topic buttons, of which those in `topics` are active. A
// mistyped member counts as absent, never an error.
NamedInAnswers collect_search_results(arko::json::Node result, std::string_view topics,
                                      AnswersView& into);

// What a failed "search.query" call leaves of the answers.
void set_search_unavailable(AnswersView& into);

// A filter value as its link shows it: blanks for underscores.
std::string filter_label(std::string_view value);

// One filter link per value, active when it is `selected`.
template <class Href>
std::vector<FilterItem> filter_items(const std::vector<std::string_view>& values,
                                     std::string_view selected, const Href& href) {
  std::vector<FilterItem> items;
  items.reserve(values.size());
  for (std::string_view value : values)
    items.push_back({filter_label(value), href(value), value == selected});
  return items;
}

// The result's "results" array as compact JSON for a script element ("[]" without
// one), with < > & written as \u003c \u003e \u0026 so it cannot end the element.
std::string results_json(arko::json::Node result);

// The Bootstrap colour name of a topic.
std::string pick_category_color(std::string_view category);

}  // namespace viewer
