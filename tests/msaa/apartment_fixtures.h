#pragma once
// The fixtures of the element tests; each fails a test that leaves plug-in objects alive.

#include "tests/support/leak_checked_test.h"

namespace zpTest {

// Tests of element-reading functions: the provider kit's objects are used directly, in a
// single-threaded apartment on the test thread.
using ElementTest = ApartmentTest<COINIT_APARTMENTTHREADED>;

// Tests that play the engine: the test thread is a multithreaded-apartment thread, as the
// engine's threads are.
using EngineThreadTest = ApartmentTest<COINIT_MULTITHREADED>;

}  // namespace zpTest
