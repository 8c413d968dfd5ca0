/*
 * Lists a window's children from a second process and brings the timings back.
 * ListFromAnotherProcess starts this same program with --peer and its standard output on a pipe;
 * there PeerListingMain calls ListOnce for each run and prints one line of seconds and child
 * count. The parent reads the pipe to its end, checks the exit code, and then parses the lines.
 * The print format and the parser must therefore change together, as must the command line and
 * main's reading of it.
 */
#include "bench/peer_listing.h"

#include <oleacc.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/automation.h"
#include "base/com_ptr.h"
#include "base/unique_any.h"
#include "bench/harness.h"

namespace zpBench {
namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;

// The entries of AccessibleChildren for all of the object's children.
std::vector<ScopedVariant> ChildrenOf(IAccessible* object)
{
    LONG count = 0;
    object->get_accChildCount(&count);
    BaseKF::VariantArray slots(static_cast<size_t>(count > 0 ? count : 0));
    LONG obtained = 0;
    if (count > 0) AccessibleChildren(object, 0, count, slots.Data(), &obtained);
    std::vector<ScopedVariant> entries;
    // Copied out because the slots belong to the array, which ends with this function. The bound
    // by count keeps the index inside it.
    for (LONG i = 0; i < obtained && i < count; ++i) entries.push_back(ScopedVariant::OfCopy(slots[i]));
    return entries;
}

// Null for a child id, a null dispatch pointer or an object without IAccessible; callers tell
// these apart by the entry's type.
ComPtr<IAccessible> ObjectOf(const VARIANT& entry)
{
    ComPtr<IAccessible> object;
    if (entry.vt == VT_DISPATCH && entry.pdispVal) entry.pdispVal->QueryInterface(IID_IAccessible, object.PutVoid());
    return object;
}

// One listing, timed from the window to the last child's location; the children read.
size_t ListOnce(HWND window, double& seconds)
{
    // Finding the client and the list is part of the figure, unlike in the floor loop, which
    // starts from the list.
    const double start = Now();
    ComPtr<IAccessible> client;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          client.PutVoid())) ||
        !client)
        return 0;
    ComPtr<IAccessible> list;
    for (const ScopedVariant& entry : ChildrenOf(client.Get())) {
        ComPtr<IAccessible> child = ObjectOf(entry.Get());
        ScopedVariant role;
        // A role may also come as a string, so the type is checked before lVal is read.
        if (child && SUCCEEDED(child->get_accRole(ScopedVariant::OfI4(CHILDID_SELF).Get(), role.Ptr())) &&
            role.Type() == VT_I4 && role.Get().lVal == ROLE_SYSTEM_LIST) {
            list = std::move(child);
            break;
        }
    }
    // Zero children stands for failure: no client, no list and an empty list all end the same way
    // for the caller.
    if (!list) return 0;
    size_t read = 0;
    for (const ScopedVariant& entry : ChildrenOf(list.Get())) {
        ComPtr<IAccessible> object = ObjectOf(entry.Get());
        ScopedVariant child = ScopedVariant::OfI4(CHILDID_SELF);
        // A simple element has no object, so the list answers for it under the child id.
        if (!object && entry.Type() == VT_I4) {
            object = list;
            child = ScopedVariant::OfI4(entry.Get().lVal);
        }
        if (!object) continue;
        ScopedVariant role;
        object->get_accRole(child.Get(), role.Ptr());
        UniqueBstr name;
        object->get_accName(child.Get(), name.Put());
        LONG left = 0, top = 0, width = 0, height = 0;
        object->accLocation(&left, &top, &width, &height, child.Get());
        // Counts the children asked, whether or not each read succeeded.
        ++read;
    }
    seconds = Now() - start;
    return read;
}

}  // namespace

int PeerListingMain(HWND window, int runs)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    int status = 0;
    // The first listing that reads nothing ends the loop, after its line is printed. ListOnce's
    // COM pointers are locals, so they are released before CoUninitialize.
    for (int i = 0; i < runs && status == 0; ++i) {
        double seconds = 0;
        const size_t read = ListOnce(window, seconds);
        if (read == 0) status = 1;
        std::printf("%.9f %zu\n", seconds, read);
    }
    std::fflush(stdout);
    CoUninitialize();
    return status;
}

std::vector<double> ListFromAnotherProcess(HWND window, size_t expected, int runs)
{
    // Makes both pipe ends inheritable, which the child needs for its standard output. The read
    // end is taken out again below, as the child has no use for it.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw std::runtime_error("no pipe for the peer listing");
    BaseKF::UniqueHandle reader(readEnd), writer(writeEnd);
    SetHandleInformation(reader.Get(), HANDLE_FLAG_INHERIT, 0);

    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The window goes as a decimal number, which main reads in base 10: handle 0x10010 with 5 runs
    // gives --peer 65552 5. The quotes keep a path with spaces in one argument.
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --peer " +
                               std::to_wstring(reinterpret_cast<ULONG_PTR>(window)) + L" " + std::to_wstring(runs);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.Get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, hence a modifiable string. Handle
    // inheritance must be on for the pipe to reach the child.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        throw std::runtime_error("the peer listing's process does not start");
    BaseKF::UniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);
    writer.Reset();  // the child holds the only write end: reading ends when it does

    // The pipe is drained before the wait. The other way round, a child blocked on a full pipe
    // would never exit and the wait would never end.
    std::string output;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(reader.Get(), buffer, sizeof buffer, &read, nullptr) && read) output.append(buffer, read);
    WaitForSingleObject(processHandle.Get(), INFINITE);
    // Starts as a failure, so an exit code that cannot be read counts as one.
    DWORD exitCode = 1;
    GetExitCodeProcess(processHandle.Get(), &exitCode);
    if (exitCode != 0) throw std::runtime_error("the peer listing read no children from the other process");
    std::vector<double> seconds;
    std::istringstream lines(output);
    for (double s = 0; lines >> s;) {
        seconds.push_back(s);
        size_t children = 0;
        lines >> children;
        // A listing that missed children would look faster than it is, so a differing count throws
        // instead of giving a figure.
        if (children != expected)
            throw std::runtime_error("the peer listing read " + std::to_string(children) + " children instead of " +
                                     std::to_string(expected));
    }
    // Catches output that stopped early or could not be parsed, even though the process exited
    // with 0.
    if (static_cast<int>(seconds.size()) != runs) throw std::runtime_error("the peer listing gave no figures");
    return seconds;
}

}  // namespace zpBench
