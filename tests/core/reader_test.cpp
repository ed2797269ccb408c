/*
 * Runs the XML reader over short documents held in memory and compares what it reports with
 * expected text. Most tests turn the whole event stream, or the attributes of one tag, into a
 * single line and compare it with a table row, so a row fixes kinds, contents, positions and
 * errors together. The others call the reader step by step where that line lacks something: text
 * flags, nesting depth, an error position that outlives its event, duplicate keys in long tags.
 * The last tests feed pseudo-random markup and inputs of many megabytes. Events and attributes are
 * views into the input, so each document string stays alive while its reader is used.
 */
#include "xml/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace cadenza::xml {
namespace {

// One line per event: "start a @3", "text 'hi' @9", "error <message> (err 6) @10", "eof @10".
// Tags show their whole content in brackets when it differs from the name.
std::string describe(const Reader& reader, const Event& e) {
  // Positions and error texts come from the reader, not from the event, so this must run before
  // the next call of next(), which would move them on.
  std::string s;
  auto quoted = [](std::string_view v) { return "'" + std::string(v) + "'"; };
  switch (e.kind) {
    case EventKind::StartTag:
    case EventKind::EmptyTag:
      s = (e.kind == EventKind::StartTag ? "start " : "empty ") + std::string(e.name());
      // A bare tag prints only its name. `<a b='1'>` prints "start a [a b='1']", which shows that
      // the content includes the name and leaves out the angle brackets.
      if (e.content != e.name()) s += " [" + std::string(e.content) + "]";
      break;
    case EventKind::EndTag: s = "end " + std::string(e.name()); break;
    case EventKind::Text: s = "text " + quoted(e.content); break;
    case EventKind::CData: s = "cdata " + quoted(e.content); break;
    case EventKind::Comment: s = "comment " + quoted(e.content); break;
    case EventKind::Declaration: s = "decl " + quoted(e.content); break;
    case EventKind::ProcessingInstruction: s = "pi " + quoted(e.content); break;
    case EventKind::DocType: s = "doctype " + quoted(e.content); break;
    case EventKind::EndOfInput: s = "eof"; break;
    case EventKind::Error:
      // Two offsets appear for an error: "err" is where the reader places the fault, and the "@"
      // added below is how far it has read. For the `</r>` in `<r><a></r>` they are 6 and 10.
      s = "error " + reader.error_message() + " (err " + std::to_string(reader.error_position()) + ")";
      break;
  }
  return s + " @" + std::to_string(reader.position());
}

// All events up to end of input, joined by " | ". Also checks that end of input is final.
std::string trace(std::string_view input) {
  Reader reader(input);
  std::string out;
  // The bound turns a reader that fails to reach the end into a failed comparison, through the
  // "(no end of input)" suffix, instead of a test that hangs.
  for (int guard = 0; guard < 1000; ++guard) {
    const Event e = reader.next();
    if (!out.empty()) out += " | ";
    out += describe(reader, e);
    if (e.kind == EventKind::EndOfInput) {
      // Both offsets are saved before the extra next() below, because that call is the one that
      // must leave them unchanged.
      const std::size_t pos = reader.position();
      const std::size_t err = reader.error_position();
      EXPECT_EQ(reader.next().kind, EventKind::EndOfInput) << input;
      EXPECT_EQ(reader.position(), pos) << input;
      EXPECT_EQ(reader.error_position(), err) << input;
      return out;
    }
  }
  return out + " | (no end of input)";
}

// One table row. In the reader tests the events are the output of trace(); in the attribute tests
// the input is a single tag and the events are the output of attributes().
struct Case {
  std::string input;
  std::string events;
};

// Uses EXPECT, so a failing row is reported with its input and the rows after it still run.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(trace(c.input), c.events) << "input: " << c.input;
}

// Kept at namespace scope because both the SyntaxErrors table and the huge-input test compare
// against it.
const std::string kTagNotClosed = "syntax error: tag not closed: `>` not found before end of input";

TEST(Reader, WorkedExamples) {
  // In the first document the line breaks and indentation between tags give no event, but their
  // bytes count: `<a>` starts at 6 and ends at 9. Its text loses the two spaces at each end and
  // keeps the two inside, and the position after it is 22, the offset of `</a>`.
  check({
      {"<r>\n  <a>  hi  there  </a>\n</r>\n",
       "start r @3 | start a @9 | text 'hi  there' @22 | end a @26 | end r @31 | eof @32"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE r>\n<!-- c -->\n<r><![CDATA[ d ]]><?p q?></r>",
       "decl 'xml version=\"1.0\"' @21 | doctype 'r' @34 | comment ' c ' @45 | start r @49 | "
       "cdata ' d ' @64 | pi 'p q' @71 | end r @75 | eof @75"},
  });
}

