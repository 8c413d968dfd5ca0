// The inspector's agent: a DLL the inspector loads into the program it inspects. Its entry runs
// on a thread the inspector starts there; it plays the engine inside that program (the plug-in
// loaded from the product directory, Initialize, the module options, the walk, Finalize), sends
// the result back over the inspector's pipe, waits until the plug-in has left the program, and
// ends its thread by unloading itself. The program keeps running.

#include <windows.h>
#include <objbase.h>

#include <string>

#include "host/plugin_loader.h"
#include "tools/agent_protocol.h"
#include "tools/inspect_windows.h"
#include "tools/pipe_channel.h"
#include "tools/utf8.h"

namespace zpInspect {
namespace {

constexpr DWORD kRequestTimeoutMs = 10000;
constexpr DWORD kSendTimeoutMs = 30000;
constexpr DWORD kProgressEveryMs = 250;
// The plug-in's release worker keeps the DLL loaded until it has ended.
constexpr DWORD kPluginLeaveTimeoutMs = 5000;

HMODULE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

// Progress goes to the inspector now and then; it also tells the inspector that the agent is
// still at work.
class PipeProgress : public WalkProgress {
public:
    explicit PipeProgress(PipeChannel& channel) : channel_(channel) {}

    void BeginWindow(std::wstring label) override
    {
        report_.label = std::move(label);
        Flush();
    }
    void ElementRead() override
    {
        ++report_.elements;
        if (GetTickCount() - lastSent_ >= kProgressEveryMs) Flush();
    }
    // What was read since the last report.
    void Flush()
    {
        channel_.Send(AgentMessage::Progress, EncodeProgress(report_), kSendTimeoutMs);
        report_.elements = 0;
        lastSent_ = GetTickCount();
    }

private:
    PipeChannel& channel_;
    ProgressReport report_;
    DWORD lastSent_ = GetTickCount();
};

class ComApartment {
public:
    ComApartment() : started_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComApartment()
    {
        if (started_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool Started() const noexcept { return started_; }

private:
    const bool started_;
};

// The pipe's other end must be the inspector that named it.
BaseKF::UniqueHandle ConnectToInspector(const std::wstring& pipeName)
{
    BaseKF::UniqueHandle pipe(CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe.Get() == INVALID_HANDLE_VALUE) {
        pipe.Release();
        return {};
    }
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(pipe.Get(), &server) || server != InspectorOfPipe(pipeName)) return {};
    return pipe;
}

bool WaitUntilUnloaded(const std::wstring& pluginPath)
{
    const DWORD start = GetTickCount();
    while (GetModuleHandleW(pluginPath.c_str())) {
        if (GetTickCount() - start > kPluginLeaveTimeoutMs) return false;
        Sleep(20);
    }
    return true;
}

void SendFailure(PipeChannel& channel, const InspectError& error)
{
    channel.Send(AgentMessage::Failure, EncodeFailure(error), kSendTimeoutMs);
}

void Serve(PipeChannel& channel)
{
    const PipeChannel::Received request = channel.Receive(kRequestTimeoutMs);
    if (request.outcome != PipeChannel::Outcome::Received || request.kind != AgentMessage::Request) return;
    InspectRequest inspect;
    try {
        inspect = DecodeRequest(request.bytes);
    } catch (const InspectError& e) {
        SendFailure(channel, e);
        return;
    }
    const std::wstring pluginPath = inspect.productDirectory + zpHost::PluginLoader::kPluginInProduct;
    const bool loadedBefore = GetModuleHandleW(pluginPath.c_str()) != nullptr;
    {
        ComApartment apartment;
        try {
            if (!apartment.Started()) throw InspectError(ExitCode::Internal, L"COM did not start on the agent's thread");
            PipeProgress progress(channel);
            const Inspection inspection = InspectThroughPlugin(inspect, progress);
            progress.Flush();
            channel.Send(AgentMessage::Result, EncodeInspection(inspection), kSendTimeoutMs);
        } catch (const InspectError& e) {
            SendFailure(channel, e);
        } catch (const std::exception& e) {
            SendFailure(channel, InspectError(ExitCode::Internal, L"the agent failed: " + FromUtf8(e.what())));
        }
    }
    // A plug-in that the program had loaded before stays; the one loaded here must go.
    const bool left = loadedBefore || WaitUntilUnloaded(pluginPath);
    channel.Send(AgentMessage::Unloaded, EncodeUnloaded(left), kSendTimeoutMs);
}

}  // namespace
}  // namespace zpInspect

// The pipe's name arrives as the thread's argument, in memory the inspector owns.
extern "C" DWORD WINAPI InspectAgentMain(void* pipeName)
{
    using namespace zpInspect;
    if (pipeName) {
        BaseKF::UniqueHandle pipe = ConnectToInspector(static_cast<const wchar_t*>(pipeName));
        if (pipe) {
            PipeChannel channel(std::move(pipe));
            Serve(channel);
        }
    }
    FreeLibraryAndExitThread(ThisModule(), 0);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
