#pragma once
// What each page template is rendered from: one record per page and per list item,
// its texts ready to write (links encoded, numbers in decimal), the view's own
// strings referenced rather than copied. Built from the view records by the pages;
// the templates read them through their descriptions.

#include <boost/describe/class.hpp>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "src/handlers/templating/template_set.hpp"

namespace viewer {

struct FilterLinkRecord {
  std::string_view label;
  std::string href;
  bool active = false;
};
struct TagLinkRecord {
  std::string_view tag;
  std::string href;
  bool active = false;
};
struct KeywordRecord {
  std::string_view keyword;
};
struct BookRowRecord {
  std::string name_url;
  std::string name_js;
  std::string_view title;
  bool has_keywords = false;
  std::vector<KeywordRecord> keywords;
  std::string page_count;
};
struct ResultCardRecord {
  std::string_view topic;
  std::string_view color;
  std::string_view book;
  std::string book_url;
  std::string_view link;
  std::string_view title;
  std::string relevance;
  std::string_view question;
  std::string_view answer;
  std::string page_label;
  bool has_line = false;
  std::string line_number;
};
struct TopicButtonRecord {
  std::string_view name;
  std::string name_js;
  std::string_view color;
  bool active = false;
};

// What the search page and the library page share.
struct AnswersRecord {
  std::string_view query;
  std::string_view book;
  std::string_view topics;
  bool has_query = false;
  bool has_book = false;
  bool has_topics = false;
  bool has_results = false;
  bool show_line = false;
  std::string result_count;
  std::vector<ResultCardRecord> results;
  std::string_view warning;
  bool has_warning = false;
  std::vector<TopicButtonRecord> topic_filters;
  std::string clear_topics_href;
  std::string all_books_href;
  bool all_books_active = false;
  std::vector<FilterLinkRecord> book_filters;
  std::string query_js;
  std::string book_js;
  std::string namespace_js;
};

struct LibraryRecord : AnswersRecord {
  std::string_view namespace_;
  std::string library_href;
  std::string_view display_name;
  std::string_view banner_icon;
  std::string book_count;
  std::string_view tag;
  bool has_tag = false;
  bool has_books = false;
  std::vector<BookRowRecord> books;
  bool has_tags = false;
  std::vector<TagLinkRecord> tags;
};

struct SearchRecord : AnswersRecord {
  std::string_view namespace_;
  bool has_namespace = false;
  bool has_namespace_filters = false;
  std::vector<FilterLinkRecord> namespace_filters;
  std::string_view results_json;
};

BOOST_DESCRIBE_STRUCT(FilterLinkRecord, (), (label, href, active))
BOOST_DESCRIBE_STRUCT(TagLinkRecord, (), (tag, href, active))
BOOST_DESCRIBE_STRUCT(KeywordRecord, (), (keyword))
BOOST_DESCRIBE_STRUCT(BookRowRecord, (),
                      (name_url, name_js, title, has_keywords, keywords, page_count))
BOOST_DESCRIBE_STRUCT(ResultCardRecord, (),
                      (topic, color, book, book_url, link, title, relevance, question, answer,
                       page_label, has_line, line_number))
BOOST_DESCRIBE_STRUCT(TopicButtonRecord, (), (name, name_js, color, active))
BOOST_DESCRIBE_STRUCT(AnswersRecord, (),
                      (query, book, topics, has_query, has_book, has_topics, has_results, show_line,
                       result_count, results, warning, has_warning, topic_filters,
                       clear_topics_href, all_books_href, all_books_active, book_filters, query_js,
                       book_js, namespace_js))
BOOST_DESCRIBE_STRUCT(LibraryRecord, (AnswersRecord),
                      (namespace_, library_href, display_name, banner_icon, book_count, tag,
                       has_tag, has_books, books, has_tags, tags))
BOOST_DESCRIBE_STRUCT(SearchRecord, (AnswersRecord),
                      (namespace_, has_namespace, has_namespace_filters, namespace_filters,
                       results_json))

// The embedded pages, each bound to its record; loaded on first use (thread-safe).
const std::expected<templating::TemplateSet, std::string>& page_templates();

// Renders an embedded page; a template that failed to load is a render error.
template <templating::Described R>
std::expected<std::string, std::string> render_page(std::string_view name, const R& record) {
  const auto& templates = page_templates();
  if (!templates) return std::unexpected(templates.error());
  return templates->render(name, record);
}

// n + 1 in decimal, also for the largest n (pages are numbered from 0, shown from 1).
std::string decimal_plus_one(std::uint64_t n);

}  // namespace viewer
