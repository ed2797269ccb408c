// TreeBuilder over a small hand-written schema table, fed by the reader as the engine feeds it.
#include "tree/builder.h"

#include <gtest/gtest.h>

#include <string>

#include "tree/text_value.h"
#include "xml/reader.h"

namespace cadenza::tree {
namespace {

using K = TextKind;

// 0 Root, 1 Header, 2 ReleaseList, 3 text, 4 boolean, 5 Release, 6 DisplayCredits, 7 Title,
// 8 integer.
constexpr AttributeShape kRootAttributes[] = {{"@LanguageAndScriptCode", K::String}};
// The second field of a child is the index of its type in kTypes, so 2 leads to the release list.
// Row order matters too: the tests expect the keys of an object in this order, not in document
// order.
constexpr ChildShape kRootChildren[] = {{"MessageHeader", 1, false, 0},
                                        {"ReleaseList", 2, false, 0},
                                        {"DisplayCredits", 6, true, 0}};
constexpr ChildShape kHeaderChildren[] = {{"MessageId", 3, false, 0}, {"IsTest", 4, false, 0}};
constexpr ChildShape kReleaseListChildren[] = {{"Release", 5, true, 0}};
constexpr AttributeShape kReleaseAttributes[] = {{"@IsMainRelease", K::Boolean}};
constexpr ChildShape kReleaseChildren[] = {
    {"Title", 7, true, 0}, {"Duration", 3, false, 0}, {"Count", 8, false, 0}};
constexpr ChildShape kCreditsChildren[] = {{"DisplayCreditText", 3, false, 0},
                                           {"DisplayCreditParty", 3, true, 1},
                                           {"NameUsedInDisplayCredit", 3, true, 2}};
constexpr AttributeShape kTitleAttributes[] = {{"@Namespace", K::String},
                                               {"@SequenceNumber", K::Integer}};
// Types are found by position, so a row inserted or moved here shifts the indexes used in the
// child tables and in kRoots. Only the credits row ends in true; it is also the one type whose
// children have a nonzero fourth field.
constexpr TypeShape kTypes[] = {
    {K::None, kRootAttributes, kRootChildren, false},
    {K::None, {}, kHeaderChildren, false},
    {K::None, {}, kReleaseListChildren, false},
    {K::String, {}, {}, false},
    {K::Boolean, {}, {}, false},
    {K::None, kReleaseAttributes, kReleaseChildren, false},
    {K::None, {}, kCreditsChildren, true},
    {K::String, kTitleAttributes, {}, false},
    {K::Integer, {}, {}, false},
};
constexpr RootShape kRoots[] = {{"NewReleaseMessage", 0}};
constexpr ShapeTable kTable{kTypes, kRoots};

// The builder gets only tags, each with a pointer just past it in doc. Texts, comments and
// processing instructions are not handed over as events, so it has to take them from the bytes
// between tags, and doc must stay in place until take().
std::string tree_json(const std::string& doc, TreeOptions options = {}) {
  TreeBuilder builder(kTable, options);
  xml::Reader reader(doc);
  for (;;) {
    const xml::Event event = reader.next();
    const char* after = doc.data() + reader.position();
    // An empty tag gets no on_end call, so on_start has to finish that element by itself.
    if (event.kind == xml::EventKind::StartTag || event.kind == xml::EventKind::EmptyTag) {
      builder.on_start(event, after);
    } else if (event.kind == xml::EventKind::EndTag) {
      builder.on_end(event, after);
    } else if (event.kind == xml::EventKind::EndOfInput || event.kind == xml::EventKind::Error) {
      break;
    }
  }
  // The loop also ends on a reader error, so this check is what tells a document cut short from a
  // complete one.
  EXPECT_TRUE(builder.complete());
  return to_json(builder.take());
}

std::string message(const std::string& body) {
  return "<ern:NewReleaseMessage xmlns:ern=\"http://ddex.net/xml/ern/43\" "
         "LanguageAndScriptCode=\"en\">" +
         body + "</ern:NewReleaseMessage>";
}

// Opening members shared by the expected results, without braces so that each test can add its
// own. The language attribute comes before the namespace declaration, against document order,
// because kRootAttributes declares it.
constexpr const char* kRootKeys =
    R"("@LanguageAndScriptCode":"en","#attributes":{"xmlns:ern":"http://ddex.net/xml/ern/43"})";

// Title has declared attributes, so it is an object with "#text" even when it carries none, as in
// the first case; the type of Duration has none, so it stays a bare string. In the second case
// SequenceNumber "2" becomes the number 2, but "x" is no integer and stays a text.
TEST(TreeBuilder, ShapesFollowTheSchemaNotTheCount) {
  EXPECT_EQ(tree_json(message("<ReleaseList><Release><Title>A</Title></Release></ReleaseList>")),
            std::string("{") + kRootKeys +
                R"(,"ReleaseList":{"Release":[{"Title":[{"#text":"A"}]}]}})");
  // Schema order whatever the document order; attributes first, declared ones before others.
  EXPECT_EQ(tree_json(message("<ReleaseList><Release x=\"1\" IsMainRelease=\"true\">"
                              "<Count>7</Count><Duration>PT1S</Duration>"
                              "<Title SequenceNumber=\"2\" Namespace=\"N\">B</Title>"
                              "<Title SequenceNumber=\"x\">C</Title></Release></ReleaseList>"
                              "<MessageHeader><IsTest>0</IsTest><MessageId>M</MessageId>"
                              "</MessageHeader>")),
            std::string("{") + kRootKeys +
                R"(,"MessageHeader":{"MessageId":"M","IsTest":false},"ReleaseList":{"Release":[)"
                R"({"@IsMainRelease":true,"#attributes":{"x":"1"},"Title":[{"@Namespace":"N","@SequenceNumber":2,"#text":"B"},)"
                R"({"@SequenceNumber":"x","#text":"C"}],"Duration":"PT1S","Count":7}]}})");
}

// The text before the CDATA section, the section with its &amp; left alone, and the text after the
// comment form one string, outer spaces kept. The boolean ignores its outer spaces, so " true "
// gives true.
TEST(TreeBuilder, TextsComeOutAsWritten) {
  EXPECT_EQ(tree_json(message("<MessageHeader><MessageId>  a &amp; b&#x41; <![CDATA[<c>&amp;]]>"
                              "<!-- no --> d </MessageId><IsTest> true </IsTest></MessageHeader>")),
            std::string("{") + kRootKeys +
                R"(,"MessageHeader":{"MessageId":"  a & bA <c>&amp; d ","IsTest":true}})");
  // Empty elements: an empty text, an invalid boolean stays a text.
  EXPECT_EQ(tree_json(message("<MessageHeader><MessageId/><IsTest>yes</IsTest></MessageHeader>")),
            std::string("{") + kRootKeys + R"(,"MessageHeader":{"MessageId":"","IsTest":"yes"}})");
}

// A second MessageId has no place because the table does not let it repeat. "#index" counts child
// elements, not texts: the two ids are 0 and 1, x:Ext is 2, and Unknown is 3 despite the stray
// text before it. Inside "#children" no index is written, since the list itself keeps the order.
TEST(TreeBuilder, KeepsWhatTheSchemaDoesNotPlaceInOther) {
  EXPECT_EQ(
      tree_json(message("<MessageHeader><MessageId>M</MessageId><MessageId>N</MessageId>"
                        "<x:Ext xmlns:x=\"urn:x\" a=\"1\"><x:In>t</x:In>tail</x:Ext>"
                        "stray<Unknown>u</Unknown></MessageHeader>")),
      std::string("{") + kRootKeys +
          R"(,"MessageHeader":{"MessageId":"M","#other":[{"#name":"MessageId","#index":1,"#children":["N"]},)"
          R"({"#name":"x:Ext","#ns":"urn:x","#index":2,"#attributes":{"xmlns:x":"urn:x","a":"1"},"#children":[)"
          R"({"#name":"x:In","#ns":"urn:x","#children":["t"]},"tail"]},"stray",)"
          R"({"#name":"Unknown","#index":3,"#children":["u"]}]}})");
  // A text element that holds more than its text becomes an object.
  EXPECT_EQ(tree_json(message("<MessageHeader><MessageId xmlns:y=\"urn:y\">M<y:Z/></MessageId>"
                              "</MessageHeader>")),
            std::string("{") + kRootKeys +
                R"(,"MessageHeader":{"MessageId":{"#attributes":{"xmlns:y":"urn:y"},"#text":"M",)"
                R"("#other":[{"#name":"y:Z","#ns":"urn:y","#index":0}]}}})");
}

TEST(TreeBuilder, KeepsCommentsAndProcessingInstructionsWhenAsked) {
  const std::string doc = message("<!--top--><MessageHeader><?app do it?><MessageId>M</MessageId>"
                                  "<x:E xmlns:x=\"urn:x\"><!--in--></x:E></MessageHeader>");
  EXPECT_EQ(tree_json(doc),
            std::string("{") + kRootKeys +
                R"(,"MessageHeader":{"MessageId":"M","#other":[{"#name":"x:E","#ns":"urn:x","#index":1,)"
                R"("#attributes":{"xmlns:x":"urn:x"}}]}})");
  // With both options on, the kept instruction takes index 0 and MessageId takes 1, so x:E moves
  // from 1 to 2.
  EXPECT_EQ(tree_json(doc, {true, true}),
            std::string("{") + kRootKeys +
                R"(,"MessageHeader":{"MessageId":"M","#other":[{"#pi":"app","#data":"do it","#index":0},)"
                R"({"#name":"x:E","#ns":"urn:x","#index":2,"#attributes":{"xmlns:x":"urn:x"},)"
                R"("#children":[{"#comment":"in"}]}]},"#other":[{"#comment":"top","#index":0}]})");
}

// P2 and P4 have no name after them, so null fills slots 1 and 3 and N3 lands in slot 2 beside P3;
// without the filler it would seem to belong to P2. The second credits element has no name at all,
// so the key is left out.
TEST(TreeBuilder, AlignsTheArraysOfARepeatedSequence) {
  EXPECT_EQ(tree_json(message("<DisplayCredits><DisplayCreditText>T</DisplayCreditText>"
                              "<DisplayCreditParty>P1</DisplayCreditParty>"
                              "<NameUsedInDisplayCredit>N1</NameUsedInDisplayCredit>"
                              "<DisplayCreditParty>P2</DisplayCreditParty>"
                              "<DisplayCreditParty>P3</DisplayCreditParty>"
                              "<NameUsedInDisplayCredit>N3</NameUsedInDisplayCredit>"
                              "<DisplayCreditParty>P4</DisplayCreditParty>"
                              "</DisplayCredits><DisplayCredits><DisplayCreditParty>Q</DisplayCreditParty>"
                              "</DisplayCredits>")),
            std::string("{") + kRootKeys +
                R"(,"DisplayCredits":[{"DisplayCreditText":"T","DisplayCreditParty":["P1","P2","P3","P4"],)"
                R"("NameUsedInDisplayCredit":["N1",null,"N3",null]},{"DisplayCreditParty":["Q"]}]})");
}

TEST(TextValue, ValidValuesOnly) {
  EXPECT_EQ(boolean_value(" true\n"), true);
  EXPECT_EQ(boolean_value("0"), false);
  EXPECT_EQ(boolean_value("TRUE"), std::nullopt);
  struct Case {
    const char* text;
    std::optional<double> integer;
    std::optional<double> decimal;
  };
  // 9007199254740993 is 2^53 + 1, which a double cannot hold: the integer reading refuses it,
  // while the decimal one rounds to the even neighbour ending in 992. "1e3" and "NaN" are refused
  // by both, though general floating-point parsers accept them.
  const Case cases[] = {
      {"42", 42, 42},          {"-7", -7, -7},     {"+3", 3, 3},
      {"1.5", std::nullopt, 1.5}, {".5", std::nullopt, 0.5}, {"5.", std::nullopt, 5},
      {"1e3", std::nullopt, std::nullopt}, {"", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt}, {"9007199254740993", std::nullopt, 9007199254740992.0},
      {"NaN", std::nullopt, std::nullopt}, {" 12 ", 12, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(integer_value(c.text), c.integer) << c.text;
    EXPECT_EQ(decimal_value(c.text), c.decimal) << c.text;
  }
}

}  // namespace
}  // namespace cadenza::tree
