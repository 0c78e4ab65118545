/*
 * Gives the records that pages are rendered from their tables of named fields, and binds page
 * names to those tables. Each template_fields overload here builds one constant table, pairing
 * members of a record type with the strings they go by, and returns a reference to it.
 * page_templates passes the page records' tables and the result of embedded_templates to
 * TemplateSet::load once and keeps the outcome, which render_page consults on every call. A member
 * added to a record is absent from its table until a line for it is added here too.
 */
#include "src/handlers/pages/page_records.hpp"

namespace viewer {

using templating::field;

// The argument is an empty tag: its type alone picks the overload, so a table can be had without
// building a record. The match is exact, since type_identity of a derived record does not convert
// to type_identity of its base. A derived record therefore needs an overload of its own and cannot
// fall back on the base's.
const templating::RecordFields& template_fields(std::type_identity<HomeCardRecord>) {
  // Each row takes a pointer to member, so removing or renaming a member stops the build here. The
  // string beside it is spelled separately: renaming the member leaves the published name as it
  // was.
  static constexpr templating::Field fields[] = {
      field<&HomeCardRecord::name_url>("name_url"),
      field<&HomeCardRecord::display_name>("display_name"),
      field<&HomeCardRecord::book_count>("book_count"),
      field<&HomeCardRecord::icon>("icon"),
      field<&HomeCardRecord::theme>("theme"),
  };
  // Both the array and the table are constants with static storage. The reference returned below
  // stays valid after the call, concurrent callers need no lock, and a table that refers to the
  // array rather than copying it still has something to refer to.
  static constexpr templating::RecordFields table{fields};
  return table;
}

const templating::RecordFields& template_fields(std::type_identity<HomeRecord>) {
  static constexpr templating::Field fields[] = {
      field<&HomeRecord::has_libraries>("has_libraries"),
      field<&HomeRecord::library_count>("library_count"),
      field<&HomeRecord::total_books>("total_books"),
      field<&HomeRecord::libraries>("libraries"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

const templating::RecordFields& template_fields(std::type_identity<BookOverviewRowRecord>) {
  static constexpr templating::Field fields[] = {
      field<&BookOverviewRowRecord::number>("number"),
      field<&BookOverviewRowRecord::display_title>("display_title"),
      field<&BookOverviewRowRecord::path_url>("path_url"),
      field<&BookOverviewRowRecord::path_js>("path_js"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

// The member namespace_ carries an underscore because namespace is a C++ keyword; its published
// name is a plain string and drops it. The two spellings differ on purpose, here and in the
// library and search tables.
const templating::RecordFields& template_fields(std::type_identity<BookOverviewRecord>) {
  static constexpr templating::Field fields[] = {
      field<&BookOverviewRecord::title>("title"),
      field<&BookOverviewRecord::name_url>("name_url"),
      field<&BookOverviewRecord::name_js>("name_js"),
      field<&BookOverviewRecord::namespace_>("namespace"),
      field<&BookOverviewRecord::namespace_url>("namespace_url"),
      field<&BookOverviewRecord::has_namespace>("has_namespace"),
      field<&BookOverviewRecord::library_name>("library_name"),
      field<&BookOverviewRecord::page_count>("page_count"),
      field<&BookOverviewRecord::has_pages>("has_pages"),
      field<&BookOverviewRecord::pages>("pages"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

const templating::RecordFields& template_fields(std::type_identity<ImportOptionRecord>) {
  static constexpr templating::Field fields[] = {
      field<&ImportOptionRecord::name>("name"),
      field<&ImportOptionRecord::display_name>("display_name"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

const templating::RecordFields& template_fields(std::type_identity<ImportRecord>) {
  static constexpr templating::Field fields[] = {
      field<&ImportRecord::namespaces>("namespaces"),
      field<&ImportRecord::no_namespaces>("no_namespaces"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

const templating::RecordFields& template_fields(std::type_identity<FilterLinkRecord>) {
  static constexpr templating::Field fields[] = {
      field<&FilterLinkRecord::label>("label"),
      field<&FilterLinkRecord::href>("href"),
      field<&FilterLinkRecord::active>("active"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

// The tag is a view into text owned elsewhere while href is a string the record owns, so the tag's
// source must outlive the rendering of the record.
const templating::RecordFields& template_fields(std::type_identity<TagLinkRecord>) {
  static constexpr templating::Field fields[] = {
      field<&TagLinkRecord::tag>("tag"),
      field<&TagLinkRecord::href>("href"),
      field<&TagLinkRecord::active>("active"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

// Wraps a single text so that a list of keywords is a list of records, whose items have a field
// name like those of the other lists.
const templating::RecordFields& template_fields(std::type_identity<KeywordRecord>) {
  static constexpr templating::Field fields[] = {
      field<&KeywordRecord::keyword>("keyword"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

// has_keywords is stored, not computed from the list: it starts as false, and filling keywords
// alone leaves it so. Whoever builds the row must set both. page_count is already text, so any
// number formatting happens before the record gets here.
const templating::RecordFields& template_fields(std::type_identity<BookRowRecord>) {
  static constexpr templating::Field fields[] = {
      field<&BookRowRecord::name_url>("name_url"),
      field<&BookRowRecord::name_js>("name_js"),
      field<&BookRowRecord::title>("title"),
      field<&BookRowRecord::has_keywords>("has_keywords"),
      field<&BookRowRecord::keywords>("keywords"),
      field<&BookRowRecord::page_count>("page_count"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

// Mixes borrowed and owned texts: topic, color, book, link, title, question and answer are views,
// while book_url, relevance, page_label and line_number are strings held by the card. has_line
// starts as false with line_number empty, and nothing in the record ties the two together.
const templating::RecordFields& template_fields(std::type_identity<ResultCardRecord>) {
  static constexpr templating::Field fields[] = {
      field<&ResultCardRecord::topic>("topic"),
      field<&ResultCardRecord::color>("color"),
      field<&ResultCardRecord::book>("book"),
      field<&ResultCardRecord::book_url>("book_url"),
      field<&ResultCardRecord::link>("link"),
      field<&ResultCardRecord::title>("title"),
      field<&ResultCardRecord::relevance>("relevance"),
      field<&ResultCardRecord::question>("question"),
      field<&ResultCardRecord::answer>("answer"),
      field<&ResultCardRecord::page_label>("page_label"),
      field<&ResultCardRecord::has_line>("has_line"),
      field<&ResultCardRecord::line_number>("line_number"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

// The same topic appears twice, as name, a view of the text, and as name_js, a separate owned
// string. Changing one does not update the other.
const templating::RecordFields& template_fields(std::type_identity<TopicButtonRecord>) {
  static constexpr templating::Field fields[] = {
      field<&TopicButtonRecord::name>("name"),
      field<&TopicButtonRecord::name_js>("name_js"),
      field<&TopicButtonRecord::color>("color"),
      field<&TopicButtonRecord::active>("active"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

// Covers the part that LibraryRecord and SearchRecord inherit. No page is bound to this table in
// page_templates, and the two derived tables do not take their rows from it: they list these
// members again. A member added to AnswersRecord therefore needs a row in all three tables to be
// published for both pages.
const templating::RecordFields& template_fields(std::type_identity<AnswersRecord>) {
  static constexpr templating::Field fields[] = {
      field<&AnswersRecord::query>("query"),
      field<&AnswersRecord::book>("book"),
      field<&AnswersRecord::topics>("topics"),
      field<&AnswersRecord::has_query>("has_query"),
      field<&AnswersRecord::has_book>("has_book"),
      field<&AnswersRecord::has_topics>("has_topics"),
      field<&AnswersRecord::has_results>("has_results"),
      field<&AnswersRecord::show_line>("show_line"),
      field<&AnswersRecord::result_count>("result_count"),
      field<&AnswersRecord::results>("results"),
      field<&AnswersRecord::warning>("warning"),
      field<&AnswersRecord::has_warning>("has_warning"),
      field<&AnswersRecord::topic_filters>("topic_filters"),
      field<&AnswersRecord::clear_topics_href>("clear_topics_href"),
      field<&AnswersRecord::all_books_href>("all_books_href"),
      field<&AnswersRecord::all_books_active>("all_books_active"),
      field<&AnswersRecord::book_filters>("book_filters"),
      field<&AnswersRecord::query_js>("query_js"),
      field<&AnswersRecord::book_js>("book_js"),
      field<&AnswersRecord::namespace_js>("namespace_js"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

const templating::RecordFields& template_fields(std::type_identity<LibraryRecord>) {
  // The second template argument is needed for the inherited members. &LibraryRecord::query has
  // the type of a pointer to a member of AnswersRecord, where query is declared, so the pointer
  // alone would name the base as the record. Naming LibraryRecord explicitly keeps every row of
  // this array on the same record type; the rows from namespace_ on are the record's own members
  // and follow the same form.
  static constexpr templating::Field fields[] = {
      field<&LibraryRecord::query, LibraryRecord>("query"),
      field<&LibraryRecord::book, LibraryRecord>("book"),
      field<&LibraryRecord::topics, LibraryRecord>("topics"),
      field<&LibraryRecord::has_query, LibraryRecord>("has_query"),
      field<&LibraryRecord::has_book, LibraryRecord>("has_book"),
      field<&LibraryRecord::has_topics, LibraryRecord>("has_topics"),
      field<&LibraryRecord::has_results, LibraryRecord>("has_results"),
      field<&LibraryRecord::show_line, LibraryRecord>("show_line"),
      field<&LibraryRecord::result_count, LibraryRecord>("result_count"),
      field<&LibraryRecord::results, LibraryRecord>("results"),
      field<&LibraryRecord::warning, LibraryRecord>("warning"),
      field<&LibraryRecord::has_warning, LibraryRecord>("has_warning"),
      field<&LibraryRecord::topic_filters, LibraryRecord>("topic_filters"),
      field<&LibraryRecord::clear_topics_href, LibraryRecord>("clear_topics_href"),
      field<&LibraryRecord::all_books_href, LibraryRecord>("all_books_href"),
      field<&LibraryRecord::all_books_active, LibraryRecord>("all_books_active"),
      field<&LibraryRecord::book_filters, LibraryRecord>("book_filters"),
      field<&LibraryRecord::query_js, LibraryRecord>("query_js"),
      field<&LibraryRecord::book_js, LibraryRecord>("book_js"),
      field<&LibraryRecord::namespace_js, LibraryRecord>("namespace_js"),
      field<&LibraryRecord::namespace_, LibraryRecord>("namespace"),
      field<&LibraryRecord::library_href, LibraryRecord>("library_href"),
      field<&LibraryRecord::display_name, LibraryRecord>("display_name"),
      field<&LibraryRecord::banner_icon, LibraryRecord>("banner_icon"),
      field<&LibraryRecord::book_count, LibraryRecord>("book_count"),
      field<&LibraryRecord::tag, LibraryRecord>("tag"),
      field<&LibraryRecord::has_tag, LibraryRecord>("has_tag"),
      field<&LibraryRecord::has_books, LibraryRecord>("has_books"),
      field<&LibraryRecord::books, LibraryRecord>("books"),
      field<&LibraryRecord::has_tags, LibraryRecord>("has_tags"),
      field<&LibraryRecord::tags, LibraryRecord>("tags"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

// Repeats the shared rows in the order of the AnswersRecord table, then adds the search page's
// own. Unlike the library table it publishes has_namespace beside namespace, so an absent
// namespace can be told by a flag. results_json is a view, so the text behind it must live until
// the page has been rendered.
const templating::RecordFields& template_fields(std::type_identity<SearchRecord>) {
  static constexpr templating::Field fields[] = {
      field<&SearchRecord::query, SearchRecord>("query"),
      field<&SearchRecord::book, SearchRecord>("book"),
      field<&SearchRecord::topics, SearchRecord>("topics"),
      field<&SearchRecord::has_query, SearchRecord>("has_query"),
      field<&SearchRecord::has_book, SearchRecord>("has_book"),
      field<&SearchRecord::has_topics, SearchRecord>("has_topics"),
      field<&SearchRecord::has_results, SearchRecord>("has_results"),
      field<&SearchRecord::show_line, SearchRecord>("show_line"),
      field<&SearchRecord::result_count, SearchRecord>("result_count"),
      field<&SearchRecord::results, SearchRecord>("results"),
      field<&SearchRecord::warning, SearchRecord>("warning"),
      field<&SearchRecord::has_warning, SearchRecord>("has_warning"),
      field<&SearchRecord::topic_filters, SearchRecord>("topic_filters"),
      field<&SearchRecord::clear_topics_href, SearchRecord>("clear_topics_href"),
      field<&SearchRecord::all_books_href, SearchRecord>("all_books_href"),
      field<&SearchRecord::all_books_active, SearchRecord>("all_books_active"),
      field<&SearchRecord::book_filters, SearchRecord>("book_filters"),
      field<&SearchRecord::query_js, SearchRecord>("query_js"),
      field<&SearchRecord::book_js, SearchRecord>("book_js"),
      field<&SearchRecord::namespace_js, SearchRecord>("namespace_js"),
      field<&SearchRecord::namespace_, SearchRecord>("namespace"),
      field<&SearchRecord::has_namespace, SearchRecord>("has_namespace"),
      field<&SearchRecord::has_namespace_filters, SearchRecord>("has_namespace_filters"),
      field<&SearchRecord::namespace_filters, SearchRecord>("namespace_filters"),
      field<&SearchRecord::results_json, SearchRecord>("results_json"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

const templating::RecordFields& template_fields(std::type_identity<OtherPageRecord>) {
  static constexpr templating::Field fields[] = {
      field<&OtherPageRecord::url>("url"),
      field<&OtherPageRecord::display_title>("display_title"),
      field<&OtherPageRecord::is_current>("is_current"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

// The neighbours are published as flag and address pairs, has_prev with prev_url and has_next with
// next_url, so the first or last page can be expressed by a flag without giving the address a
// special value.
const templating::RecordFields& template_fields(std::type_identity<PageViewRecord>) {
  static constexpr templating::Field fields[] = {
      field<&PageViewRecord::title>("title"),
      field<&PageViewRecord::book_title>("book_title"),
      field<&PageViewRecord::book_url>("book_url"),
      field<&PageViewRecord::page_url>("page_url"),
      field<&PageViewRecord::path>("path"),
      field<&PageViewRecord::content_html>("content_html"),
      field<&PageViewRecord::number>("number"),
      field<&PageViewRecord::has_prev>("has_prev"),
      field<&PageViewRecord::prev_url>("prev_url"),
      field<&PageViewRecord::has_next>("has_next"),
      field<&PageViewRecord::next_url>("next_url"),
      field<&PageViewRecord::other_pages>("other_pages"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

const templating::RecordFields& template_fields(std::type_identity<PdfViewerRecord>) {
  static constexpr templating::Field fields[] = {
      field<&PdfViewerRecord::title>("title"),
      field<&PdfViewerRecord::book_url>("book_url"),
      field<&PdfViewerRecord::book_title>("book_title"),
      field<&PdfViewerRecord::has_namespace>("has_namespace"),
      field<&PdfViewerRecord::namespace_url>("namespace_url"),
      field<&PdfViewerRecord::library_name>("library_name"),
      field<&PdfViewerRecord::has_page>("has_page"),
      field<&PdfViewerRecord::page_url>("page_url"),
      field<&PdfViewerRecord::page_title>("page_title"),
      field<&PdfViewerRecord::back_url>("back_url"),
      field<&PdfViewerRecord::download_url>("download_url"),
      field<&PdfViewerRecord::pdf_url>("pdf_url"),
  };
  static constexpr templating::RecordFields table{fields};
  return table;
}

// The result is a reference to one object for the whole process, so callers may hold it without
// copying. It is an expected: check it before use, as render_page does when it turns a failed load
// into a render error.
const std::expected<templating::TemplateSet, std::string>& page_templates() {
  // Ties a page name to the table of the record it is rendered from; the record passed to
  // render_page under that name should be of the same type. Pages bound to NoFields take no data.
  // The array is static, like the set built from it, so it remains valid for as long as the set
  // may refer to it.
  static const templating::PageBinding pages[] = {
      {"book_page", template_fields(std::type_identity<BookOverviewRecord>{})},
      {"docs", template_fields(std::type_identity<templating::NoFields>{})},
      {"home", template_fields(std::type_identity<HomeRecord>{})},
      {"import", template_fields(std::type_identity<ImportRecord>{})},
      {"library", template_fields(std::type_identity<LibraryRecord>{})},
      {"page_view", template_fields(std::type_identity<PageViewRecord>{})},
      {"pdf_convert", template_fields(std::type_identity<templating::NoFields>{})},
      {"pdf_viewer", template_fields(std::type_identity<PdfViewerRecord>{})},
      {"search", template_fields(std::type_identity<SearchRecord>{})},
  };
  // Runs on the first call only, after pages has been initialised; other threads arriving
  // meanwhile wait for it to finish. A load that returns an error is stored just like a successful
  // one, so later calls report the same error and do not try again.
  static const auto templates = templating::TemplateSet::load(embedded_templates(), pages);
  return templates;
}

// Works on page numbers as unsigned 64-bit values and returns text, because the largest result
// does not fit the type: 0 gives "1" and 41 gives "42".
std::string decimal_plus_one(std::uint64_t n) {
  // Adding 1 to the largest value would wrap to 0 and print "0", so its successor, 2 to the power
  // 64, is written out. One below it, 18446744073709551614, still takes the ordinary path and
  // gives "18446744073709551615".
  if (n == UINT64_MAX) return "18446744073709551616";
  return std::to_string(n + 1);
}

}  // namespace viewer