TEST(Reader, SurprisingBehaviours) {
  // Trace of the DOCTYPE row: the opening '<' makes the depth 1 and `<!ENTITY` makes it 2. The
  // quoted '>' brings it back to 1 and the next '>' to 0, so the declaration ends at 29 and the
  // leftover `]>` is reported as text.
  check({
      // A leading byte-order mark is skipped and not counted.
      {"\xEF\xBB\xBF<a/>", "empty a @4 | eof @4"},
      // Trimmed whitespace is counted only at the next read; after text pos is the '<'.
      {"<a>  hi  </a>", "start a @3 | text 'hi' @9 | end a @13 | eof @13"},
      // Trimming is ws4 on raw bytes, before references are expanded.
      {"<a> &#32; </a>", "start a @3 | text '&#32;' @10 | end a @14 | eof @14"},
      // A mismatched end tag pops the innermost element; open elements at the end are fine.
      {"<r><a></r>",
       "start r @3 | start a @6 | error ill-formed document: expected `</a>`, but `</r>` was found "
       "(err 6) @10 | eof @10"},
      {"<a><b>", "start a @3 | start b @6 | eof @6"},
      // Syntax errors are fatal: nothing after them is read.
      {"<r><!x<a/></r>",
       "start r @3 | error syntax error: unknown or missed symbol in markup (err 3) @4 | eof @4"},
      // Only upper-case <![CDATA[ opens CDATA.
      {"<a><![cdata[x]]></a>",
       "start a @3 | error syntax error: CDATA not closed: `]]>` not found before end of input "
       "(err 3) @16 | eof @16"},
      // A DOCTYPE counts '<' and '>' and ignores quotes.
      {"<!DOCTYPE a [ <!ENTITY x \">\"> ]><a/>",
       "doctype 'a [ <!ENTITY x \">\"' @29 | text ']>' @32 | empty a @36 | eof @36"},
      // '>' inside quotes does not end a tag, end tags included.
      {"<a b='x>y'>", "start a [a b='x>y'] @11 | eof @11"},
      {"<a></a x=\">\">",
       "start a @3 | error ill-formed document: expected `</a>`, but `</a x=\">\">` was found "
       "(err 3) @13 | eof @13"},
      // End-tag names lose only trailing ws4 and are compared as exact bytes.
      {"<a></a >", "start a @3 | end a @8 | eof @8"},
      {"<a></a\n\t>", "start a @3 | end a @9 | eof @9"},
      {"<a></ a>",
       "start a @3 | error ill-formed document: expected `</a>`, but `</ a>` was found (err 3) @8 "
       "| eof @8"},
      {"<a></A>",
       "start a @3 | error ill-formed document: expected `</a>`, but `</A>` was found (err 3) @7 "
       "| eof @7"},
      {"<p:a></q:a>",
       "start p:a @5 | error ill-formed document: expected `</p:a>`, but `</q:a>` was found "
       "(err 5) @11 | eof @11"},
  });
}

TEST(Reader, MarkupKinds) {
  check({
      {"<!DOCTYPEroot>", "doctype 'root' @14 | eof @14"},
      {"<!doctype r>", "doctype 'r' @12 | eof @12"},
      {"<!DOCTYPE    root SYSTEM \"x.dtd\"  >", "doctype 'root SYSTEM \"x.dtd\"  ' @35 | eof @35"},
      {"<!DOCTYPE r [<!ELEMENT r ANY><!-- > -->]><r/>",
       "doctype 'r [<!ELEMENT r ANY><!-- > --' @39 | text ']>' @41 | empty r @45 | eof @45"},
      {"<!---->", "comment '' @7 | eof @7"},
      {"<!-- a --->", "comment ' a -' @11 | eof @11"},
      {"<!-- a -- b -->", "comment ' a -- b ' @15 | eof @15"},
      {"<!-->-->", "comment '>' @8 | eof @8"},
      {"<![CDATA[]]>", "cdata '' @12 | eof @12"},
      {"<a><![CDATA[ <b> ]] > ]]></a>", "start a @3 | cdata ' <b> ]] > ' @25 | end a @29 | eof @29"},
      {"<?xml?>", "decl 'xml' @7 | eof @7"},
      {"<?xml\tversion='1.0'?>", "decl 'xml\tversion='1.0'' @21 | eof @21"},
      {"<a/><?xml version='1.0'?>", "empty a @4 | decl 'xml version='1.0'' @25 | eof @25"},
      {"<?xml-stylesheet href='s'?>", "pi 'xml-stylesheet href='s'' @27 | eof @27"},
      {"<?XML v?>", "pi 'XML v' @9 | eof @9"},
      {"<?xmlversion=\"1.0\"?>", "pi 'xmlversion=\"1.0\"' @20 | eof @20"},
      {"<?pi > more?>", "pi 'pi > more' @13 | eof @13"},
      {"<?\?>", "pi '' @4 | eof @4"},
  });
}

TEST(Reader, TagsAndNames) {
  // Only a '/' directly before '>' makes a tag empty. In `<a/ >` it does not, and since the name
  // runs up to the first white space, the name is "a/". Empty names, digits and a '<' inside a tag
  // are accepted here. A quote of either kind hides the other kind until it closes, wherever in
  // the tag it opens.
  check({
      {"<a/>", "empty a @4 | eof @4"},
      {"<a/ >", "start a/ [a/ ] @5 | eof @5"},
      {"<a / >", "start a [a / ] @6 | eof @6"},
      {"<a b=\"1\" />", "empty a [a b=\"1\" ] @11 | eof @11"},
      {"<>", "start  @2 | eof @2"},
      {"< a>", "start  [ a] @4 | eof @4"},
      {"<a<b>", "start a<b @5 | eof @5"},
      {"<1>", "start 1 @3 | eof @3"},
      {"<a\tb='1'>", "start a [a\tb='1'] @9 | eof @9"},
      {"<a b'c=\"d'>", "start a [a b'c=\"d'] @11 | eof @11"},
      {"<a b=\"'\" c='\"'></a>", "start a [a b=\"'\" c='\"'] @15 | end a @19 | eof @19"},
      {"<a></a/>",
       "start a @3 | error ill-formed document: expected `</a>`, but `</a/>` was found (err 3) @8 "
       "| eof @8"},
      {"<a><b/></a>", "start a @3 | empty b @7 | end a @11 | eof @11"},
  });
}

