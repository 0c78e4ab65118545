// Compiling a page into a flat list of steps bound to its record type, and
// rendering a record with them.

#include <algorithm>
#include <array>

#include "core/text/byte_scan.hpp"
#include "src/handlers/templating/template_names.hpp"
#include "src/handlers/templating/template_set.hpp"

namespace viewer::templating {

namespace {
constexpr std::size_t max_levels = 32;
}

struct CompiledPage::Step {
  enum class Kind : std::uint8_t {
    text,
    newline,
    lines,        // literal text that holds line ends, from behind a newline step on
    escaped,      // a text field
    raw,          // a text field, not escaped
    dot_escaped,  // the innermost section's text
    dot_raw,
    list,  // from here on: sections, whose body ends before `end`
    flag,
    text_section,
    inverted_list,
    inverted_flag,
    skipped,  // a section that never renders
  };
  Kind kind;
  std::uint8_t level = 0;  // the scope the field is read from
  std::uint8_t inner = 0;  // sections: the scope their body sees
  const Field* field = nullptr;
  std::size_t end = 0;   // sections: the index after their closing tag
  std::string text{};    // literal text
  std::size_t tail = 0;  // lines: the bytes behind the last line end
};

void append_html_escaped(std::string& out, std::string_view text) {
  static constexpr auto entities = [] {
    arko::text::ByteReplacements table{};
    table['&'] = "&amp;";
    table['<'] = "&lt;";
    table['>'] = "&gt;";
    table['"'] = "&quot;";
    table['\''] = "&#x27;";
    return table;
  }();
  arko::text::append_replacing(out, text, entities,
                               arko::text::find_special<false, '&', '<', '>', '"', '\''>);
}

namespace {

using Step = CompiledPage::Step;
using Kind = Step::Kind;

// What a section or `{{.}}` sees at compile time.
struct Scope {
  enum class Of : std::uint8_t { record, text, other } of;
  const RecordFields* fields = nullptr;
};

struct Binding {
  std::size_t level;
  const Field* field;
};

class Compiler {
 public:
  explicit Compiler(const RecordFields& root) { scopes_.push_back({Scope::Of::record, &root}); }

  std::expected<std::vector<Step>, std::string> run(std::string_view text) {
    for (;;) {
      auto tag = text.find("{{");
      add_text(text.substr(0, tag));
      if (tag == std::string_view::npos) break;
      text.remove_prefix(tag + 2);
      bool triple = text.starts_with('{');
      auto close = text.find(triple ? "}}}" : "}}");
      if (close == std::string_view::npos) return std::unexpected("unclosed tag");
      std::string_view inside = text.substr(triple ? 1 : 0, close - (triple ? 1 : 0));
      text.remove_prefix(close + (triple ? 3 : 2));
      auto added = triple ? variable(without_blanks(inside), true) : tag_of(inside);
      if (!added) return std::unexpected(std::move(added.error()));
    }
    if (!open_.empty()) return std::unexpected("unclosed section " + open_.back().second);
    return std::move(steps_);
  }

 private:
  using Added = std::expected<void, std::string>;

  // Only the first line end of a text needs the blank-line rule: behind it no section
  // has rendered on the line, so the lines after it are copied as one text.
  void add_text(std::string_view text) {
    auto newline = text.find('\n');
    if (!text.substr(0, newline).empty())
      steps_.push_back({Kind::text, 0, 0, nullptr, 0, std::string(text.substr(0, newline))});
    if (newline == std::string_view::npos) return;
    steps_.push_back({Kind::newline});
    text.remove_prefix(newline + 1);
    if (text.empty()) return;
    auto last = text.rfind('\n');
    if (last == std::string_view::npos)
      steps_.push_back({Kind::text, 0, 0, nullptr, 0, std::string(text)});
    else
      steps_.push_back({Kind::lines, 0, 0, nullptr, 0, std::string(text), text.size() - last - 1});
  }

