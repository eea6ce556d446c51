#include "update/index_keys.h"

#include <gtest/gtest.h>

#include "handover/list_limits.h"

namespace rd {
namespace {

// The item an index names and the key length that gives: the item's length up to the longest key, and 0
// for an item no list can have, whatever the lengths stored beside the items.
struct KeyLengthCase {
  int16_t item;
  int length;
  const char* why;
};

class KeyLengthTest : public ::testing::TestWithParam<KeyLengthCase> {};

TEST_P(KeyLengthTest, FollowsTheItemUpToTheLongestKey) {
  HandoverBlock block;
  block.max_key_length = kMaxKeyLength;
  block.item_lengths[1] = 10;
  block.item_lengths[2] = 30;
  block.item_lengths[kMaxItems] = 5;
  block.set_index_item(1, 2);  // stored beside the items: read as an item length, it would be 2
  block.set_index_item(2, GetParam().item);
  EXPECT_EQ(key_length_of(block, 2), GetParam().length) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(Items, KeyLengthTest,
                         ::testing::Values(KeyLengthCase{1, 10, "shorter than a key"},
                                           KeyLengthCase{2, kMaxKeyLength, "longer than a key: cut"},
                                           KeyLengthCase{kMaxItems, 5, "the last item"},
                                           KeyLengthCase{0, 0, "no item"},
                                           KeyLengthCase{kMaxItems + 1, 0, "past the last item"},
                                           KeyLengthCase{-1, 0, "a negative item number"}));

// Values and the keys they give for a length: cut, or padded with blanks.
struct KeyFromCase {
  const char* value;
  int length;
  const char* key;
};

class KeyFromTest : public ::testing::TestWithParam<KeyFromCase> {};

TEST_P(KeyFromTest, CutsOrPadsToTheLength) {
  EXPECT_EQ(key_from(GetParam().value, GetParam().length), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(Values, KeyFromTest,
                         ::testing::Values(KeyFromCase{"Smith", 8, "Smith   "},
                                           KeyFromCase{"Smithson", 5, "Smith"},
                                           KeyFromCase{"Smith", 5, "Smith"}, KeyFromCase{"", 3, "   "},
                                           KeyFromCase{"Smith", 0, ""}));

}  // namespace
}  // namespace rd