TEST(Reader, TextAndTrimming) {
  // Text is trimmed but CDATA is not, and text that is all white space gives no event, though its
  // bytes still count: `<a/>` and three spaces end at 7. Line ends stay as CR LF. Only one
  // byte-order mark is dropped, so a second one comes out as text.
  check({
      {"<a> x <![CDATA[  y  ]]> z </a>",
       "start a @3 | text 'x' @6 | cdata '  y  ' @23 | text 'z' @26 | end a @30 | eof @30"},
      {"hello<a/>", "text 'hello' @5 | empty a @9 | eof @9"},
      {"<a/>   ", "empty a @4 | eof @7"},
      {"   ", "eof @3"},
      {"", "eof @0"},
      {"<a>x\r\ny</a>", "start a @3 | text 'x\r\ny' @7 | end a @11 | eof @11"},
      {"<a>>]]>&\t;</a>", "start a @3 | text '>]]>&\t;' @10 | end a @14 | eof @14"},
      // Only space, TAB, LF and CR are trimmed: not NBSP or U+FEFF.
      {"<a>\xC2\xA0x\xC2\xA0</a>", "start a @3 | text '\xC2\xA0x\xC2\xA0' @8 | end a @12 | eof @12"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF<a/>", "text '\xEF\xBB\xBF' @3 | empty a @7 | eof @7"},
      {"<a>\xEF\xBB\xBF</a>", "start a @3 | text '\xEF\xBB\xBF' @6 | end a @10 | eof @10"},
      {"\xFE\xFF<a/>", "text '\xFE\xFF' @2 | empty a @6 | eof @6"},
      // Invalid UTF-8 is not checked while producing events.
      {"<a>\xFF</a>", "start a @3 | text '\xFF' @4 | end a @8 | eof @8"},
  });
}

// The flags of a text event say whether the raw text holds '&' or bytes above 0x7F, wherever
// they stand: in the first bytes, far into a long text, in either order, at the end of input.
TEST(Reader, TextFlagsSayWhatTheTextHolds) {
  // Long enough to put the byte being looked for well past the start of the text, so a scan that
  // sets the flags only from the first bytes would fail.
  const std::string far(70, 'x');
  // A row type of its own, because describe() does not print the flags.
  struct FlagCase {
    std::string input;
    bool ampersand;
    bool non_ascii;
  };
  const FlagCase cases[] = {
      {"<a>plain</a>", false, false},
      {"<a>" + far + "</a>", false, false},
      {"<a>x&amp;y</a>", true, false},
      {"<a>\xC3\xA9</a>", false, true},
      {"<a>" + far + "&amp;" + far + "</a>", true, false},
      {"<a>" + far + "\xC3\xA9" + far + "</a>", false, true},
      {"<a>&amp;" + far + "\xC3\xA9</a>", true, true},
      {"<a>\xC3\xA9" + far + "&amp;</a>", true, true},
      {"<a>\xC3\xA9&amp;\xC3\xA9&amp;</a>", true, true},
      {"<a>tail &amp;", true, false},
      {"<a>" + far + "\xE2\x82\xAC", false, true},
  };
  for (const FlagCase& c : cases) {
    Reader reader(c.input);
    Event e = reader.next();
    // The start tag must carry neither flag, so a flag seen on the next event was set by the text
    // itself.
    EXPECT_FALSE(e.has_ampersand || e.has_non_ascii) << c.input;
    e = reader.next();
    ASSERT_EQ(e.kind, EventKind::Text) << c.input;
    EXPECT_EQ(e.has_ampersand, c.ampersand) << c.input;
    EXPECT_EQ(e.has_non_ascii, c.non_ascii) << c.input;
    // The two rows without `</a>` end inside the text, so end of input must follow them. This
    // shows that the flags are also set when no '<' stops the scan.
    EXPECT_EQ(reader.next().kind,
              c.input.ends_with("</a>") ? EventKind::EndTag : EventKind::EndOfInput)
        << c.input;
  }
}

// End tags are matched against the open element for names of every length, near the end of
// the input as well as far from it.
TEST(Reader, EndTagsMatchNamesOfEveryLength) {
  // The lengths lie just below, at and just above 8, 16 and 32, with 1 as the shortest name and 40
  // beyond them all.
  for (std::size_t length : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40}) {
    const std::string name(length, 'n');
    // Same length as the name and different only in its last byte, so neither a length check nor a
    // comparison of the first bytes can tell them apart. For length 1 it is just "m".
    const std::string other = name.substr(0, length - 1) + "m";
    const std::string padding(40, ' ');
    // With no tail the end tag is the last thing in the input; with the padding 40 more bytes
    // follow it. Being white space, they give no event and change only the final position.
    for (const std::string& tail : {std::string(), padding}) {
      const std::string good = "<" + name + "></" + name + ">" + tail;
      // The start tag takes length + 2 bytes and the end tag length + 3, hence 2 * length + 5
      // after both. For length 8 that is 10 and 21, with the end of input at 21 or, with padding,
      // at 61.
      EXPECT_EQ(trace(good), "start " + name + " @" + std::to_string(length + 2) + " | end " +
                                 name + " @" + std::to_string(2 * length + 5) + " | eof @" +
                                 std::to_string(good.size()))
          << length;
      // The error is placed at the '<' of the end tag, which is where the start tag ended, while
      // the position is already past the whole end tag.
      const std::string bad = "<" + name + "></" + other + ">" + tail;
      EXPECT_EQ(trace(bad), "start " + name + " @" + std::to_string(length + 2) +
                                " | error ill-formed document: expected `</" + name +
                                ">`, but `</" + other + ">` was found (err " +
                                std::to_string(length + 2) + ") @" +
                                std::to_string(2 * length + 5) + " | eof @" +
                                std::to_string(bad.size()))
          << length;
    }
  }
}

