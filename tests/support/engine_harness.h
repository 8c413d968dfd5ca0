#pragma once
// The engine's side of the end-to-end tests: the real plug-in DLL loaded from the product
// directory and started with a host object, its two modules found in the module registry (the
// tree module first, the legacy module second) and called only through the engine's interfaces, and reads by name through IDispatch as scripts
// make them. The test thread is an engine thread of the multithreaded apartment.

#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/automation.h"
#include "base/com_ptr.h"
#include "base/module_lock.h"
#include "host/host_object.h"
#include "host/plugin_loader.h"
#include "tests/support/windows_path.h"
#include "zpOpenAppServices.h"

namespace zpTest {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;

inline constexpr GUID kClassPatternOption = {0x113608F6, 0x48E7, 0x4F3E, {0x9C, 0x3D, 0xE5, 0x1E, 0x3D, 0x82, 0x72, 0x66}};
inline constexpr GUID kEnableOption = {0x3BAA9083, 0xAE46, 0x48CE, {0xBF, 0xF4, 0xA6, 0x56, 0xDE, 0xCF, 0x8E, 0x2F}};
inline constexpr GUID kCallTimeoutOption = {0xFB1CAF99, 0x7FA6, 0x447C, {0xB9, 0x63, 0xD8, 0x62, 0xCA, 0x8B, 0xFF, 0x89}};

// ---- The engine's side -----------------------------------------------------------------------

class Engine {
public:
    // The engine's threads are COM threads of the multithreaded apartment. The plug-in comes
    // from the given product directory (the accounting product's, for tests that read it).
    explicit Engine(const char* productDirectory = ZP_PRODUCT_DIR)
    {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        liveObjects_ = BaseKF::ModuleLockCount();
        EXPECT_EQ(loader_.Load(WindowsPath(productDirectory)), S_OK);
        extension_ = loader_.ModuleInterface<IzpOpenAppHookExtension>();
        host_ = zpHost::MakeHostObject();
        if (!extension_ || !host_) return;
        ComPtr<IUnknown> host;
        host_->QueryInterface(IID_IUnknown, host.PutVoid());
        EXPECT_EQ(extension_->Initialize(host.Get()), VARIANT_TRUE);
        const auto modules = host_->Registry()->RegisteredModules();
        EXPECT_EQ(modules.size(), 2u);
        if (!modules.empty()) tree_ = modules.front();
        if (modules.size() > 1) legacy_ = modules[1];
    }
    ~Engine()
    {
        Finalize();
        host_ = nullptr;
        loader_.Unload();
        // Items give their elements back through the release worker, which may still be at it
        // (the last items of a test go at its end).
        for (int i = 0; i < 300 && BaseKF::ModuleLockCount() != liveObjects_; ++i) Sleep(10);
        EXPECT_EQ(BaseKF::ModuleLockCount(), liveObjects_) << "engine-side or kit objects leaked";
        CoUninitialize();
    }

    // IzpOpenAppHookExtension::Finalize, once; the modules are let go first.
    void Finalize()
    {
        tree_ = nullptr;
        legacy_ = nullptr;
        if (extension_) extension_->Finalize();
        extension_ = nullptr;
    }

    IzpModule* Tree() const { return tree_.Get(); }
    IzpModule* Legacy() const { return legacy_.Get(); }
    template <class T>
    ComPtr<T> TreeAs() const
    {
        return tree_.As<T>();
    }
    zpHost::RecordingRegistry* Registry() const { return host_->Registry().Get(); }
    HMODULE Library() const { return loader_.Handle(); }

    void SetOption(const GUID& option, const ScopedVariant& value) const
    {
        TreeAs<IzpModuleOptions>()->SetOption(&option, value.Get());
    }
    void SetPatterns(const wchar_t* patterns) const { SetOption(kClassPatternOption, ScopedVariant::OfString(patterns)); }

