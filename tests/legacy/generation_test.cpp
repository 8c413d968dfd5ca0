// Tests the generation records and listeners of the legacy model: keys compared as _wcsicmp
// compares, the null key, rounds of Clear and RegisterChild, IncGeneration against listeners
// made before and after it, and records used from several threads at once.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/automation.h"
#include "base/com_ptr.h"
#include "legacy/object_generation.h"
#include "tests/legacy/legacy_test_support.h"

namespace {

using BaseKF::ComPtr;
using BaseKF::UniqueBstr;

using Generation = zpTest::EngineTest;

// ASSERT_EQ returns from its function without a value, so a helper that gives back a pointer has
// to use EXPECT_EQ.
ComPtr<IzpMSAAObjectGeneration> NewRecord()
{
    ComPtr<IzpMSAAObjectGeneration> record;
    EXPECT_EQ(zpMSAAHook::CreateObjectGeneration(record.Put()), S_OK);
    return record;
}

ComPtr<IzpMSAAObjectGenerationListener> Listen(IzpMSAAObjectGeneration* record, BSTR key)
{
    ComPtr<IzpMSAAObjectGenerationListener> listener;
    EXPECT_EQ(zpMSAAHook::CreateObjectGenerationListener(record, key, listener.Put()), S_OK);
    return listener;
}

TEST_F(Generation, KeysCompareWithoutRegardToCaseAndTheNullKeyIsItsOwn)
{
    const auto record = NewRecord();
    const UniqueBstr ok = UniqueBstr::From(L"btn_OK");
    const UniqueBstr empty = UniqueBstr::From(L"");
    EXPECT_EQ(record->CheckMoniker(nullptr), 0);
    record->Clear();
    record->RegisterChild(ok.Get());
    // The NUL case gives its length, 6 + 1 + 4 = 11, because a view made from the literal alone
    // would end at the NUL and only repeat the first case.
    const struct {
        const char* label;
        std::wstring_view key;
        LONG registered;
    } cases[] = {
        {"same", L"btn_OK", 1},
        {"other case", L"BTN_ok", 1},
        {"longer", L"btn_OK ", 0},
        {"shorter", L"btn_O", 0},
        {"up to the first NUL, as _wcsicmp compares", std::wstring_view(L"btn_OK\0tail", 11), 1},
        {"empty", L"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(record->CheckMoniker(UniqueBstr::From(c.key).Get()), c.registered);
    }
    EXPECT_EQ(record->CheckMoniker(nullptr), 0);
    // Null and empty are two keys: registering null leaves the empty key at 0 until it is
    // registered itself.
    record->RegisterChild(nullptr);
    EXPECT_EQ(record->CheckMoniker(nullptr), 1);
    EXPECT_EQ(record->CheckMoniker(empty.Get()), 0);
    record->RegisterChild(empty.Get());
    EXPECT_EQ(record->CheckMoniker(empty.Get()), 1);
    // Clear must drop the null key as well as the strings, yet the generation stays 0, since only
    // IncGeneration moves it.
    record->Clear();
    EXPECT_EQ(record->CheckMoniker(nullptr), 0);
    EXPECT_EQ(record->CheckMoniker(ok.Get()), 0);
    EXPECT_EQ(record->GetGeneration(), 0);
}

// One listener is asked after each of three listings and answers false, true, false: the answer
// follows what is registered at the time of the call, and a change is not remembered.
TEST_F(Generation, AListenerAnswersWhetherItsKeyLeftTheLatestListing)
{
    const auto record = NewRecord();
    const UniqueBstr ok = UniqueBstr::From(L"btn_OK");
    const UniqueBstr cancel = UniqueBstr::From(L"btn_Cancel");
    record->Clear();
    record->RegisterChild(ok.Get());
    const auto listener = Listen(record.Get(), ok.Get());
    EXPECT_EQ(listener->GetChanged(), VARIANT_FALSE);
    // The next listing no longer registers the key.
    record->Clear();
    record->RegisterChild(cancel.Get());
    EXPECT_EQ(listener->GetChanged(), VARIANT_TRUE);
    // A later listing registers it again.
    record->Clear();
    record->RegisterChild(UniqueBstr::From(L"BTN_OK").Get());
    EXPECT_EQ(listener->GetChanged(), VARIANT_FALSE);
    // A listener of a null key watches the null key.
    const auto nullKey = Listen(record.Get(), nullptr);
    // A new listener can already say changed: the null key was not registered when it was made,
    // and registering it turns the answer to false.
    EXPECT_EQ(nullKey->GetChanged(), VARIANT_TRUE);
    record->RegisterChild(nullptr);
    EXPECT_EQ(nullKey->GetChanged(), VARIANT_FALSE);
}

// A listener has two separate reasons to say changed: the generation moved on after it was made,
// or its key is not registered. The first half of the test moves the generation from 0 to 1 with
// the key still registered, the second drops the key with the generation staying at 1.
TEST_F(Generation, IncGenerationChangesEveryListenerMadeBeforeIt)
{
    const auto record = NewRecord();
    const UniqueBstr ok = UniqueBstr::From(L"btn_OK");
    record->RegisterChild(ok.Get());
    const auto before = Listen(record.Get(), ok.Get());
    EXPECT_EQ(before->GetChanged(), VARIANT_FALSE);
    record->IncGeneration();
    EXPECT_EQ(record->GetGeneration(), 1);
    EXPECT_EQ(before->GetChanged(), VARIANT_TRUE);
    // Made at generation 1 without registering the key again, so its false answer also shows that
    // IncGeneration keeps the registered keys.
    const auto after = Listen(record.Get(), ok.Get());
    EXPECT_EQ(after->GetChanged(), VARIANT_FALSE);
    record->Clear();
    EXPECT_EQ(after->GetChanged(), VARIANT_TRUE);
    EXPECT_EQ(record->GetGeneration(), 1);
}

TEST_F(Generation, RecordsServeSeveralThreadsAtOnce)
{
    const auto record = NewRecord();
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads start.
        threads.emplace_back([&, t] {
            const UniqueBstr key = UniqueBstr::From(L"key " + std::to_wstring(t));
            for (int i = 0; i < kRounds; ++i) {
                record->RegisterChild(key.Get());
                // Holds whatever the other threads do, because none of them calls Clear; a Clear
                // in this loop could drop the key between the two calls.
                EXPECT_EQ(record->CheckMoniker(key.Get()), 1);
                record->IncGeneration();
            }
        });
    }
    // The threads use record by reference, so they must end before it goes out of scope;
    // destroying a thread that was not joined would also end the process.
    for (auto& thread : threads) thread.join();
    // 4 * 2000 = 8000; an increment lost between two threads would leave the total lower.
    EXPECT_EQ(record->GetGeneration(), kThreads * kRounds);
}

}  // namespace
