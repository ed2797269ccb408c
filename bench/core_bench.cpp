// Core throughput in MB/s (10^6 bytes per second) on ERN documents: generated ERN 4.3 messages
// of a given size, or files (such as the JavaScript benchmark's documents in bench/out).
// Usage: cadenza_core_bench [size-in-MB | file ...]   (default: 10 50)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "ern_generator.h"
#include "model/config.h"
#include "model/error.h"
#include "parser/detector.h"
#include "parser/stream.h"
#include "schema/schema.h"
#include "transform/flatten.h"
#include "transform/graph.h"
#include "xml/reader.h"

#if CADENZA_BENCH_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const cadenza::ParseError& error) {
  std::fprintf(stderr, "document failed: %s\n", cadenza::plain_message(error).c_str());
  std::exit(1);
}

// Keeps results observable so the optimiser cannot drop the work.
volatile std::size_t g_sink = 0;

// Median and fastest of the runs, in seconds.
struct Timing {
  double median = 0;
  double best = 0;
};

struct Stage {
  const char* what;
  std::function<void()> work;
  bool relative_to_reader;
  std::vector<double> seconds;  // per round, in the order of the rounds
  Timing timing;
};

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs every stage once per round, rounds after rounds, so that a change in the machine's load
// touches every stage alike and the ratios between stages stay meaningful.
void time_rounds(std::vector<Stage>& stages, int rounds) {
  for (Stage& stage : stages) stage.work();  // warm-up: page faults are not the stage's cost
  for (int r = 0; r < rounds; ++r) {
    for (Stage& stage : stages) {
      const auto start = Clock::now();
      stage.work();
      stage.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
  for (Stage& stage : stages) {
    stage.timing = {median_of(stage.seconds),
                    *std::min_element(stage.seconds.begin(), stage.seconds.end())};
  }
}

void run(const std::string& label, const std::string& doc) {
  using namespace cadenza;
  const int rounds = doc.size() <= 20'000'000 ? 25 : 7;
  auto detected = VersionDetector::detect(doc);
  if (!detected) fail(detected.error());
  const ErnVersion version = detected.value();
  std::printf("\n%s, %.1f MB, %s (median of %d rounds)\n", label.c_str(), doc.size() / 1e6,
              std::string(version_name(version)).c_str(), rounds);

  std::vector<Stage> stages;
  auto add = [&stages](const char* what, bool relative, std::function<void()> work) {
    stages.push_back(Stage{what, std::move(work), relative, {}, {}});
  };

  add("memchr('<') baseline", false, [&] {
    std::size_t n = 0;
    const char* p = doc.data();
    const char* end = p + doc.size();
    while ((p = static_cast<const char*>(std::memchr(p, '<', end - p))) != nullptr) {
      ++n;
      ++p;
    }
    g_sink = n;
  });

  // The least a tag tokenizer does: find each tag's '<', then its '>'.
  add("memchr tag tokenizer ('<' then '>')", false, [&] {
    std::size_t n = 0;
    const char* p = doc.data();
    const char* end = p + doc.size();
    while ((p = static_cast<const char*>(std::memchr(p, '<', end - p))) != nullptr) {
      const char* gt = static_cast<const char*>(std::memchr(p + 1, '>', end - p - 1));
      if (gt == nullptr) break;
      n += static_cast<std::size_t>(gt - p);
      p = gt + 1;
    }
    g_sink = n;
  });

  add("reader alone (events)", false, [&] {
    xml::Reader reader(doc);
    std::size_t n = 0;
    for (;;) {
      const xml::Event e = reader.next();
      if (e.kind == xml::EventKind::EndOfInput || e.kind == xml::EventKind::Error) break;
      ++n;
    }
    g_sink = n;
  });

  // What the tree and the validator pay to know each element's declaration: a stack of types,
  // one look-up by (parent type, name) per start tag.
  const schema::Tables& tables = schema::tables(version);
  add("reader + schema declaration per element", true, [&] {
    xml::Reader reader(doc);
    std::vector<std::uint16_t> types;
    std::size_t n = 0;
    for (;;) {
      const xml::Event e = reader.next();
      if (e.kind == xml::EventKind::EndOfInput || e.kind == xml::EventKind::Error) break;
      if (e.kind == xml::EventKind::EndTag) {
        if (!types.empty()) types.pop_back();
        continue;
      }
      if (e.kind != xml::EventKind::StartTag && e.kind != xml::EventKind::EmptyTag) continue;
      std::string_view name = e.name();
      name.remove_prefix(name.find(':') + 1);
      std::uint16_t type = schema::kNoIndex;
      if (types.empty()) {
        type = schema::find_root(tables, name);
      } else if (types.back() != schema::kNoIndex) {
        const schema::ElementDecl* decl = schema::find_element(tables, types.back(), name);
        if (decl != nullptr && decl->shape != schema::Shape::Leaf) type = decl->type;
        n += decl != nullptr;
      }
      if (e.kind == xml::EventKind::StartTag) types.push_back(type);
    }
    g_sink = n;
  });

  add("reader + attribute iteration", true, [&] {
    xml::Reader reader(doc);
    std::size_t n = 0;
    xml::Attribute a;
    for (;;) {
      const xml::Event e = reader.next();
      if (e.kind == xml::EventKind::EndOfInput || e.kind == xml::EventKind::Error) break;
      if (e.kind == xml::EventKind::StartTag || e.kind == xml::EventKind::EmptyTag) {
        xml::AttributeIterator it(e);
        while (it.next(a) == xml::AttributeIterator::Step::Attribute) ++n;
      }
    }
    g_sink = n;
  });

#if CADENZA_BENCH_PUGIXML
  add("pugixml DOM parse", true, [&] {
    pugi::xml_document dom;
    auto ok = dom.load_buffer(doc.data(), doc.size());
    g_sink = ok ? 1 : 0;
  });
#endif

  const SecurityLimits limits;
  add("graph builder: reading pass", true, [&] {
    auto r = read_message(doc, version, limits);
    if (!r) fail(r.error());
    g_sink = r.value().message.releases.size();
  });

  auto message = read_message(doc, version, limits);
  if (!message) fail(message.error());
  const ErnMessage& graph = message.value().message;
  add("flatten, graph kept (per input byte)", true, [&] {
    auto f = flatten_copy(graph);
    if (!f) fail(f.error());
    g_sink = f.value().releases.size();
  });

  ParseConfig stream;
  stream.mode = ParseMode::Stream;
  add("parse_document, stream path", true, [&] {
    auto r = parse_document(doc, stream, limits);
    if (!r) fail(r.error());
    g_sink = r.value().flattened.releases.size();
  });

  ParseConfig dom;
  dom.mode = ParseMode::Dom;
  add("parse_document, graph path", true, [&] {
    auto r = parse_document(doc, dom, limits);
    if (!r) fail(r.error());
    g_sink = r.value().flattened.releases.size();
  });

  ParseConfig with_tree;
  with_tree.mode = ParseMode::Dom;
  with_tree.tree.build = true;
  add("parse_document, graph path + tree", true, [&] {
    auto r = parse_document(doc, with_tree, limits);
    if (!r) fail(r.error());
    g_sink = r.value().tree->values.size();
  });

  time_rounds(stages, rounds);
  auto find = [&stages](std::string_view what) -> const Stage* {
    for (const Stage& stage : stages) {
      if (what == stage.what) return &stage;
    }
    return nullptr;
  };
  auto timing = [&find](std::string_view what) {
    const Stage* s = find(what);
    return s ? s->timing.median : 0.0;
  };
  const double reader_s = timing("reader alone (events)");
  for (const Stage& stage : stages) {
    std::printf("  %-36s %8.1f MB/s  %8.2f ms  (best %8.1f MB/s)", stage.what,
                doc.size() / stage.timing.median / 1e6, stage.timing.median * 1e3,
                doc.size() / stage.timing.best / 1e6);
    if (stage.relative_to_reader) std::printf("  %5.2fx reader", stage.timing.median / reader_s);
    std::printf("\n");
  }
  // On a machine shared with other work the load comes and goes, and it slows the
  // memory-heavy stages more than the tokenizer. Beside the ratio of the medians: the ratio of
  // the best rounds, and the median of the ratios within a round (the stages of one round run
  // back to back, so they mostly see the same load).
  const Stage* graph_path = find("parse_document, graph path");
  auto ratio = [&](const char* stage, const char* peer, const char* goal) {
    const Stage* other = find(stage);
    if (other == nullptr || graph_path == nullptr) return;
    std::vector<double> per_round;
    for (std::size_t r = 0; r < graph_path->seconds.size(); ++r) {
      per_round.push_back(other->seconds[r] / graph_path->seconds[r]);
    }
    std::printf("  parse_document (graph path): %.2fx the speed of %s; %.2fx by best rounds, %.2fx"
                " within a round (goal >= %s)\n",
                other->timing.median / graph_path->timing.median, peer,
                other->timing.best / graph_path->timing.best, median_of(per_round), goal);
  };
  ratio("pugixml DOM parse", "pugixml", "2");
  ratio("memchr tag tokenizer ('<' then '>')", "the tag tokenizer", "0.25");
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(1);
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<const char*> inputs(argv + 1, argv + argc);
  if (inputs.empty()) inputs = {"10", "50"};
  for (const char* input : inputs) {
    char* end = nullptr;
    const unsigned long megabytes = std::strtoul(input, &end, 10);
    if (end != input && *end == '\0') {
      const auto generated = cadenza::bench::generate_ern43(megabytes * 1'000'000);
      char label[128];
      std::snprintf(label, sizeof label,
                    "generated ERN 4.3: %zu releases, %zu sound recordings, %zu deals",
                    generated.releases, generated.sound_recordings, generated.deals);
      run(label, generated.xml);
    } else {
      run(input, read_file(input));
    }
  }
  return 0;
}
