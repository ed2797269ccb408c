// The schema validation against libxml2 (xmllint) as the reference: the verdicts on the
// corpus recorded in tests/data/xmllint-corpus.tsv, and xmllint run on messages mutated from
// the corpus (dropped, duplicated, reordered, renamed elements and attributes, wrong values).
// xmllint is a test oracle only; these tests skip without the corpus or without xmllint.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "test_documents.h"
#include "util/utf16.h"
#include "validate/validator.h"
#include "xml/reader.h"

namespace cadenza::validate {
namespace {

namespace fs = std::filesystem;

// Compares this project's schema verdicts with those of xmllint, first against a recorded table
// for the corpus files and then live on random mutants of them. For the mutants, elements_of maps
// each source's elements to byte offsets, mutate uses these to cut or replace text, and a Python
// script runs xmllint on a batch of files at a time. Both tests require the same verdict and, for
// an invalid document, one of our errors on the line xmllint names first. The random generator is
// shared across all batches, so each mutant depends on the draws before it.
const fs::path kCorpus = fs::path(CADENZA_CORPUS_DIR) / "ern";

#define SKIP_WITHOUT_CORPUS()                                                             \
  if (!fs::is_directory(kCorpus))                                                          \
  GTEST_SKIP() << "no ERN corpus at " << CADENZA_CORPUS_DIR << " (the shared corpus is " \
               << "read in place, never copied into the project)"

// The text of a corpus file: UTF-16 files decoded by their byte-order mark, as the CLI does.
std::string corpus_text(const fs::path& path) {
  // Text without a UTF-16 mark is returned as read, including any UTF-8 byte-order mark;
  // has_error_at_line and elements_of allow for that mark themselves.
  std::string bytes = testing::read_file(path.string());
  const bool be = bytes.starts_with("\xFE\xFF");
  const bool le = bytes.starts_with("\xFF\xFE");
  if (!be && !le) return bytes;
  std::u16string units;
  // Starts after the two bytes of the mark and stops before an odd last byte. The bytes go through
  // unsigned char because a negative char would spread its sign bits over the other half of the
  // unit. Big-endian 00 41 and little-endian 41 00 both give 0x0041, the letter A.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(be ? (a << 8 | b) : (b << 8 | a)));
  }
  // Reserves the largest size the conversion can need, then shrinks the string to the count the
  // conversion returns.
  std::string out(units.size() * kMaxUtf8PerUtf16, '\0');
  out.resize(utf16_to_utf8(units.data(), units.size(), out.data()));
  return out;
}

Report schema_report(const std::string& doc) {
  Options options;
  // Stays below the References level because its findings, such as a wrong check digit or a
  // release without a deal, have no counterpart in an XSD validator and would count as
  // disagreements.
  options.level = Level::Schema;
  return validate_document(doc, options);
}

// libxml2 gives an element the line its start tag ends on; a finding gives the line it
// starts on. A tag written over several lines (attributes one per line) spans both.
bool has_error_at_line(const Report& r, std::string_view doc, std::size_t line) {
  // Finding offsets start after the byte-order mark, while doc still contains it, so every index
  // into doc has to add it back.
  const std::size_t bom = doc.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (const Finding& f : r.errors) {
    const std::size_t tag_end = doc.find('>', bom + f.offset);
    std::size_t last = f.line;
    for (std::size_t i = bom + f.offset; i < tag_end && i < doc.size(); ++i) {
      if (doc[i] == '\n' || (doc[i] == '\r' && (i + 1 == doc.size() || doc[i + 1] != '\n'))) ++last;
    }
    if (f.line <= line && line <= last) return true;
  }
  return false;
}

std::string first_errors(const Report& r) {
  std::string out;
  for (std::size_t i = 0; i < r.errors.size() && i < 3; ++i) {
    out += "\n  " + std::to_string(r.errors[i].line) + ": " + std::string(r.errors[i].rule) +
           ": " + r.errors[i].message;
  }
  return out;
}

TEST(XmllintOracle, CorpusVerdictsAreThoseOfTheRecordedTable) {
  SKIP_WITHOUT_CORPUS();
  std::ifstream table(std::string(CADENZA_SOURCE_DIR) + "/tests/data/xmllint-corpus.tsv");
  ASSERT_TRUE(table) << "tests/data/xmllint-corpus.tsv";
  std::string line;
  std::size_t rows = 0;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string file, verdict, first_line;
    std::getline(fields, file, '\t');
    std::getline(fields, verdict, '\t');
    std::getline(fields, first_line, '\t');
    ++rows;
    const std::string doc = corpus_text(kCorpus / file);
    const Report r = schema_report(doc);
    EXPECT_EQ(r.valid ? "valid" : "invalid", verdict) << file << first_errors(r);
    // A dash in the table means that no line was recorded. Otherwise any of our errors may sit on
    // that line; it need not be our first.
    if (verdict == "invalid" && first_line != "-") {
      EXPECT_TRUE(has_error_at_line(r, doc, std::stoul(first_line)))
          << file << ": xmllint's first error is on line " << first_line << first_errors(r);
    }
  }
  // Without a fixed count, a truncated or empty table would pass with few or no comparisons made.
  EXPECT_EQ(rows, 50u);
}