TEST(Reader, SyntaxErrors) {
  const std::string unknown = "syntax error: unknown or missed symbol in markup";
  const std::string comment = "syntax error: comment not closed: `-->` not found before end of input";
  const std::string cdata = "syntax error: CDATA not closed: `]]>` not found before end of input";
  const std::string doctype = "syntax error: DOCTYPE not closed: `>` not found before end of input";
  const std::string pi =
      "syntax error: processing instruction or xml declaration not closed: `?>` not found before "
      "end of input";
  // The character after `<!` picks the kind: '-' comment, '[' CDATA, 'D' DOCTYPE, anything else an
  // unknown symbol. The rest of the opener is checked later, so `<!-x>` fails as a comment even
  // though a `-->` follows, and `<!DOC>` fails as a DOCTYPE. `<![foo]]><a/>` stops at 9, after its
  // own `]]>`, and the `<a/>` behind it is not read. In `<!-->` and `<?>` the closer would overlap
  // the opener, so it does not count.
  check({
      {"<r><!x", "start r @3 | error " + unknown + " (err 3) @4 | eof @4"},
      {"<r><!", "start r @3 | error " + unknown + " (err 3) @4 | eof @4"},
      {"<r><!--", "start r @3 | error " + comment + " (err 3) @7 | eof @7"},
      {"<a><!--></a>", "start a @3 | error " + comment + " (err 3) @12 | eof @12"},
      {"<a><!---></a>", "start a @3 | error " + comment + " (err 3) @13 | eof @13"},
      {"<!-x><a/><!-- c -->", "error " + comment + " (err 0) @19 | eof @19"},
      {"<r><![CDATA[", "start r @3 | error " + cdata + " (err 3) @12 | eof @12"},
      {"<![foo]]><a/>", "error " + cdata + " (err 0) @9 | eof @9"},
      {"<r><!DOCTYPE", "start r @3 | error " + doctype + " (err 3) @12 | eof @12"},
      {"<!DOCTYPE r [<x>", "error " + doctype + " (err 0) @16 | eof @16"},
      {"<!DOC><root/>", "error " + doctype + " (err 0) @6 | eof @6"},
      {"<!DOCTYPF r><root/>", "error " + doctype + " (err 0) @12 | eof @12"},
      {"<r><?p", "start r @3 | error " + pi + " (err 3) @6 | eof @6"},
      {"<?>", "error " + pi + " (err 0) @3 | eof @3"},
      {"<r", "error " + kTagNotClosed + " (err 0) @2 | eof @2"},
      {"<", "error " + kTagNotClosed + " (err 0) @1 | eof @1"},
      {"<r><x/><a b=\"1",
       "start r @3 | empty x @7 | error " + kTagNotClosed + " (err 7) @14 | eof @14"},
      {"<a b=\">", "error " + kTagNotClosed + " (err 0) @7 | eof @7"},
      {"<a>x <", "start a @3 | text 'x' @5 | error " + kTagNotClosed + " (err 5) @6 | eof @6"},
      {"<a></a", "start a @3 | error " + kTagNotClosed + " (err 3) @6 | eof @6"},
      {"<a></a x='>", "start a @3 | error " + kTagNotClosed + " (err 3) @11 | eof @11"},
      {"\xEF\xBB\xBF<r", "error " + kTagNotClosed + " (err 0) @2 | eof @2"},
  });
}

