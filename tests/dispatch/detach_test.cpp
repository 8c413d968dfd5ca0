// Objects of the multi-interface dispatch that outlive the type information: after
// ReleaseAllTypeInfo every type-information, name and call request answers E_FAIL. A program
// of its own, because the release empties the process-wide registry.

#include <gtest/gtest.h>

#include "base/automation.h"
#include "tests/dispatch/dispatch_test_support.h"

using namespace zpTest;

using namespace BaseKF;
using namespace zpOpenAppHook;

namespace {

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new DispatchEnvironment);

using Survivor = TestFirstObject;

}  // namespace

TEST(DispatchAfterDetach, EveryRequestFails)
{
    const LONG locks = ModuleLockCount();
    {
        auto object = MakeObject<Survivor>();
        auto dispatch = ComPtr<IUnknown>(object->Identity()).As<IDispatch>();
        LPOLESTR names[] = {const_cast<LPOLESTR>(L"FirstOnly")};
        DISPID id = 0;
        ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);

        ReleaseAllTypeInfo();

        UINT count = 0;
        EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u) << "the node stays";
        ITypeInfo* info = reinterpret_cast<ITypeInfo*>(0x1);
        EXPECT_EQ(dispatch->GetTypeInfo(0, 0, &info), E_FAIL);
        EXPECT_EQ(info, nullptr);
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), E_FAIL);
        DISPPARAMS none{};
        ScopedVariant result;
        EXPECT_EQ(dispatch->Invoke(0x01000001, IID_NULL, 0, DISPATCH_METHOD, &none, result.Receive(), nullptr, nullptr), E_FAIL);

        ComPtr<ITypeInfo> found;
        EXPECT_EQ(GetTypeInfoOfIID(IID_ITestFirst, found.Put()), TYPE_E_ELEMENTNOTFOUND) << "the libraries are gone";
    }
    EXPECT_EQ(ModuleLockCount(), locks);
}
