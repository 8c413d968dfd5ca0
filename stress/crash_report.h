#pragma once
// A crash of the stress program (a fault that nothing handled) is reported on standard error
// with the faulting address and the return addresses on the stack, each as module+offset, and
// the process ends with exit code 4. Without it the platform starts its debugger, which can
// wait for good on threads that hold locks, and the run hangs instead of failing. An abort (the
// kit gives up on a GUI thread that does not answer) and a hung engine thread report where
// every thread is.

namespace zpStress {

void ReportCrashes();
// Where every thread but the calling one is: its address and the module addresses on its stack.
void ReportThreads(const char* why) noexcept;

}  // namespace zpStress
