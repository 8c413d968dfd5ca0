#pragma once
// A handle that is not a window, for the rows that pass one where a window is asked for.

#include <windows.h>

#include <utility>
#include <vector>

#include "base/unique_any.h"

namespace zpTest {

// An event: a handle that is not a window. The system also takes a handle value's low half
// for the window of that index, so a kernel handle's value can name a window of any program on
// the desktop; events are made until one names none (the ones passed over stay open meanwhile,
// so that each new one has another value).
inline BaseKF::UniqueHandle EventNamingNoWindow()
{
    std::vector<BaseKF::UniqueHandle> passedOver;
    for (;;) {
        BaseKF::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!event || !IsWindow(static_cast<HWND>(event.Get())) || passedOver.size() >= 1000) return event;
        passedOver.push_back(std::move(event));
    }
}

}  // namespace zpTest
