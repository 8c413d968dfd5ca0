#pragma once
// Test support: a table of what an object's QueryInterface answers, checked row by row.

#include <gtest/gtest.h>
#include <unknwn.h>

#include "base/com_ptr.h"

namespace zpTest {

// One row: what QueryInterface answers and, on success, whose interface it hands out (null:
// not checked).
struct QueryCase {
    const char* label;
    const IID& iid;
    HRESULT expected;
    IUnknown* owner;
};

// The out value is preset to a marker, so that a refusal must clear it.
template <size_t N>
void ExpectQueries(IUnknown* object, const QueryCase (&cases)[N])
{
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.label);
        void* out = reinterpret_cast<void*>(0x1);
        const HRESULT hr = object->QueryInterface(c.iid, &out);
        EXPECT_EQ(hr, c.expected);
        if (FAILED(hr)) {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        const auto face = BaseKF::ComPtr<IUnknown>::Attach(static_cast<IUnknown*>(out));
        if (c.owner) {
            EXPECT_TRUE(BaseKF::SameObject(face.Get(), c.owner));
        }
    }
}

}  // namespace zpTest