  std::expected<Binding, std::string> resolve(std::string_view name) const {
    if (!is_tag_name(name))
      return std::unexpected("unsupported name \"" + std::string(name) + "\"");
    for (std::size_t level = scopes_.size(); level-- > 0;) {
      if (scopes_[level].of != Scope::Of::record) continue;
      for (const auto& field : scopes_[level].fields->fields)
        if (field.name == name) return Binding{level, &field};
    }
    return std::unexpected("no value named " + std::string(name));
  }

  Added variable(std::string_view name, bool raw) {
    if (name == ".") {
      if (scopes_.back().of == Scope::Of::text)
        steps_.push_back({raw ? Kind::dot_raw : Kind::dot_escaped,
                          static_cast<std::uint8_t>(scopes_.size() - 1)});
      return {};
    }
    auto binding = resolve(name);
    if (!binding) return std::unexpected(std::move(binding.error()));
    // Only texts are written; a flag or a list shows nothing.
    if (std::holds_alternative<TextField>(binding->field->read))
      steps_.push_back({raw ? Kind::raw : Kind::escaped, static_cast<std::uint8_t>(binding->level),
                        0, binding->field});
    return {};
  }

  Added section(std::string_view name, bool inverted) {
    if (scopes_.size() == max_levels) return std::unexpected("sections nested too deeply");
    if (name == ".") return std::unexpected("unsupported section over \".\"");
    auto binding = resolve(name);
    if (!binding) return std::unexpected(std::move(binding.error()));
    const Field* field = binding->field;
    Scope pushed{Scope::Of::other};
    Kind kind = Kind::skipped;
    if (const auto* list = std::get_if<ListField>(&field->read)) {
      kind = inverted ? Kind::inverted_list : Kind::list;
      if (!inverted) pushed = {Scope::Of::record, &list->items()};
    } else if (std::holds_alternative<FlagField>(field->read)) {
      kind = inverted ? Kind::inverted_flag : Kind::flag;
    } else if (!inverted) {
      kind = Kind::text_section;
      pushed = {Scope::Of::text};
    }
    open_.emplace_back(steps_.size(), std::string(name));
    steps_.push_back({kind, static_cast<std::uint8_t>(binding->level),
                      static_cast<std::uint8_t>(scopes_.size()), field});
    scopes_.push_back(pushed);
    return {};
  }

  Added tag_of(std::string_view inside) {
    char sigil = inside.empty() ? '\0' : inside.front();
    std::string_view name = without_blanks(sigil == '\0' ? inside : inside.substr(1));
    switch (sigil) {
      case '!':
        return {};
      case '&':
        return variable(name, true);
      case '#':
      case '^':
        return section(name, sigil == '^');
      case '/':
        if (open_.empty() || open_.back().second != name)
          return std::unexpected("unopened or mismatched section end " + std::string(name));
        steps_[open_.back().first].end = steps_.size();
        open_.pop_back();
        scopes_.pop_back();
        return {};
      case '=':
      case '>':
      case '$':
      case '<':
        return std::unexpected("unsupported tag {{" + std::string(inside) + "}}");
      default:
        return variable(without_blanks(inside), false);
    }
  }

  std::vector<Scope> scopes_;
  std::vector<Step> steps_;
  std::vector<std::pair<std::size_t, std::string>> open_;
};

struct Renderer {
  std::string& out;
  RecordRef records[max_levels] = {};
  std::string_view texts[max_levels] = {};  // of text sections
  std::size_t line_start = 0;
  bool line_had_section = false;  // the library drops such a line when it holds only blanks

  // At a line's end, and at the end of the page for its last line.
  void end_line(bool newline = true) {
    std::string_view line = std::string_view(out).substr(line_start);
    if (line_had_section && line.find_first_not_of(" \t") == std::string_view::npos)
      out.resize(line_start);
    else if (newline)
      out.push_back('\n');
    line_start = out.size();
    line_had_section = false;
  }

  void body(const std::vector<Step>& steps, std::size_t from, std::size_t to) {
    line_had_section = true;
    render(steps, from, to);
    line_had_section = true;
  }