TEST(Reader, IllFormedErrorsAreRecoverable) {
  // Reading goes on after each of these, and a mismatched end tag still closes an element: in
  // `<a></b></a>` the `</b>` pops `a`, so the final `</a>` finds nothing open. A DOCTYPE without a
  // name places its error at the closing '>' (12 in the third row) and not at the '<'.
  check({
      {"</r>",
       "error ill-formed document: close tag `</r>` does not match any open tag (err 0) @4 | eof @4"},
      {"<a></b></a>",
       "start a @3 | error ill-formed document: expected `</a>`, but `</b>` was found (err 3) @7 | "
       "error ill-formed document: close tag `</a>` does not match any open tag (err 7) @11 | eof "
       "@11"},
      {"<r><!DOCTYPE></r>",
       "start r @3 | error ill-formed document: `<!DOCTYPE>` declaration does not contain a name of "
       "a document type (err 12) @13 | end r @17 | eof @17"},
      {"<!DOCTYPE \t\r\n>",
       "error ill-formed document: `<!DOCTYPE>` declaration does not contain a name of a document "
       "type (err 13) @14 | eof @14"},
      // Names that are not UTF-8 show as empty.
      {"<a\xFF></a\xFE>",
       "start a\xFF @4 | error ill-formed document: expected `</>`, but `</>` was found (err 4) @9 "
       "| eof @9"},
      {"</\xC3>",
       "error ill-formed document: close tag `</>` does not match any open tag (err 0) @4 | eof @4"},
      {"<a>\xC3\xA9</\xC3\xA9>",
       "start a @3 | text '\xC3\xA9' @5 | error ill-formed document: expected `</a>`, but "
       "`</\xC3\xA9>` was found (err 5) @10 | eof @10"},
  });
}

TEST(Reader, ErrorPositionKeepsItsValue) {
  // `<r>` covers 0 to 3, `<a>` 3 to 6 and `</b>` 6 to 10, so the mismatch is placed at 6.
  Reader reader("<r><a></b><c/></r>");
  // Zero before any error is also a valid error offset, as for a document that begins with `</r>`.
  // Only the event kind tells whether an error occurred.
  EXPECT_EQ(reader.error_position(), 0u);
  EXPECT_EQ(reader.next().kind, EventKind::StartTag);
  EXPECT_EQ(reader.next().kind, EventKind::StartTag);
  EXPECT_EQ(reader.open_elements(), 2u);
  EXPECT_EQ(reader.next().kind, EventKind::Error);
  EXPECT_EQ(reader.error_position(), 6u);
  EXPECT_EQ(reader.open_elements(), 1u);
  EXPECT_EQ(reader.next().kind, EventKind::EmptyTag);
  // A successful read does not clear the last error, so its position and both forms of its message
  // can still be asked for later.
  EXPECT_EQ(reader.error_position(), 6u);
  EXPECT_EQ(reader.located_error_message(),
            "ill-formed document: expected `</a>`, but `</b>` was found at position 6");
  EXPECT_EQ(reader.error_message(),
            "ill-formed document: expected `</a>`, but `</b>` was found");
}

TEST(Reader, OpenElementsFollowTheNesting) {
  Reader reader("<a><b><c></c></b></a>");
  // One value per read: three start tags, three end tags, then the end of input, which leaves the
  // depth at 0.
  const std::size_t expected[] = {1, 2, 3, 2, 1, 0, 0};
  for (std::size_t want : expected) {
    reader.next();
    EXPECT_EQ(reader.open_elements(), want);
  }
}

// Attribute items, joined by " | ": "b=[1]", "error <detail>", "end".
std::string attributes(std::string_view tag) {
  // The first event must be a tag, or the result is "not a tag". The tag is left unclosed as an
  // element, which the reader accepts.
  Reader reader(tag);
  const Event e = reader.next();
  if (e.kind != EventKind::StartTag && e.kind != EventKind::EmptyTag) return "not a tag";
  // Without an offset the iterator counts from the start of the tag's content, one past the '<'.
  // For `<a b/>` the content is `a b`, and the error at 3 is its end.
  AttributeIterator it(e);
  std::string out;
  for (int guard = 0; guard < 100; ++guard) {
    Attribute a;
    const auto step = it.next(a);
    if (!out.empty()) out += " | ";
    if (step == AttributeIterator::Step::End) return out + "end";
    // An error does not stop the loop: the iterator is asked again and may go on with the next
    // attribute. The message already begins with "position N".
    out += step == AttributeIterator::Step::Error
               ? "error " + it.error()
               : std::string(a.name) + "=[" + std::string(a.value) + "]";
  }
  return out + " | (no end)";
}

TEST(Attributes, Iteration) {
  // Attributes need no white space between them, and it is allowed around '='. Values come out
  // raw, with line breaks and references unchanged and bytes that are not UTF-8 let through. `a:x`
  // and `b:x` are no duplicates because whole names are compared.
  const Case cases[] = {
      {"<a>", "end"},
      {"<a/>", "end"},
      {"<a b=\"1\"/>", "b=[1] | end"},
      {"<a b=\"1\"c='2' d = \"x>y\" />", "b=[1] | c=[2] | d=[x>y] | end"},
      {"<a b=\"x\r\n\ty\" c='&amp;'>", "b=[x\r\n\ty] | c=[&amp;] | end"},
      {"<a x='\"' y=\"'\" z=''/>", "x=[\"] | y=['] | z=[] | end"},
      {"<a a:x=\"1\" b:x=\"2\"/>", "a:x=[1] | b:x=[2] | end"},
      {"<a \xC3\xA9=\"\xFF\"/>", "\xC3\xA9=[\xFF] | end"},
  };
  for (const auto& c : cases) EXPECT_EQ(attributes(c.input), c.events) << "tag: " << c.input;
}