// --- Mutations ------------------------------------------------------------------------------

struct Element {
  // Offsets count bytes of the whole text, byte-order mark included, so mutate can use them
  // directly. For <a>x</a> at offset 0: start 0, name_begin 1, content_begin 3, content_end 4,
  // end_name 6 and end 8.
  std::size_t start;          // '<'
  std::size_t end;            // after the end tag's '>'
  std::size_t name_begin;
  std::size_t name_size;
  std::size_t content_begin;  // after the start tag's '>' (== end for an empty-element tag)
  std::size_t content_end;    // the end tag's '<'
  std::size_t end_name;       // the end tag's name, or npos
  std::size_t parent;         // index, npos for the root
  bool leaf = true;
};

std::vector<Element> elements_of(std::string_view doc) {
  std::vector<Element> out;
  // Holds indices into out, not pointers, because out may reallocate as it grows. Elements are
  // appended when their start tag is met, so out is in document order and a parent precedes its
  // children.
  std::vector<std::size_t> open;
  xml::Reader reader(doc);
  // The reader's positions start after a byte-order mark.
  const std::size_t bom = doc.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (;;) {
    const xml::Event e = reader.next();
    if (e.kind == xml::EventKind::EndOfInput || e.kind == xml::EventKind::Error) break;
    if (e.kind == xml::EventKind::StartTag || e.kind == xml::EventKind::EmptyTag) {
      Element el;
      // The event's content is a view into doc that begins at the name, so pointer subtraction
      // gives an offset that already includes the byte-order mark. Only values from
      // reader.position() need bom added.
      el.start = static_cast<std::size_t>(e.content.data() - doc.data()) - 1;
      el.name_begin = el.start + 1;
      el.name_size = e.name_length;
      el.parent = open.empty() ? std::string_view::npos : open.back();
      el.end_name = std::string_view::npos;
      if (!open.empty()) out[open.back()].leaf = false;
      if (e.kind == xml::EventKind::EmptyTag) {
        el.end = bom + reader.position();
        el.content_begin = el.content_end = el.end;
        out.push_back(el);
      } else {
        el.content_begin = bom + reader.position();
        open.push_back(out.size());
        out.push_back(el);
      }
    } else if (e.kind == xml::EventKind::EndTag && !open.empty()) {
      Element& el = out[open.back()];
      open.pop_back();
      el.end = bom + reader.position();
      el.end_name = static_cast<std::size_t>(e.content.data() - doc.data());
      // Steps back over the two characters of </ that precede the name.
      el.content_end = el.end_name - 2;
    }
  }
  return out;
}

