#include "util/small_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace cadenza {
namespace {

using List = SmallList<std::string, 2>;

// Strings too long for the small-string buffer, so that a lost or doubled element shows
// under the sanitizers as a leak or a double free.
std::string item(int i) { return "element number " + std::to_string(i) + " of the list"; }

List make(int count) {
  List list;
  for (int i = 0; i < count; ++i) list.push_back(item(i));
  return list;
}

std::vector<std::string> contents(const List& list) { return {list.begin(), list.end()}; }

std::vector<std::string> expected(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(item(i));
  return out;
}

// 0 to 2 elements sit inline, 3 and more on the heap: copies and moves of each kind.
TEST(SmallList, CopiesAndMovesKeepEveryElementInlineAndOnTheHeap) {
  for (int count : {0, 1, 2, 3, 9}) {
    SCOPED_TRACE(count);
    List source = make(count);
    List copy(source);
    EXPECT_EQ(contents(copy), expected(count));
    EXPECT_EQ(copy, source);

    List moved(std::move(source));
    EXPECT_EQ(contents(moved), expected(count));
    EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): left empty, reusable
    source.push_back("reused");
    EXPECT_EQ(contents(source), std::vector<std::string>{"reused"});

    for (int other : {0, 1, 3}) {
      List target = make(other);
      target = moved;
      EXPECT_EQ(contents(target), expected(count));
      List into = make(other);
      into = std::move(target);
      EXPECT_EQ(contents(into), expected(count));
      EXPECT_TRUE(target.empty());  // NOLINT(bugprone-use-after-move)
    }
    List& alias = moved;
    moved = alias;
    moved = std::move(alias);
    EXPECT_EQ(contents(moved), expected(count));
  }
}

TEST(SmallList, GrowsFromAnElementOfItsOwn) {
  List list = make(2);  // full inline: the next push moves everything to the heap
  list.push_back(list.front());
  list.push_back(list[1]);
  EXPECT_EQ(contents(list), (std::vector<std::string>{item(0), item(1), item(0), item(1)}));
  EXPECT_THROW(static_cast<void>(list.at(4)), std::out_of_range);
}

TEST(SmallList, InsertsAtTheFrontAndErasesInOrder) {
  for (int count : {0, 1, 2, 5}) {
    SCOPED_TRACE(count);
    List list = make(count);
    list.insert(list.begin(), "first");
    std::vector<std::string> want = expected(count);
    want.insert(want.begin(), "first");
    EXPECT_EQ(contents(list), want);

    list.erase_if([](const std::string& s) { return s == "first" || s == item(1); });
    std::erase_if(want, [](const std::string& s) { return s == "first" || s == item(1); });
    EXPECT_EQ(contents(list), want);
  }
}

}  // namespace
}  // namespace cadenza