TEST(Attributes, Errors) {
  const std::string key = "attribute key must be directly followed by `=` or space";
  const std::string no_value = "`=` must be followed by an attribute value";
  const std::string unquoted = "attribute value must be enclosed in `\"` or `'`";
  // After most errors the iterator resumes at the next key: `b` without '=' fails at 4, where `c`
  // begins, and `c` is then read. A missing closing quote ends the iteration, with the error at
  // the end of the content. A repeated key is reported as a duplicate when white space follows it,
  // but as a key error when the content ends right after it, as the two rows with a bare second
  // `x` show.
  const Case cases[] = {
      {"<a b c=\"1\"/>", "error position 4: " + key + " | c=[1] | end"},
      {"<a b/>", "error position 3: " + key + " | end"},
      {"<a b  >", "error position 5: " + key + " | end"},
      {"<tag =\"x\"/>", "error position 8: " + key + " | end"},
      {"<a b=/>", "error position 4: " + no_value + " | end"},
      {"<tag key = />", "error position 10: " + no_value + " | end"},
      {"<a b=c/>", "error position 4: " + unquoted + " | end"},
      {"<tag a==\"1\"/>", "error position 6: " + unquoted + " | end"},
      {"<a b=c d=\"1\">", "error position 4: " + unquoted + " | d=[1] | end"},
      {"<a b'c=\"d'>", "error position 9: missing closing quote `\"` in attribute value | end"},
      {"<a b\"c='d\">", "error position 9: missing closing quote `'` in attribute value | end"},
      {"<a x=\"1\" x=\"2\"/>",
       "x=[1] | error position 8: duplicated attribute, previous declaration at position 2 | end"},
      {"<a x=\"1\" x/>", "x=[1] | error position 9: " + key + " | end"},
      {"<a x=\"1\" x y/>",
       "x=[1] | error position 8: duplicated attribute, previous declaration at position 2 | "
       "error position 11: " + key + " | end"},
      {"<a x=\"1\" y='2' x='3' z=\"4\">",
       "x=[1] | y=[2] | error position 14: duplicated attribute, previous declaration at position "
       "2 | z=[4] | end"},
  };
  for (const auto& c : cases) EXPECT_EQ(attributes(c.input), c.events) << "tag: " << c.input;
}

// Control characters XML forbids (below 0x20 but TAB, LF, CR) in a key or a value; given the
// tag content's offset, every position is a document offset.
TEST(Attributes, ControlCharactersAndDocumentPositions) {
  // The reader passes these tags on as normal events, so it is the iterator that finds the control
  // character, and the iteration then ends. In the first row the content is `a b="x` and then the
  // zero byte, at index 6. That byte is appended as a char because a plain literal would be cut
  // off there, and the \x02 literal is split because the following b would be read as another hex
  // digit.
  const Case cases[] = {
      {std::string("<a b=\"x") + '\0' + "y\"/>", "error position 6: 0x0 character is not permitted in XML | end"},
      {"<a b='x\x1Fy'/>", "error position 6: 0x1f character is not permitted in XML | end"},
      {"<a b\x01=\"1\"/>", "error position 3: 0x1 character is not permitted in XML | end"},
      {"<a \x02" "b=\"1\"/>", "error position 2: 0x2 character is not permitted in XML | end"},
      {"<a b=\"\t\r\n\"/>", "b=[\t\r\n] | end"},
  };
  for (const auto& c : cases) EXPECT_EQ(attributes(c.input), c.events) << "tag: " << c.input;

  // The duplicate of a tag on the second line: positions count from the document's start.
  Reader reader("<r>\n<a x=\"1\" x=\"2\"/></r>");
  // Passes over `<r>`. The line break after it gives no event, so the next read is already the
  // `<a>` tag.
  reader.next();
  const Event tag = reader.next();
  // The content starts at document offset 5, after `<r>`, the line break and '<'. The keys stand
  // at 2 and 8 in the content, which gives 7 and 13 in the messages.
  AttributeIterator it(tag, reader.offset_of(tag.content));
  Attribute a;
  EXPECT_EQ(it.next(a), AttributeIterator::Step::Attribute);
  EXPECT_EQ(it.next(a), AttributeIterator::Step::Error);
  EXPECT_EQ(it.error(), "position 13: duplicated attribute, previous declaration at position 7");
}

