#pragma once
// What the inspector and its agent say to each other over their named pipe. The inspector
// loads the agent DLL into the program it inspects and starts the agent's entry on a thread
// of its own there, handing it the pipe's name; the agent connects, reads the request, runs
// the inspection through the plug-in inside the program and answers:
//   inspector -> agent: Request
//   agent -> inspector: Progress*, then Result or Failure, then Unloaded
// Each message is a kind and a length (32 bits each) followed by that many bytes. Both sides
// check who is at the other end of the pipe.

#include <cstdint>
#include <string>

#include "tools/inspect_error.h"
#include "tools/inspect_windows.h"
#include "tools/inspection.h"

namespace zpInspect {

inline constexpr wchar_t kAgentFileName[] = L"zpInspectAgent.dll";
// The agent's entry, a thread procedure whose argument is the pipe's name (wide, in the
// agent's process). It ends the thread by unloading the agent.
inline constexpr char kAgentEntryName[] = "InspectAgentMain";

enum class AgentMessage : std::uint32_t {
    Request = 1,
    Progress = 2,   // a window's label and the elements read since the last report
    Result = 3,
    Failure = 4,    // an exit code and its message
    Unloaded = 5,   // whether the plug-in has left the program
};

// The pipe's name for one inspection: holds the inspector's process id, which the agent
// checks against the pipe's server.
std::wstring AgentPipeName(unsigned long inspectorProcessId);
// The inspector's process id from a name made by AgentPipeName; 0 when it is not one.
unsigned long InspectorOfPipe(const std::wstring& pipeName);

std::string EncodeRequest(const InspectRequest& request);
InspectRequest DecodeRequest(const std::string& bytes);

struct ProgressReport {
    std::wstring label;
    std::uint32_t elements = 0;
};
std::string EncodeProgress(const ProgressReport& report);
ProgressReport DecodeProgress(const std::string& bytes);

std::string EncodeInspection(const Inspection& inspection);
Inspection DecodeInspection(const std::string& bytes);

std::string EncodeFailure(const InspectError& error);
InspectError DecodeFailure(const std::string& bytes);

std::string EncodeUnloaded(bool pluginLeft);
bool DecodeUnloaded(const std::string& bytes);

}  // namespace zpInspect