// One well-formed mutant of doc.
std::string mutate(const std::string& doc, const std::vector<Element>& els, std::mt19937& rng) {
  // n must be at least 1, since n - 1 would wrap around at 0. The next line therefore needs a
  // document with at least two elements.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const std::size_t i = 1 + pick(els.size() - 1);  // never the root
  const Element& el = els[i];
  std::string out = doc;
  // Seven equally likely draws; the wrong leaf value owns two of them and so comes up twice as
  // often as any other mutation.
  switch (pick(7)) {
    case 0:  // drop
      out.erase(el.start, el.end - el.start);
      break;
    case 1:  // duplicate
      out.insert(el.end, doc.substr(el.start, el.end - el.start));
      break;
    case 2: {  // swap with the next sibling
      std::size_t j = i + 1;
      while (j < els.size() && els[j].parent != el.parent) ++j;
      // The last child of a parent has no next sibling. A fresh mutant is then drawn, which
      // continues the same random sequence, so the caller always gets a changed kind of attempt
      // rather than nothing.
      if (j >= els.size() || els[j].start < el.end) return mutate(doc, els, rng);
      const Element& next = els[j];
      out = doc.substr(0, el.start) + doc.substr(next.start, next.end - next.start) +
            doc.substr(el.end, next.start - el.end) + doc.substr(el.start, el.end - el.start) +
            doc.substr(next.end);
      break;
    }
    case 3: {  // rename, to another name of the document or a made-up one
      const Element& other = els[pick(els.size())];
      std::string name = pick(3) == 0 ? doc.substr(el.name_begin, el.name_size) + "X"
                                      : doc.substr(other.name_begin, other.name_size);
      // Drops the prefix, so the root's ern:NewReleaseMessage is reused as NewReleaseMessage on an
      // inner element.
      if (name.find(':') != std::string::npos) name = name.substr(name.find(':') + 1);
      // The end tag is renamed first because it lies later in the text. Renaming the start tag
      // first could change the length and make end_name point at the wrong place.
      if (el.end_name != std::string_view::npos) out.replace(el.end_name, el.name_size, name);
      out.replace(el.name_begin, el.name_size, name);
      break;
    }
    case 4:
    case 5: {  // a wrong value in a leaf
      // An empty-element tag has no content to replace; it is recognised by content_begin being
      // equal to end.
      if (!el.leaf || el.content_begin == el.end) return mutate(doc, els, rng);
      // Some of these values are legal in some leaves, so a mutant can stay valid; the oracle
      // decides. None contains markup characters, which keeps the result well-formed.
      static const char* const kValues[] = {"", "x", "-1", "0", "2024-13-01", "2024-02-30",
                                            "PT", "P1Y2M", "true1", "false", "12.5", "1e3",
                                            "A 1", "Worldwide", "R1", "A1", "P1", "  padded  ",
                                            "2024-01-01T25:00:00", "2024-01-01T10:00:00Z",
                                            "PADPIDA", "en-GB", "Album", "UserDefined"};
      out.replace(el.content_begin, el.content_end - el.content_begin,
                  kValues[pick(std::size(kValues))]);
      break;
    }
    case 6: {  // an attribute: dropped, made up, or given a wrong value
      const std::string tag = doc.substr(el.start, el.content_begin - el.start);
      const std::size_t eq = tag.find('=');
      const std::size_t after_name = el.start + 1 + el.name_size;
      if (eq == std::string::npos || pick(3) == 0) {
        out.insert(after_name, " Colour=\"red\"");
      } else if (pick(2) == 0) {
        std::size_t name_start = tag.rfind(' ', eq);
        const std::size_t q = tag.find_first_of("\"'", eq);
        const std::size_t close = tag.find(tag[q], q + 1);
        // Removes the first attribute with the space before it. In <Genre A="x"> the space is at 6
        // and the closing quote at 11, so six characters go and <Genre> remains.
        out.erase(el.start + name_start, close + 1 - name_start);
      } else {
        const std::size_t q = tag.find_first_of("\"'", eq);
        const std::size_t close = tag.find(tag[q], q + 1);
        out.replace(el.start + q + 1, close - q - 1, pick(2) ? "zz" : "9");
      }
      break;
    }
  }
  return out;
}

bool have_xmllint() {
  return std::system("xmllint --version >/dev/null 2>&1") == 0 &&
         std::system("python3 --version >/dev/null 2>&1") == 0;
}

