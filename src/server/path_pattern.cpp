/*
 * Parses a route pattern into typed segments once, then tests request paths against them without
 * copying text. The constructor and match cut at the same "/" boundaries, so "/a/" has an empty
 * last segment and differs from "/a". Segment texts are views into the pattern string, which must
 * outlive the object.
 */
#include "src/server/path_pattern.hpp"

namespace viewer {

namespace {

// Splits "/a/b/" into "a", "b", "" (a pattern or path always starts with "/").
std::vector<std::string_view> split_segments(std::string_view path) {
  std::vector<std::string_view> parts;
  if (path.empty() || path.front() != '/') return parts;
  path.remove_prefix(1);
  for (;;) {
    auto slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

}  // namespace

PathPattern::PathPattern(std::string_view pattern) {
  for (std::string_view part : split_segments(pattern)) {
    // Tested first because "{*rest}" would also pass the parameter test below; its 7 characters
    // less 3 for the braces and star leave "rest".
    if (part.starts_with("{*") && part.ends_with('}'))
      segments_.push_back({Kind::catch_all, part.substr(2, part.size() - 3)});
    else if (part.starts_with('{') && part.ends_with('}'))
      segments_.push_back({Kind::param, part.substr(1, part.size() - 2)});
    else
      segments_.push_back({Kind::literal, part});
  }
}

bool PathPattern::match(std::string_view path, RawParams& params) const {
  params.clear();
  if (path.empty() || path.front() != '/') return false;
  std::string_view rest = path.substr(1);
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const Segment& segment = segments_[i];
    if (segment.kind == Kind::catch_all) {
      if (rest.empty()) return false;
      params.emplace_back(segment.text, rest);
      return true;
    }
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    bool last = i + 1 == segments_.size();
    // Pattern and path must end together: "/a/{id}" refuses "/a/1/2", where a slash remains, and
    // "/a", which runs out early. Parameters collected before a failure stay in `params`.
    if (last != (slash == std::string_view::npos)) return false;
    if (segment.kind == Kind::literal) {
      if (part != segment.text) return false;
    } else {
      if (part.empty()) return false;
      params.emplace_back(segment.text, part);
    }
    rest = last ? std::string_view() : rest.substr(slash + 1);
  }
  return true;
}

int PathPattern::compare_precedence(const PathPattern& other) const {
  std::size_t n = std::min(segments_.size(), other.segments_.size());
  for (std::size_t i = 0; i < n; ++i) {
    int mine = static_cast<int>(segments_[i].kind),
        theirs = static_cast<int>(other.segments_[i].kind);
    // Uses the numeric order of Kind: literal against param gives 0 - 1 = -1, so the literal wins.
    if (mine != theirs) return mine - theirs;
  }
  return 0;
}

}  // namespace viewer