  void render(const std::vector<Step>& steps, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const Step& step = steps[i];
      if (step.kind >= Kind::list) {
        section(steps, i);
        i = step.end - 1;  // the section's body was rendered by it, or skipped
      } else {
        write(step);
      }
    }
  }

  // A step outside sections.
  void write(const Step& step) {
    const RecordRef record = records[step.level];
    switch (step.kind) {
      case Kind::text:
        out += step.text;
        break;
      case Kind::newline:
        end_line();
        break;
      case Kind::lines:
        out += step.text;
        line_start = out.size() - step.tail;
        break;
      case Kind::escaped:
        append_html_escaped(out, text_of(step).text(record));
        break;
      case Kind::raw:
        out += text_of(step).text(record);
        break;
      case Kind::dot_escaped:
        append_html_escaped(out, texts[step.level]);
        break;
      case Kind::dot_raw:
        out += texts[step.level];
        break;
      default:
        break;
    }
  }

  // A section at `at`: its body, steps at + 1 up to its end, once per item, once, or
  // not at all.
  void section(const std::vector<Step>& steps, std::size_t at) {
    const Step& step = steps[at];
    const RecordRef record = records[step.level];
    auto body_once = [&] { body(steps, at + 1, step.end); };
    switch (step.kind) {
      case Kind::list: {
        const ListField& list = list_of(step);
        const std::size_t count = list.count(record);
        for (std::size_t item = 0; item < count; ++item) {
          records[step.inner] = list.item(record, item);
          body_once();
        }
        break;
      }
      case Kind::flag:
        if (flag_of(step).flag(record)) body_once();
        break;
      case Kind::text_section:
        texts[step.inner] = text_of(step).text(record);
        body_once();
        break;
      case Kind::inverted_list:
        if (list_of(step).count(record) == 0) body_once();
        break;
      case Kind::inverted_flag:
        if (!flag_of(step).flag(record)) body_once();
        break;
      default:  // skipped
        break;
    }
  }

  // The field of a step, read as the kind the compiler bound it as.
  static const TextField& text_of(const Step& step) {
    return *std::get_if<TextField>(&step.field->read);
  }
  static const FlagField& flag_of(const Step& step) {
    return *std::get_if<FlagField>(&step.field->read);
  }
  static const ListField& list_of(const Step& step) {
    return *std::get_if<ListField>(&step.field->read);
  }
};

}  // namespace

std::expected<CompiledPage, std::string> CompiledPage::compile(std::string_view text,
                                                               const RecordFields& record) {
  // Lines end in LF: a CR would bring the library's other line rules with it.
  if (text.find('\r') != std::string_view::npos)
    return std::unexpected(std::string("a carriage return in the template"));
  auto steps = Compiler(record).run(text);
  if (!steps) return std::unexpected(std::move(steps.error()));
  CompiledPage page;
  page.record_ = &record;
  // A page grows with its record's lists: their bodies' text counts once per item.
  auto literal = [&](std::size_t from, std::size_t to) {
    std::size_t size = 0;
    for (std::size_t i = from; i < to; ++i)
      size += (*steps)[i].kind == Kind::newline ? 1 : (*steps)[i].text.size();
    return size;
  };
  for (std::size_t i = 0; i < steps->size(); ++i) {
    const Step& step = (*steps)[i];
    if (step.kind == Kind::list && step.level == 0) {
      page.lists_.push_back({std::get_if<ListField>(&step.field->read), literal(i + 1, step.end)});
      i = step.end - 1;
    } else {
      page.literal_ += literal(i, i + 1);
    }
  }
  page.steps_ = std::make_shared<const std::vector<Step>>(std::move(*steps));
  return page;
}

std::size_t CompiledPage::reserve(RecordRef record) const {
  std::size_t size = literal_;
  for (const auto& list : lists_) size += list.field->count(record) * list.literal;
  // The values add about a third to the search page, the largest share of the pages.
  return size + size / 2;
}

void CompiledPage::render(RecordRef record, std::string& out) const {
  Renderer renderer{out};
  renderer.records[0] = record;
  renderer.render(*steps_, 0, steps_->size());
  renderer.end_line(false);
}

}  // namespace viewer::templating
