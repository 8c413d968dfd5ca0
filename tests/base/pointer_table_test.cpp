// The pointer table: entries found by their keys through growth, removals in every order
// (the runs of colliding entries that a removal closes up), shrinking, and keys entered once.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "base/pointer_table.h"

namespace {

using Table = BaseKF::PointerTable<int, int>;

// Every key of expected is found with its value, nothing else is, and the count agrees.
void ExpectHolds(const Table& table, const std::map<int*, int*>& expected, const std::vector<int*>& all)
{
    ASSERT_EQ(table.Size(), expected.size());
    for (int* key : all) {
        const auto found = expected.find(key);
        ASSERT_EQ(table.Find(key), found == expected.end() ? nullptr : found->second) << key - all[0];
    }
    size_t visited = 0;
    table.ForEach([&](int* key, int* value) {
        ++visited;
        const auto found = expected.find(key);
        ASSERT_TRUE(found != expected.end());
        EXPECT_EQ(value, found->second);
    });
    EXPECT_EQ(visited, expected.size());
}

TEST(PointerTable, EntriesSurviveGrowthRemovalsInAnyOrderAndShrinking)
{
    // Neighbouring addresses, as objects of one heap have, and a random order of removal.
    std::vector<int> storage(6000);
    std::vector<int*> keys;
    for (int& slot : storage) keys.push_back(&slot);
    std::mt19937 random(15);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Table table;
        std::map<int*, int*> expected;
        for (size_t i = 0; i < keys.size(); ++i) {
            int* value = keys[(i * 7) % keys.size()];
            ASSERT_TRUE(table.Insert(keys[i], value));
            expected[keys[i]] = value;
        }
        ExpectHolds(table, expected, keys);
        EXPECT_FALSE(table.Insert(keys[3], keys[4])) << "a key that is there";
        EXPECT_EQ(table.Find(keys[3]), expected[keys[3]]) << "left as it was";

        std::vector<int*> order = keys;
        std::shuffle(order.begin(), order.end(), random);
        for (size_t i = 0; i < order.size(); ++i) {
            table.Erase(order[i]);
            expected.erase(order[i]);
            if (i % 1000 == 999 || expected.size() < 20) ExpectHolds(table, expected, keys);
        }
        table.Erase(keys[0]);
        EXPECT_EQ(table.Size(), 0u) << "removing a missing key changes nothing";
        EXPECT_TRUE(table.Insert(keys[0], keys[1])) << "usable again once empty";
        EXPECT_EQ(table.Find(keys[0]), keys[1]);
    }
}

TEST(PointerTable, NullIsNoKey)
{
    Table table;
    int value = 0;
    EXPECT_EQ(table.Find(nullptr), nullptr);
    EXPECT_FALSE(table.Insert(nullptr, &value));
    table.Erase(nullptr);
    EXPECT_EQ(table.Size(), 0u);
}

}  // namespace
