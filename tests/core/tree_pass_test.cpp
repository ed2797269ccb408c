// read_tree: the tree from a reading of its own, as the full read builds it.
#include "transform/tree_pass.h"

#include <gtest/gtest.h>

#include <string>

#include "core.h"
#include "test_documents.h"

namespace cadenza {
namespace {

std::string full_read_tree(const std::string& doc, const TreeConfig& tree) {
  ParseConfig config;
  config.tree = tree;
  auto parsed = parse_document(doc, config, SecurityLimits{});
  EXPECT_TRUE(parsed.ok()) << plain_message(parsed.error());
  // Returns before value() is used on a failed result. A parse without a tree adds no failure of
  // its own here; the empty string then fails the caller's comparison with the other tree's JSON.
  if (!parsed || !parsed.value().tree) return "";
  return tree::to_json(*parsed.value().tree);
}

TEST(TreePass, GivesTheTreeOfTheFullRead) {
  const std::string doc = testing::ern43(
      testing::header_xml() + "<!-- a comment --><?app data?>" +
      "<ResourceList><SoundRecording><ResourceReference>A1</ResourceReference>"
      "<x:Mood xmlns:x=\"urn:x\">calm</x:Mood><Duration>PT3M</Duration></SoundRecording>"
      "</ResourceList><ReleaseList><Release><ReleaseReference>R1</ReleaseReference>"
      "<ReleaseType>Single</ReleaseType>"
      "<DisplayTitleText>Tom &amp; <![CDATA[Jerry]]></DisplayTitleText>"
      "</Release></ReleaseList>");
  // Both settings go through both readings, so the undeclared x:Mood, the comment, the instruction
  // and the CDATA section of doc are compared with the extra options off and on.
  for (const TreeConfig tree : {TreeConfig{true, false, false}, TreeConfig{true, true, true}}) {
    auto read = read_tree(doc, ErnVersion::V4_3, SecurityLimits{}, tree);
    ASSERT_TRUE(read.ok() && read.value().has_value());
    EXPECT_EQ(tree::to_json(*read.value()), full_read_tree(doc, tree));
  }
  const std::string many = testing::generated_message(50);
  auto read = read_tree(many, ErnVersion::V4_3, SecurityLimits{}, TreeConfig{true});
  ASSERT_TRUE(read.ok() && read.value().has_value());
  EXPECT_EQ(tree::to_json(*read.value()), full_read_tree(many, TreeConfig{true}));
}

TEST(TreePass, StopsAtASecurityFaultButLeavesTheElementChecksToTheFullRead) {
  SecurityLimits shallow;
  shallow.max_element_depth = 3;
  auto deep = read_tree(testing::generated_message(1), ErnVersion::V4_3, shallow, TreeConfig{true});
  ASSERT_FALSE(deep.ok());
  // The message text is checked so that a failure for some other reason does not pass as the depth
  // limit at work.
  EXPECT_NE(plain_message(deep.error()).find("Depth limit exceeded"), std::string::npos)
      << plain_message(deep.error());

  // A character reference to a character XML does not allow: the full read refuses the text,
  // this reading only builds the tree.
  const std::string refused = testing::ern43(
      testing::header_xml() +
      "<ReleaseList><Release><ReleaseReference>R&#1;</ReleaseReference></Release></ReleaseList>");
  // U+0001 is outside the characters of XML 1.0, even as a reference. This line proves that the
  // full read really refuses the document; without it, the success below would show no difference
  // between the two readings.
  EXPECT_FALSE(parse_document(refused, ParseConfig{}, SecurityLimits{}).ok());
  auto read = read_tree(refused, ErnVersion::V4_3, SecurityLimits{}, TreeConfig{true});
  EXPECT_TRUE(read.ok() && read.value().has_value());
}

}  // namespace
}  // namespace cadenza