TEST(XmllintOracle, MutatedMessagesGetXmllintsVerdictAndItsFirstErrorLine) {
  SKIP_WITHOUT_CORPUS();
  if (!have_xmllint()) GTEST_SKIP() << "xmllint (Debian's libxml2-utils) or python3 not found";
  const char* count_env = std::getenv("CADENZA_XMLLINT_MUTANTS");
  const std::size_t total = count_env ? std::stoul(count_env) : 10000;

  // Sources: the corpus's schema-valid messages of the three versions, small enough that
  // thousands of mutants stay quick (UTF-16 files left out: xmllint would read their
  // declared encoding).
  std::vector<std::string> sources;
  std::vector<std::vector<Element>> source_elements;
  for (const char* v : {"3.8.2", "4.2", "4.3"}) {
    for (const auto& entry : fs::directory_iterator(kCorpus / v)) {
      const std::string name = entry.path().filename().string();
      if (name.find("utf16") != std::string::npos || fs::file_size(entry.path()) > 64 * 1024) {
        continue;
      }
      std::string doc = testing::read_file(entry.path().string());
      if (!schema_report(doc).valid) continue;
      // Must come before the move, which empties doc. The elements hold offsets and no pointers,
      // so they still fit the text after it has moved.
      source_elements.push_back(elements_of(doc));
      sources.push_back(std::move(doc));
    }
  }
  ASSERT_GE(sources.size(), 20u);

  // The process id keeps test processes running at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("cadenza-xmllint-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const char* seed_env = std::getenv("CADENZA_XMLLINT_SEED");
  // The fixed default seed repeats the same draws. Which source a draw selects also depends on the
  // order in which directory_iterator lists the files, and that order is unspecified.
  std::mt19937 rng(seed_env ? static_cast<unsigned>(std::stoul(seed_env)) : 20270101u);
  std::size_t checked = 0, invalid = 0, disagreements = 0;
  std::string report;
  constexpr std::size_t kBatch = 500;
  while (checked < total) {
    const std::size_t n = std::min(kBatch, total - checked);
    std::vector<std::string> docs;
    std::string command = "python3 '" + std::string(CADENZA_SOURCE_DIR) +
                          "/tests/support/xmllint_oracle.py' check";
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t s = rng() % sources.size();
      docs.push_back(mutate(sources[s], source_elements[s], rng));
      const fs::path file = dir / ("m" + std::to_string(checked + k) + ".xml");
      // The temporary stream closes at the end of this statement, so the file is complete on disk
      // before the oracle is started.
      std::ofstream(file, std::ios::binary) << docs.back();
      command += " '" + file.string() + "'";
    }
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<std::string, std::pair<std::string, std::string>> oracle;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
      std::istringstream fields{std::string(buffer)};
      std::string file, verdict, line;
      std::getline(fields, file, '\t');
      std::getline(fields, verdict, '\t');
      std::getline(fields, line);
      // Keyed by the path as it was passed on the command line, so the order of the script's
      // output does not matter. The last field is read up to the newline and is empty when no line
      // is given.
      oracle[file] = {verdict, line};
    }
    ASSERT_EQ(pclose(pipe), 0);
    for (std::size_t k = 0; k < n; ++k) {
      const fs::path file = dir / ("m" + std::to_string(checked + k) + ".xml");
      const auto it = oracle.find(file.string());
      ASSERT_NE(it, oracle.end()) << file;
      const auto& [verdict, line] = it->second;
      const Report r = schema_report(docs[k]);
      bool agree = (r.valid ? "valid" : "invalid") == verdict;
      if (agree && verdict == "invalid") {
        ++invalid;
        // The line is compared only once both sides call the document invalid. The counter above
        // is raised first, so a mutant that differs only in its line still counts as invalid.
        agree = line.empty() || has_error_at_line(r, docs[k], std::stoul(line));
      }
      if (!agree) {
        ++disagreements;
        // Keeps the first five disagreeing mutants outside the working directory, which is deleted
        // at the end. Later ones are only counted.
        if (disagreements <= 5) {
          const fs::path kept = dir.parent_path() / ("cadenza-disagreement-" + std::to_string(disagreements) + ".xml");
          fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
          report += "\n" + kept.string() + ": xmllint " + verdict + " (line " + line + "), ours " +
                    (r.valid ? "valid" : "invalid") + first_errors(r);
        }
      }
      fs::remove(file);
    }
    checked += n;
  }
  fs::remove_all(dir);
  EXPECT_EQ(disagreements, 0u) << "of " << checked << " mutants:" << report;
  // Most mutants break the schema; some (a dropped optional element) do not.
  EXPECT_GT(invalid, checked / 3);
  std::printf("%zu mutants, %zu invalid by xmllint, %zu disagreements\n", checked, invalid,
              disagreements);
}

}  // namespace
}  // namespace cadenza::validate
