// Core throughput in MB/s (10^6 bytes per second) on generated ERN 4.3 documents.
// Usage: cadenza_core_bench [size-in-MB ...]   (default: 10 50)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ern_generator.h"
#include "model/config.h"
#include "model/error.h"
#include "parser/stream.h"
#include "transform/flatten.h"
#include "transform/graph.h"
#include "xml/reader.h"

#if CADENZA_BENCH_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const cadenza::ParseError& error) {
  std::fprintf(stderr, "generated document failed: %s\n", cadenza::plain_message(error).c_str());
  std::exit(1);
}

// Keeps results observable so the optimiser cannot drop the work.
volatile std::size_t g_sink = 0;

double best_seconds(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (s < best) best = s;
  }
  return best;
}

void report(const char* what, std::size_t bytes, double seconds, double reader_seconds) {
  std::printf("  %-34s %9.1f MB/s  %8.2f ms", what, bytes / seconds / 1e6, seconds * 1e3);
  if (reader_seconds > 0) std::printf("  %5.2fx reader", seconds / reader_seconds);
  std::printf("\n");
}

void run(std::size_t megabytes) {
  using namespace cadenza;
  const auto generated = bench::generate_ern43(megabytes * 1'000'000);
  const std::string& doc = generated.xml;
  const int runs = megabytes <= 20 ? 25 : 7;
  std::printf("\nERN 4.3, %.1f MB: %zu releases, %zu sound recordings, %zu deals (best of %d)\n",
              doc.size() / 1e6, generated.releases, generated.sound_recordings, generated.deals,
              runs);

  const double memchr_s = best_seconds(runs, [&] {
    std::size_t n = 0;
    const char* p = doc.data();
    const char* end = p + doc.size();
    while ((p = static_cast<const char*>(std::memchr(p, '<', end - p))) != nullptr) {
      ++n;
      ++p;
    }
    g_sink = n;
  });
  report("memchr('<') baseline", doc.size(), memchr_s, 0);

  const double reader_s = best_seconds(runs, [&] {
    xml::Reader reader(doc);
    std::size_t n = 0;
    for (;;) {
      const xml::Event e = reader.next();
      if (e.kind == xml::EventKind::EndOfInput || e.kind == xml::EventKind::Error) break;
      ++n;
    }
    g_sink = n;
  });
  report("reader alone (events)", doc.size(), reader_s, 0);

  const double attrs_s = best_seconds(runs, [&] {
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
  report("reader + attribute iteration", doc.size(), attrs_s, reader_s);

#if CADENZA_BENCH_PUGIXML
  const double pugi_s = best_seconds(runs, [&] {
    pugi::xml_document dom;
    auto ok = dom.load_buffer(doc.data(), doc.size());
    g_sink = ok ? 1 : 0;
  });
  report("pugixml DOM parse", doc.size(), pugi_s, reader_s);
#endif

  const SecurityLimits limits;
  const double read_s = best_seconds(runs, [&] {
    auto r = read_message(doc, ErnVersion::V4_3, limits);
    if (!r) fail(r.error());
    g_sink = r.value().message.releases.size();
  });
  report("graph builder: reading pass", doc.size(), read_s, reader_s);

  const double build_s = best_seconds(runs, [&] {
    auto r = build_graph(doc, ErnVersion::V4_3, kDefaultTimeoutMs, limits);
    if (!r) fail(r.error());
    g_sink = r.value().flattened.releases.size();
  });
  report("graph builder + copy + flatten", doc.size(), build_s, reader_s);

  ParseConfig stream;
  stream.mode = ParseMode::Stream;
  const double stream_s = best_seconds(runs, [&] {
    auto r = parse_document(doc, stream, limits);
    if (!r) fail(r.error());
    g_sink = r.value().flattened.releases.size();
  });
  report("parse_document, stream path", doc.size(), stream_s, reader_s);

  ParseConfig dom;
  dom.mode = ParseMode::Dom;
  const double dom_s = best_seconds(runs, [&] {
    auto r = parse_document(doc, dom, limits);
    if (!r) fail(r.error());
    g_sink = r.value().flattened.releases.size();
  });
  report("parse_document, graph path", doc.size(), dom_s, reader_s);

  auto message = read_message(doc, ErnVersion::V4_3, limits);
  if (!message) fail(message.error());
  const ErnMessage& graph = message.value().message;
  const double copy_s = best_seconds(runs, [&] {
    ErnMessage copy = graph;
    g_sink = copy.releases.size();
  });
  report("deep copy of the graph message", doc.size(), copy_s, reader_s);
  const double flatten_s = best_seconds(runs, [&] {
    auto f = flatten(graph);
    if (!f) fail(f.error());
    g_sink = f.value().releases.size();
  });
  report("copy + flatten (per input byte)", doc.size(), flatten_s, reader_s);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10, 50};
  for (std::size_t mb : sizes) run(mb);
  return 0;
}