// Two rules of XML the reader enforces, each ending the reading where it is found: only
// comments, processing instructions and white space after the root element, and no control
// characters but TAB, LF and CR in text, CDATA or names.
TEST(Reader, WellFormedness) {
  const std::string after_root =
      "ill-formed document: only comments, processing instructions and white space may follow "
      "the root element";
  // For these errors both offsets are the same: the reader stays at the offending byte or
  // construct and consumes none of it. White space before it is passed, so in the second row
  // `<b/>` is reported at 8 and not at 7. Text in front of a control character is dropped with it:
  // `<a>x` and a zero byte give no text event for the x. The byte 0x7F is allowed.
  check({
      {"<a/><!-- c --><?p x?>\n <?xml version=\"1.0\"?> ",
       "empty a @4 | comment ' c ' @14 | pi 'p x' @21 | decl 'xml version=\"1.0\"' @44 | "
       "eof @45"},
      {"<a></a>\n<b/>", "start a @3 | end a @7 | error " + after_root + " (err 8) @8 | eof @8"},
      {"<a/>tail", "empty a @4 | error " + after_root + " (err 4) @4 | eof @4"},
      {"<a></a><a></a>", "start a @3 | end a @7 | error " + after_root + " (err 7) @7 | eof @7"},
      {"<a/><![CDATA[x]]>", "empty a @4 | error " + after_root + " (err 4) @4 | eof @4"},
      {"<a/><!DOCTYPE a>", "empty a @4 | error " + after_root + " (err 4) @4 | eof @4"},
      // Text and CDATA before the root are read (the version detector passes them over).
      {"x<a/>", "text 'x' @1 | empty a @5 | eof @5"},
      {std::string("<a>x") + '\0' + "y</a>",
       "start a @3 | error ill-formed document: 0x0 character is not permitted in XML (err 4) @4 "
       "| eof @4"},
      {"<a>\xC3\xA9 &amp; \x1B</a>",
       "start a @3 | error ill-formed document: 0x1b character is not permitted in XML (err 12) "
       "@12 | eof @12"},
      {"<a>\f</a>",
       "start a @3 | error ill-formed document: 0xc character is not permitted in XML (err 3) @3 "
       "| eof @3"},
      {"<a><![CDATA[x\x01]]></a>",
       "start a @3 | error ill-formed document: 0x1 character is not permitted in XML (err 13) "
       "@13 | eof @13"},
      {"<a\x7F\x01>",
       "error ill-formed document: 0x1 character is not permitted in XML (err 3) @3 | eof @3"},
      {"<a>x\ty\r\nz</a>", "start a @3 | text 'x\ty\r\nz' @9 | end a @13 | eof @13"},
  });
}

TEST(Attributes, DuplicatesFoundBeyondTheInlineKeys) {
  std::string tag = "<a";
  // Forty different keys with empty values; none of them may be taken for a duplicate, although
  // some, such as k1 and k10, share a prefix.
  for (int i = 0; i < 40; ++i) tag += " k" + std::to_string(i) + "=''";
  const std::size_t dup = tag.size();  // one past '<': content index of the duplicate key
  // Repeats one of the first keys and the very last one, so the lookup has to cover early and late
  // keys alike.
  tag += " k3='x' k39='y'/>";
  Reader reader(tag);
  const Event e = reader.next();
  AttributeIterator it(e);
  Attribute a;
  for (int i = 0; i < 40; ++i) ASSERT_EQ(it.next(a), AttributeIterator::Step::Attribute) << i;
  ASSERT_EQ(it.next(a), AttributeIterator::Step::Error);
  // k3 starts at content index 2 + 3 * 6 = 20 (" k0=''" is six bytes).
  EXPECT_EQ(it.error(), "position " + std::to_string(dup) +
                            ": duplicated attribute, previous declaration at position 20");
  // The duplicate of k39. That it is reported too shows that the first duplicate did not stop the
  // iteration.
  ASSERT_EQ(it.next(a), AttributeIterator::Step::Error);
  EXPECT_EQ(it.next(a), AttributeIterator::Step::End);
}

// Random markup-heavy input: reading ends, positions only grow, and every tag event obeys
// the tag rules (a plain rescan of its content agrees with the reader's fast scans).
TEST(Reader, RandomInputKeepsTheInvariants) {
  // No control bytes: the first would end the reading (WellFormedness covers them).
  static const char kAlphabet[] = "<<<>>>//!?-[]\"'= \t\n\raAbB:&;\xC3\xA9";
  // The size less one leaves out the literal's terminating zero, which would otherwise be picked
  // as a control byte. The two bytes of é are drawn separately, so the input also holds broken
  // UTF-8.
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  // A fixed seed and unsigned arithmetic that wraps at 32 bits produce the same documents on every
  // run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  auto next_random = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 3000; ++round) {
    std::string doc;
    // Counts picks, not bytes: a pick may add a whole token, and zero picks give an empty
    // document.
    const std::size_t len = next_random() % 120;
    for (std::size_t k = 0; k < len; ++k) {
      // Sometimes adds a complete opener, closer or tag, since single characters would seldom line
      // up into one.
      if (next_random() % 16 == 0) {
        static const char* const pieces[] = {"<!--", "-->", "<![CDATA[", "]]>", "<!DOCTYPE",
                                             "<?xml", "?>", "</a>", "<a>", "\xEF\xBB\xBF"};
        doc += pieces[next_random() % 10];
      } else {
        doc += alphabet[next_random() % alphabet.size()];
      }
    }
    Reader reader(doc);
    // Positions do not count a leading byte-order mark, so offsets are compared with the text
    // after it. The rfind from index 0 is a prefix test.
    const std::string_view body = std::string_view(doc).substr(doc.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0);
    std::size_t last = 0;
    int guard = 0;
    for (Event e = reader.next(); e.kind != EventKind::EndOfInput; e = reader.next()) {
      ASSERT_LT(++guard, 1000) << doc;
      // Equal positions are allowed: an error for content after the root, as in `<a/>tail`, leaves
      // the reader where it was.
      ASSERT_GE(reader.position(), last) << doc;
      ASSERT_LE(reader.position(), body.size()) << doc;
      last = reader.position();
      if (e.kind == EventKind::StartTag || e.kind == EventKind::EmptyTag) {
        // The content is a view into the document, so subtracting the pointers gives its offset in
        // the body. The bytes right after it must be the closer that matches the event kind.
        const std::size_t end = (e.content.data() - body.data()) + e.content.size();
        ASSERT_EQ(body.substr(end, e.kind == EventKind::EmptyTag ? 2 : 1),
                  e.kind == EventKind::EmptyTag ? "/>" : ">") << doc;
        // Zero outside quotes, otherwise the quote character that is open. Only the same character
        // closes it, and a '>' is allowed only while one is open.
        char quote = 0;
        for (char c : e.content) {
          if (quote) {
            quote = c == quote ? 0 : quote;
          } else if (c == '"' || c == '\'') {
            quote = c;
          } else {
            ASSERT_NE(c, '>') << doc;
          }
        }
        // When there is no white space, find_first_of returns npos, the largest value, so min
        // falls back to the length of the content.
        ASSERT_EQ(e.name_length, std::min(e.content.find_first_of(" \t\n\r"), e.content.size())) << doc;
        AttributeIterator it(e);
        Attribute a;
        // Bounds the attribute loop, so malformed attributes that made the iterator stand still
        // would fail here instead of hanging.
        int steps = 0;
        while (it.next(a) != AttributeIterator::Step::End) ASSERT_LT(++steps, 200) << doc;
      }
    }
    // Syntax errors and content after the root end the reading where they are found.
    const bool final_error = reader.error_message().rfind("syntax", 0) == 0 ||
                             reader.error_message().ends_with("may follow the root element");
    // After an error that ends the reading, the end of input must stay at the position of that
    // last event; in the other cases the whole body must have been consumed. The error kept by the
    // reader is the last one, so its message still tells the two cases apart.
    ASSERT_EQ(reader.position(), final_error ? last : body.size()) << doc;
  }
}

