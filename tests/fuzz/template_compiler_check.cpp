// The template compiler and renderer against the Mustache library: a template text
// and a record drawn from the input.

#include <cstdio>
#include <cstdlib>
#include <kainjow/mustache.hpp>
#include <string>
#include <vector>

#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/templating/template_set.hpp"
#include "tests/fuzz/checks.hpp"

namespace fuzz {

// Splits the input into a template and a seed for a record, renders the template with the compiled
// page and with the Mustache library, and aborts if the outputs differ. A template that either
// side rejects ends the check quietly, so only texts both accept are compared.
struct FuzzItem {
  std::string a;
  bool f = false;
};
struct FuzzRecord {
  std::string a;
  std::string b;
  bool f = false;
  bool g = false;
  std::vector<FuzzItem> items;
};

BOOST_DESCRIBE_STRUCT(FuzzItem, (), (a, f))
BOOST_DESCRIBE_STRUCT(FuzzRecord, (), (a, b, f, g, items))

namespace {

// Keys repeat the described member names by hand; a field added to either struct needs its entry
// here too, or the two renderers get different data.
kainjow::mustache::data library_data(const FuzzRecord& record) {
  kainjow::mustache::list items;
  for (const auto& item : record.items)
    items.push_back(kainjow::mustache::object{{"a", item.a}, {"f", item.f}});
  return kainjow::mustache::object{
      {"a", record.a}, {"b", record.b}, {"f", record.f}, {"g", record.g}, {"items", items}};
}

}  // namespace

// The text is the input up to its first NUL; the bytes after it fill the record.
void check_template_compiler(std::string_view input) {
  auto split = input.find('\0');
  std::string_view text = input.substr(0, split);
  // Without a NUL, split + 1 would wrap to 0 and the template would also become the seed.
  std::string_view seed = split == std::string_view::npos ? "" : input.substr(split + 1);
  FuzzRecord record;
  record.a = std::string(seed.substr(0, seed.size() / 2));
  record.b = std::string(seed.substr(seed.size() / 2));
  record.f = seed.size() % 2 == 1;
  record.g = seed.size() % 3 == 1;
  // Seed "abcdefg" (7 bytes) gives a "abc", b "defg", both flags true, and items "ab", "bc", "cd"
  // with f true, false, true.
  for (std::size_t i = 0; i < seed.size() % 4; ++i)
    record.items.push_back({std::string(seed.substr(i, 2)), i % 2 == 0});

  auto page = viewer::templating::CompiledPage::compile(
      text, viewer::templating::record_fields<FuzzRecord>());
  if (!page) return;
  std::string out;
  page->render(viewer::templating::RecordRef(record), out);

  kainjow::mustache::mustache library{std::string(text)};
  // Replaces the library's default escaping, so its choice of entities cannot cause a mismatch.
  library.set_custom_escape([](const std::string& s) { return viewer::html_escape(s); });
  if (!library.is_valid()) return;
  std::string expected = library.render(library_data(record));
  // Checked again because rendering can itself record an error.
  if (!library.is_valid()) return;
  if (out != expected) {
    std::fprintf(stderr, "fuzz check failed: rendering differs from the library's\n");
    std::abort();
  }
}

}  // namespace fuzz