    ComPtr<IDispatch> WindowObject(HWND window) const
    {
        ComPtr<IUnknown> object;
        if (TreeAs<IzpModuleWindows>()->GetWindowObject(reinterpret_cast<LONG_PTR>(window), object.Put()) !=
            VARIANT_TRUE) {
            EXPECT_FALSE(object);
            return nullptr;
        }
        return object.As<IDispatch>();
    }

    std::vector<ComPtr<IDispatch>> Children(IUnknown* object) const
    {
        std::vector<ComPtr<IDispatch>> result;
        ScopedVariant children;
        if (TreeAs<IzpModuleObjects>()->GetChildren(object, children.Ptr()) != VARIANT_TRUE) return result;
        EXPECT_EQ(children.Type(), VT_ARRAY | VT_DISPATCH);
        SAFEARRAY* array = children.Get().parray;
        LONG upper = -1;
        SafeArrayGetUBound(array, 1, &upper);
        for (LONG i = 0; i <= upper; ++i) {
            IDispatch* item = nullptr;
            SafeArrayGetElement(array, &i, &item);
            result.push_back(ComPtr<IDispatch>::Attach(item));
        }
        return result;
    }

private:
    zpHost::PluginLoader loader_;
    ComPtr<IzpOpenAppHookExtension> extension_;
    ComPtr<BaseKF::ComObject<zpHost::HostObject>> host_;
    ComPtr<IzpModule> tree_;
    ComPtr<IzpModule> legacy_;
    LONG liveObjects_ = 0;
};

// A property read by name through IDispatch, as scripts and the engine's object browser do.
inline ScopedVariant Property(IDispatch* object, const wchar_t* name, HRESULT* result = nullptr)
{
    ScopedVariant value;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (SUCCEEDED(hr)) {
        DISPPARAMS none = {};
        hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value.Ptr(), nullptr,
                            nullptr);
    }
    if (result) *result = hr;
    EXPECT_TRUE(SUCCEEDED(hr)) << "property " << testing::PrintToString(std::wstring(name)) << " hr=" << std::hex
                               << hr;
    return value;
}

inline std::wstring Text(const ScopedVariant& value)
{
    if (value.Type() == VT_BSTR) return value.Get().bstrVal ? value.Get().bstrVal : L"";
    if (value.Type() == VT_I4) return std::to_wstring(value.Get().lVal);
    if (value.Type() == VT_UI4) return std::to_wstring(value.Get().ulVal);
    if (value.Type() == VT_EMPTY) return L"<empty>";
    return L"<vt " + std::to_wstring(value.Type()) + L">";
}

// A member called by name as a script calls it, with its arguments in order (IDispatch takes
// them last first); a property put passes its one argument as the named put argument. The
// member's own failure, not DISP_E_EXCEPTION.
inline HRESULT CallByName(IDispatch* object, const wchar_t* name, WORD flags, std::vector<VARIANT> arguments,
                          ScopedVariant* result = nullptr)
{
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    std::reverse(arguments.begin(), arguments.end());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params = {arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
    if (!arguments.empty() && (flags & DISPATCH_PROPERTYPUT)) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    EXCEPINFO exception = {};
    ScopedVariant ignored;
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result ? result->Receive() : ignored.Ptr(),
                        &exception, nullptr);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr == DISP_E_EXCEPTION ? exception.scode : hr;
}

// The same with at most one argument.
inline HRESULT CallByName(IDispatch* object, const wchar_t* name, WORD flags, const VARIANT* argument = nullptr,
                          ScopedVariant* result = nullptr)
{
    std::vector<VARIANT> arguments;
    if (argument) arguments.push_back(*argument);
    return CallByName(object, name, flags, std::move(arguments), result);
}

inline HRESULT PutByName(IDispatch* object, const wchar_t* name, const ScopedVariant& value)
{
    return CallByName(object, name, DISPATCH_PROPERTYPUT, &value.Get());
}

inline bool HasMember(IDispatch* object, const wchar_t* name)
{
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    return SUCCEEDED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
}

}  // namespace zpTest
