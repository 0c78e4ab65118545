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
#include "src/handlers/pages/page_records.hpp"

namespace viewer {

struct SearchResultView {
  std::string topic;
  std::string color;
  std::string book;
  std::string link;  // the page's address, its parts percent-encoded; "#" without book or page
  std::string title;
  std::uint32_t relevance = 0;
  std::string question;
  std::string answer;
  std::uint64_t page_number = 0;  // counted from 0
  std::optional<std::uint64_t> line_number;
};

struct TopicFilterItem {
  std::string name;
  std::string color;
  bool active = false;
};

struct FilterItem {
  std::string value;
  std::string label;  // the value with blanks for underscores
  bool active = false;
};

struct SearchResults {
  std::vector<SearchResultView> results;
  std::string warning;
  std::vector<TopicFilterItem> topic_filters;
  std::vector<FilterItem> book_filters;
  std::vector<FilterItem> namespace_filters;
};

// Shown in place of the answers when "search.query" fails.
inline constexpr std::string_view search_unavailable_warning =
    "Search service is currently unavailable. Please try again later.";

// `topics` cut at every comma, pieces kept as they are (empty ones too).
std::vector<std::string> split_topics(std::string_view topics);

// The params of "search.query": "query" always, the others only when not empty.
nlohmann::json search_params(std::string_view query, std::string_view ns, std::string_view book,
                             std::string_view topics);

// Reads a "search.query" result; a mistyped member counts as absent, never an error.
// `ns`, `book` and `topics` are the filters in force, which mark the active items.
SearchResults collect_search_results(arko::json::Node result, std::string_view ns,
                                     std::string_view book, std::string_view topics);

// The result's "results" array as compact JSON for a script element ("[]" without
// one), with < > & written as \u003c \u003e \u0026 so it cannot end the element.
std::string results_json(arko::json::Node result);

// The Bootstrap colour name of a topic.
std::string pick_category_color(std::string_view category);

// One result card and one topic button, the same on both pages.
ResultCardRecord result_card_record(const SearchResultView& view);
// The parts of the search and library pages' records that come from the answers
// alone: the result cards, their count, the warning and the topic buttons.
void fill_answers(AnswersRecord& record, const SearchResults& found, bool show_line);
TopicButtonRecord topic_button_record(const TopicFilterItem& item);

}  // namespace viewer
