// BoxedOptional: reads and writes as std::optional does, with the value on the heap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "local_qa/boxed_optional.hpp"

namespace sorvantide::local_qa {
namespace {

using Names = BoxedOptional<std::vector<std::string>>;

TEST(BoxedOptional, CopiesOwnTheirValue) {
  // The vector lives on the heap, so a copy that took over only the pointer would let the push
  // through `copy` show in `original`. The size staying 1 rules that out.
  Names original = std::vector<std::string>{"a"};
  Names copy = original;
  copy->push_back("b");
  EXPECT_EQ(original->size(), 1u);
  Names assigned;
  // `assigned` is still empty here, so copy assignment has to make a new value instead of writing
  // into an existing one.
  assigned = original;
  (*assigned)[0] = "c";
  EXPECT_EQ((*original)[0], "a");
  EXPECT_EQ(copy, (std::vector<std::string>{"a", "b"}));
}

TEST(BoxedOptional, SetResetAndCompareAsAnOptional) {
  BoxedOptional<std::string> text;
  EXPECT_FALSE(text);
  EXPECT_EQ(text, std::nullopt);
  EXPECT_EQ(text.value_or("fallback"), "fallback");
  EXPECT_THROW(text.value(), std::bad_optional_access);
  text = "one";
  EXPECT_EQ(text, std::string("one"));
  EXPECT_NE(text, std::string("two"));
  text = std::string("two");  // assigned into the value already there
  EXPECT_EQ(*text, "two");
  EXPECT_EQ(text, BoxedOptional<std::string>("two"));
  EXPECT_NE(text, BoxedOptional<std::string>());
  BoxedOptional<std::string> moved = std::move(text);
  EXPECT_EQ(moved, std::string("two"));
  moved = std::nullopt;
  EXPECT_FALSE(moved.has_value());
  EXPECT_EQ(moved, BoxedOptional<std::string>());
  // The arguments go to the string's count-and-character constructor, so 3 and 'x' give "xxx". The
  // box was emptied above, so emplace must also work without a value.
  moved.emplace(3, 'x');
  EXPECT_EQ(*moved, "xxx");
  moved.reset();
  EXPECT_FALSE(moved);
}

}  // namespace
}  // namespace sorvantide::local_qa