// These would take minutes if any scan were quadratic.
TEST(ReaderScale, HundredThousandAttributes) {
  std::string tag = "<root";
  // All keys differ, so the duplicate check runs against a growing set. Comparing each key with
  // all earlier ones would take about five billion comparisons.
  for (int i = 0; i < 100000; ++i) tag += " a" + std::to_string(i) + "=\"v\"";
  // Repeats the last key added, which is found only if the check still covers the full set.
  tag += " a99999=\"again\"/>";
  Reader reader(tag);
  const Event e = reader.next();
  ASSERT_EQ(e.kind, EventKind::EmptyTag);
  AttributeIterator it(e);
  Attribute a;
  std::size_t count = 0;
  auto step = it.next(a);
  // Leaves the first result that is not an attribute in step, so the checks below see both the
  // count and what stopped it.
  for (; step == AttributeIterator::Step::Attribute; step = it.next(a)) ++count;
  EXPECT_EQ(count, 100000u);
  ASSERT_EQ(step, AttributeIterator::Step::Error);
  EXPECT_NE(it.error().find("duplicated attribute"), std::string::npos);
}

TEST(ReaderScale, HugeDegenerateInputs) {
  const std::size_t size = 10 * 1024 * 1024;
  {
    // No '>' follows any of the '<', so the first tag takes in the whole input and gives a single
    // error. Starting again at each '<' would be quadratic.
    const std::string doc(size, '<');
    Reader reader(doc);
    EXPECT_EQ(reader.next().kind, EventKind::Error);
    EXPECT_EQ(reader.error_message(), kTagNotClosed);
    EXPECT_EQ(reader.position(), size);
    EXPECT_EQ(reader.next().kind, EventKind::EndOfInput);
  }
  {
    // Each '<' raises the DOCTYPE depth and nothing lowers it, so the scan has to reach the end of
    // the input before it fails.
    const std::string doc = "<!DOCTYPE" + std::string(size, '<');
    Reader reader(doc);
    EXPECT_EQ(reader.next().kind, EventKind::Error);
    EXPECT_EQ(reader.position(), doc.size());
  }
  {
    // Many recoverable errors in a row, and deep nesting.
    std::string doc;
    // 1,310,720 end tags with nothing open, each giving one recoverable error. They come before
    // the start tags, which then only deepen the nesting.
    for (std::size_t i = 0; i < size / 8; ++i) doc += "</a>";
    for (std::size_t i = 0; i < size / 8; ++i) doc += "<a>";
    Reader reader(doc);
    std::size_t errors = 0;
    for (Event e = reader.next(); e.kind != EventKind::EndOfInput; e = reader.next()) {
      errors += e.kind == EventKind::Error;
    }
    EXPECT_EQ(errors, size / 8);
    // The end of input does not close anything: all the nested elements still count as open, and
    // no error is added for them.
    EXPECT_EQ(reader.open_elements(), size / 8);
  }
  {
    // Quotes everywhere: each run closes, the '>' is far away.
    std::string doc = "<a";
    // Each piece has a '>' inside single quotes and then an empty pair of double quotes, so only
    // the '>' appended after the loop can end the tag.
    for (std::size_t i = 0; i < size / 8; ++i) doc += " b='>'\"\"";
    doc += ">";
    Reader reader(doc);
    EXPECT_EQ(reader.next().kind, EventKind::StartTag);
    // Reaching the full size shows that none of the quoted '>' ended the tag early.
    EXPECT_EQ(reader.position(), doc.size());
  }
}

}  // namespace
}  // namespace cadenza::xml
