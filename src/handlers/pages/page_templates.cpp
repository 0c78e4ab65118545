/*
 * Binds the name of each embedded page to the fields of its view record and loads the whole set on
 * first use; it also gives zero-based page numbers their shown form. render_page asks
 * page_templates() before it renders, so when loading fails the stored error is returned for each
 * later render instead of a new attempt.
 */
#include "src/handlers/pages/page_templates.hpp"

#include "src/handlers/pages/book_page.hpp"
#include "src/handlers/pages/home_page.hpp"
#include "src/handlers/pages/import_page.hpp"
#include "src/handlers/pages/library_page.hpp"
#include "src/handlers/pages/page_view.hpp"
#include "src/handlers/pages/pdf_viewer_page.hpp"
#include "src/handlers/pages/search_page.hpp"

namespace viewer {

const std::expected<templating::TemplateSet, std::string>& page_templates() {
  static const templating::PageBinding pages[] = {
      {"book_page", templating::record_fields<BookPageView>()},
      {"docs", templating::record_fields<templating::NoFields>()},
      {"home", templating::record_fields<HomeView>()},
      {"import", templating::record_fields<ImportPageView>()},
      {"library", templating::record_fields<LibraryPageView>()},
      {"page_view", templating::record_fields<PageView>()},
      {"pdf_convert", templating::record_fields<templating::NoFields>()},
      {"pdf_viewer", templating::record_fields<PdfViewerPage>()},
      {"search", templating::record_fields<SearchPageView>()},
  };
  static const auto templates = templating::TemplateSet::load(embedded_templates(), pages);
  return templates;
}

// The largest value is answered with a literal because n + 1 would wrap to 0 in 64 bits. An n of 0
// gives "1".
std::string decimal_plus_one(std::uint64_t n) {
  if (n == UINT64_MAX) return "18446744073709551616";
  return std::to_string(n + 1);
}

}  // namespace viewer
