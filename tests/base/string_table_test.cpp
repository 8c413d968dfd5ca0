// The string table: numbers found by their exact keys through every growth of the table,
// keys entered once, the empty key, and keys that differ only in case or length.

#include <gtest/gtest.h>

#include <string>

#include "base/string_table.h"

using BaseKF::StringTable;

TEST(StringTable, FindsEveryKeyThroughGrowthAndEntersEachOnce)
{
    StringTable table;
    EXPECT_EQ(table.Find(L"absent"), nullptr) << "an empty table";
    constexpr LONG kKeys = 5000;
    // No Reserve goes before this, so the table has to grow on its own. Each key is a temporary
    // string that is gone after the statement, yet the lookups below must still find it.
    for (LONG i = 0; i < kKeys; ++i) ASSERT_TRUE(table.Insert(L"Item " + std::to_wstring(i), i));
    EXPECT_EQ(table.Size(), static_cast<size_t>(kKeys));
    for (LONG i = 0; i < kKeys; ++i) {
        const LONG* value = table.Find(L"Item " + std::to_wstring(i));
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, i);
    }
    EXPECT_FALSE(table.Insert(L"Item 17", -1)) << "a key that is there";
    EXPECT_EQ(*table.Find(L"Item 17"), 17) << "left as it was";
    *table.Find(L"Item 17") = 99;
    EXPECT_EQ(*table.Find(L"Item 17"), 99) << "the number is the table's own";
    // The keys end at "Item 4999", so "Item 5000" is the first one never entered.
    EXPECT_EQ(table.Find(L"Item " + std::to_wstring(kKeys)), nullptr);
}

TEST(StringTable, KeysCompareAsExactCharacterSequences)
{
    StringTable table;
    // The numbers match the four keys accepted below and their 0 + 2 + 2 + 4 = 8 characters.
    table.Reserve(4, 8);
    EXPECT_TRUE(table.Insert(L"", 1));
    EXPECT_TRUE(table.Insert(L"ab", 2));
    EXPECT_TRUE(table.Insert(L"AB", 3));
    // The explicit length keeps the embedded null and the "c" behind it. Passed as a plain
    // literal, the key would end at the null, equal "ab" and be refused.
    EXPECT_TRUE(table.Insert(std::wstring(L"ab\0c", 4), 4));
    EXPECT_FALSE(table.Insert(L"", 5));
    EXPECT_EQ(*table.Find(L""), 1);
    EXPECT_EQ(*table.Find(L"ab"), 2);
    EXPECT_EQ(*table.Find(L"AB"), 3);
    EXPECT_EQ(*table.Find(std::wstring(L"ab\0c", 4)), 4);
    // Near misses: "a" is a mere beginning of "ab", and "abc" is the four-character key without
    // its null.
    EXPECT_EQ(table.Find(L"a"), nullptr);
    EXPECT_EQ(table.Find(L"abc"), nullptr);
}

TEST(StringTable, KeysStayInTheOrderInWhichTheyWereEntered)
{
    StringTable table;
    constexpr size_t kKeys = 3000;
    // The numbers run downwards, so index 0 holds "Key 3000" and index 2999 holds "Key 1"; a table
    // that sorted its keys could not pass.
    for (size_t i = 0; i < kKeys; ++i) ASSERT_TRUE(table.Insert(L"Key " + std::to_wstring(kKeys - i), 0));
    // "Key 7" already sits at index 2993. The refused second entry must neither add an index nor
    // move the first.
    EXPECT_FALSE(table.Insert(L"Key 7", 0));
    ASSERT_EQ(table.Size(), kKeys);
    for (size_t i = 0; i < kKeys; ++i) ASSERT_EQ(std::wstring(table.KeyAt(i)), L"Key " + std::to_wstring(kKeys - i)) << i;
}

TEST(StringTable, CompactKeepsEveryEntry)
{
    StringTable table;
    for (LONG i = 0; i < 1000; ++i) ASSERT_TRUE(table.Insert(L"Entry " + std::to_wstring(i), i));
    table.Compact();
    ASSERT_EQ(table.Size(), 1000u);
    for (LONG i = 0; i < 1000; ++i) {
        ASSERT_EQ(std::wstring(table.KeyAt(static_cast<size_t>(i))), L"Entry " + std::to_wstring(i));
        // Has to stop the test on failure, because the next line dereferences the result of the
        // same lookup.
        ASSERT_NE(table.Find(L"Entry " + std::to_wstring(i)), nullptr);
        EXPECT_EQ(*table.Find(L"Entry " + std::to_wstring(i)), i);
    }
    // Compacting must not fix the size for good: a new key still goes in and is found.
    EXPECT_TRUE(table.Insert(L"Entry 1000", 1000)) << "still grows";
    EXPECT_EQ(*table.Find(L"Entry 1000"), 1000);
}
