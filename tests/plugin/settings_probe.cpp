// A child process for the settings tests: started with the command line and environment of a
// case, it optionally loads a plug-in file (ZP_PROBE_LOAD) and prints, one "key=value" line
// each, the settings as this process sees them and the product variables and PATH afterwards.

#include <windows.h>
#include <cstdio>
#include <string>

#include "plugin/frame/settings.h"

namespace {

std::string Narrow(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

void Print(const char* key, const std::string& value) { std::printf("%s=%s\n", key, value.c_str()); }
void Print(const char* key, bool value) { Print(key, std::string(value ? "1" : "0")); }

void PrintVariable(const char* key, const wchar_t* name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        Print(key, std::string("<unset>"));
        return;
    }
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    Print(key, Narrow(value));
}

}  // namespace

int main()
{
    using namespace zpOpenAppHook;
    wchar_t load[MAX_PATH * 4] = {};
    if (GetEnvironmentVariableW(L"ZP_PROBE_LOAD", load, MAX_PATH * 4)) {
        HMODULE plugin = LoadLibraryW(load);
        Print("loaded", plugin != nullptr);
    }
    Print("variable", Narrow(ProductVariableName()));
    PrintVariable("product", L"Vorrel10_Product_Path");
    PrintVariable("productAlternative", L"Vorrel10_Product_PathAlternative");
    PrintVariable("path", L"PATH");
    Print("usenativesync", HasSwitch(L"usenativesync"));
    Print("maxchildcount", std::to_string(MaxChildCount()));
    Print("syncrelease", UseSynchronousRelease());
    Print("altrelease", UseAlternativeReleaseMode());
    std::fflush(stdout);
    return 0;
}
