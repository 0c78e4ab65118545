#pragma once
// Route patterns: "/"-separated literal segments, `{name}` parameters (one non-empty
// segment) and a trailing `{*name}` catch-all (the non-empty rest, "/" included).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace viewer {

using RawParams = std::vector<std::pair<std::string_view, std::string_view>>;

class PathPattern {
 public:
  enum class Kind { literal = 0, param = 1, catch_all = 2 };
  struct Segment {
    Kind kind;
    std::string_view text;  // the literal, or the parameter's name
  };

  explicit PathPattern(std::string_view pattern);

  // Matches the raw (still percent-encoded) path; the values point into `path`.
  bool match(std::string_view path, RawParams& params) const;

  // Negative when this pattern takes precedence over `other`: literal over
  // parameter over catch-all, decided at the first segment where they differ.
  int compare_precedence(const PathPattern& other) const;

  const std::vector<Segment>& segments() const { return segments_; }

 private:
  std::vector<Segment> segments_;
};

}  // namespace viewer
