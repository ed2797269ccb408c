/*
 * Gathers findings up to a bound and turns them into a report in document order, with a path, line
 * and column for each. Errors and dropped findings are counted apart from the kept list, so
 * validity does not depend on the bound. The report sorts first, because the path pass, which
 * reads the document a second time, and the line index, which stops at the last kept offset, both
 * rely on that order.
 */
#include "validate/finding.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "xml/reader.h"

namespace cadenza::validate {

namespace {

// Paths of the findings (sorted by offset): the document is read again up to the last of
// them, keeping the open elements and the counts of their children's names. Only documents
// with findings pay for it.
void resolve_paths(std::string_view document, std::vector<Finding>& findings) {
  struct Open {
    std::string_view name;
    std::size_t position;     // among same-named siblings, from 1
    std::size_t first_child;  // index of its children's counts in counts
  };
  struct Count {
    std::string_view name;
    std::size_t seen;
  };
  std::vector<Open> open;
  // One flat list serves all depths: the entries from open.back().first_child on belong to the
  // innermost open element. After <A><B/><B/><C> it holds B:2 and C:1 for A, and the counts of C's
  // children start at index 2.
  std::vector<Count> counts;
  auto path_of = [&](std::size_t depth) {
    std::string path;
    for (std::size_t i = 0; i < depth; ++i) {
      path.push_back('/');
      path.append(open[i].name);
      if (open[i].position > 1) {
        path.push_back('[');
        path.append(std::to_string(open[i].position));
        path.push_back(']');
      }
    }
    if (path.empty()) path.push_back('/');
    return path;
  };
  std::size_t next = 0;
  xml::Reader reader(document);
  while (next < findings.size()) {
    const xml::Event event = reader.next();
    if (event.kind == xml::EventKind::EndOfInput || event.kind == xml::EventKind::Error) break;
    if (event.kind == xml::EventKind::EndTag) {
      if (!open.empty()) {
        counts.resize(open.back().first_child);
        open.pop_back();
      }
      continue;
    }
    if (event.kind != xml::EventKind::StartTag && event.kind != xml::EventKind::EmptyTag) continue;
    // The content starts just after the '<', so one less is the offset that findings carry.
    const std::size_t offset = static_cast<std::size_t>(event.content.data() - document.data()) - 1;
    // Findings inside the text before this tag belong to the open element.
    for (; next < findings.size() && findings[next].offset < offset; ++next) {
      findings[next].path = path_of(open.size());
    }
    std::string_view name = event.name();
    if (const auto colon = name.find(':'); colon != std::string_view::npos) {
      name = name.substr(colon + 1);
    }
    std::size_t position = 1;
    if (!open.empty()) {
      auto it = std::find_if(counts.begin() + static_cast<std::ptrdiff_t>(open.back().first_child),
                             counts.end(), [&](const Count& c) { return c.name == name; });
      if (it == counts.end()) {
        counts.push_back({name, 1});
      } else {
        position = ++it->seen;
      }
    }
    // first_child is taken after the element's own count went in, so closing it drops its
    // children's counts and keeps its own for later siblings.
    open.push_back({name, position, counts.size()});
    for (; next < findings.size() && findings[next].offset == offset; ++next) {
      findings[next].path = path_of(open.size());
    }
    if (event.kind == xml::EventKind::EmptyTag) {
      counts.resize(open.back().first_child);
      open.pop_back();
    }
  }
  // Findings past the last tag read, or past the point where reading stopped, get the path of what
  // is still open.
  for (; next < findings.size(); ++next) findings[next].path = path_of(open.size());
}

}  // namespace

void FindingList::add(Finding finding) {
  // Counted before the bound is tested, so an error that is not kept still makes the report
  // invalid.
  if (finding.severity == Severity::Error) ++errors_;
  if (kept_.size() >= max_) {
    ++omitted_;
    return;
  }
  kept_.push_back(std::move(finding));
}

void FindingList::count_omitted(Severity severity) {
  if (severity == Severity::Error) ++errors_;
  ++omitted_;
}

void FindingList::merge(FindingList&& other) {
  // With max_ 3, two findings kept here, and two kept plus five omitted in other, the result is
  // three kept and six omitted.
  errors_ += other.errors_;
  omitted_ += other.omitted_;
  for (Finding& finding : other.kept_) {
    if (kept_.size() < max_) {
      kept_.push_back(std::move(finding));
    } else {
      ++omitted_;
    }
  }
  other.kept_.clear();
}

Report FindingList::report(std::string_view document) && {
  Report out;
  out.valid = errors_ == 0;
  out.omitted = omitted_;
  std::stable_sort(kept_.begin(), kept_.end(),
                   [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
  if (!kept_.empty()) {
    resolve_paths(document, kept_);
    const LineIndex lines(document, kept_.back().offset);
    for (Finding& finding : kept_) {
      const LineIndex::Place place = lines.place(finding.offset);
      finding.line = place.line;
      finding.column = place.column;
    }
  }
  for (Finding& finding : kept_) {
    (finding.severity == Severity::Error ? out.errors : out.warnings).push_back(std::move(finding));
  }
  kept_.clear();
  return out;
}

LineIndex::LineIndex(std::string_view document, std::size_t limit) : document_(document) {
  starts_.push_back(0);
  const char* begin = document.data();
  // The scan includes the byte at limit; otherwise a lone CR just before limit would end the
  // stretch and pass for half of a CR LF. The default limit is left alone because adding one would
  // wrap to 0.
  const char* end = begin + std::min(document.size(), limit == static_cast<std::size_t>(-1) ? limit : limit + 1);
  for (const char* p = begin; p < end;) {
    // CR and LF are rare next to the rest: scan for LF, then look for CRs in the stretch.
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    const char* stop = lf ? static_cast<const char*>(lf) : end;
    for (const char* q = p; q < stop;) {
      const void* cr = std::memchr(q, '\r', static_cast<std::size_t>(stop - q));
      if (!cr) break;
      const char* c = static_cast<const char*>(cr);
      if (c + 1 != stop) starts_.push_back(static_cast<std::size_t>(c + 1 - begin));
      q = c + 1;
    }
    if (!lf) break;
    starts_.push_back(static_cast<std::size_t>(stop + 1 - begin));
    p = stop + 1;
  }
}

LineIndex::Place LineIndex::place(std::size_t offset) const {
  offset = std::min(offset, document_.size());
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const std::size_t line = static_cast<std::size_t>(it - starts_.begin());
  const std::size_t start = *(it - 1);
  std::size_t column = 1;
  for (std::size_t i = start; i < offset; ++i) {
    // Continuation bytes of UTF-8 sequences do not start a character.
    column += (static_cast<unsigned char>(document_[i]) & 0xC0) != 0x80;
  }
  return {line, column};
}

}  // namespace cadenza::validate
