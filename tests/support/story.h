#pragma once
// Test support for the fault tables: what the engine sees during a run, written out so that
// two runs can be compared. The window handle, which differs from run to run, is left out
// wherever it appears (monikers, window ids).

#include <windows.h>

#include <sstream>
#include <string>

namespace zpTest {

class Story {
public:
    explicit Story(HWND window) : handle_(std::to_wstring(static_cast<LONG>(reinterpret_cast<LONG_PTR>(window)))) {}

    Story& operator<<(const std::wstring& text)
    {
        std::wstring cleaned = text;
        for (size_t at; (at = cleaned.find(handle_)) != std::wstring::npos;) cleaned.replace(at, handle_.size(), L"#");
        text_ << cleaned;
        return *this;
    }
    Story& operator<<(const wchar_t* text) { return *this << std::wstring(text ? text : L"(null)"); }
    Story& operator<<(long value) { return *this << std::to_wstring(value); }
    Story& Result(HRESULT hr) { return *this << L"hr=" << static_cast<long>(hr) << L" "; }

    std::wstring Text() const { return text_.str(); }

private:
    std::wstring handle_;
    std::wostringstream text_;
};

}  // namespace zpTest
