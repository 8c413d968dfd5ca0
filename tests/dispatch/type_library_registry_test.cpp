// The type-library registry: loading, look-up by IID through the cache, cells. Not tested
// here: ReleaseAllTypeInfo (detach_test.cpp, a program of its own).

#include <gtest/gtest.h>

#include "tests/dispatch/dispatch_test_support.h"
#include "zpOpenAppServices.h"

using namespace BaseKF;
using namespace zpOpenAppHook;

// A failed load must report an error and leave the registry usable, so an interface from a library
// loaded earlier is looked up again afterwards.
TEST(TypeLibraryRegistry, MissingLibraryGivesTheLoadFailure)
{
    const HRESULT hr = AddTypeLibrary(L"Z:\\nowhere\\missing.tlb");
    EXPECT_TRUE(FAILED(hr));
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(GetTypeInfoOfIID(IID_ITestFirst, info.Put()), S_OK) << "the libraries loaded before stay";
}

TEST(TypeLibraryRegistry, LookUpByIid)
{
    struct Case {
        const char* label;
        const IID& iid;
        HRESULT expected;
    };
    const Case cases[] = {
        {"in the test library", IID_ITestSecond, S_OK},
        {"in the engine's library, added second", IID_IzpGenericList, S_OK},
        {"declared but not in any library", IID_ITestMissing, TYPE_E_ELEMENTNOTFOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The out pointer starts as a non-null dummy: the null check of the failing case then
        // proves that the call itself cleared it.
        ITypeInfo* info = reinterpret_cast<ITypeInfo*>(0x1);
        EXPECT_EQ(GetTypeInfoOfIID(c.iid, &info), c.expected);
        if (c.expected != S_OK) {
            EXPECT_EQ(info, nullptr);
            continue;
        }
        ASSERT_NE(info, nullptr);
        ITypeInfo* again = nullptr;
        EXPECT_EQ(GetTypeInfoOfIID(c.iid, &again), S_OK);
        EXPECT_EQ(again, info) << "from the cache";
        // Both look-ups gave the same pointer, yet each successful call handed over a reference of
        // its own, so it is released once for each.
        again->Release();
        info->Release();
    }
    EXPECT_EQ(GetTypeInfoOfIID(IID_ITestFirst, nullptr), E_POINTER);
}

TEST(TypeLibraryRegistry, Cells)
{
    EXPECT_EQ(CreateTypeInfoCell(IID_ITestFirst, nullptr), E_POINTER);
    // The dummy value serves the same purpose as in the look-up test: only a write by the failing
    // call can make it null.
    TypeInfoCell* cell = reinterpret_cast<TypeInfoCell*>(0x1);
    EXPECT_EQ(CreateTypeInfoCell(IID_ITestMissing, &cell), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(cell, nullptr);
    ASSERT_EQ(CreateTypeInfoCell(IID_ITestFirst, &cell), S_OK);
    ASSERT_NE(cell, nullptr);
    ComPtr<ITypeInfo> cached;
    ASSERT_EQ(GetTypeInfoOfIID(IID_ITestFirst, cached.Put()), S_OK);
    // Comparing addresses shows that the cell uses the type information the look-up hands out, not
    // a second instance.
    EXPECT_EQ(cell->typeInfo, cached.Get());
}
