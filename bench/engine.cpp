/*
 * Drives a plug-in's tree module through COM interfaces taken from its DLL. Start hands the
 * plug-in a host object, then reads back the first module registered there and asks it for three
 * interfaces. The other methods call through those interfaces unchecked, so they need a Start that
 * returned an empty string. Objects from WindowObject can be passed to Children and ChildNamed,
 * which walk the tree downwards.
 */
#include "bench/engine.h"

#include "base/automation.h"
#include "host/child_objects.h"
#include "bench/harness.h"

namespace zpBench {
namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;

constexpr GUID kClassPatternOption = {0x113608F6, 0x48E7, 0x4F3E, {0x9C, 0x3D, 0xE5, 0x1E, 0x3D, 0x82, 0x72, 0x66}};

}  // namespace

Engine::~Engine()
{
    // The module's interfaces go before Finalize, and the DLL is unloaded last, because releasing
    // an interface pointer runs code inside that DLL.
    objects_.Reset();
    windows_.Reset();
    options_.Reset();
    if (extension_) extension_->Finalize();
    extension_.Reset();
    host_.Reset();
    loader_.Unload();
}

std::wstring Engine::Start(const std::wstring& productDirectory)
{
    if (FAILED(loader_.Load(productDirectory))) return L"the plug-in DLL does not load from " + productDirectory;
    extension_ = loader_.ModuleInterface<IzpOpenAppHookExtension>();
    if (!extension_) return L"the plug-in gives no IzpOpenAppHookExtension";
    host_ = zpHost::MakeHostObject();
    ComPtr<IUnknown> host;
    host_->QueryInterface(IID_IUnknown, host.PutVoid());
    if (extension_->Initialize(host.Get()) != VARIANT_TRUE) return L"Initialize failed";
    // Read after Initialize, since the plug-in registers its modules with the host it was given
    // there.
    const auto modules = host_->Registry()->RegisteredModules();
    if (modules.empty()) return L"the plug-in registered no module";
    const ComPtr<IzpModule>& tree = modules.front();
    objects_ = tree.As<IzpModuleObjects>();
    windows_ = tree.As<IzpModuleWindows>();
    options_ = tree.As<IzpModuleOptions>();
    if (!objects_ || !windows_ || !options_) return L"the first module is no tree module";
    return {};
}

void Engine::SetClassPatterns(const wchar_t* patterns) const
{
    const ScopedVariant value = ScopedVariant::OfString(patterns);
    options_->SetOption(&kClassPatternOption, value.Get());
}

ComPtr<IDispatch> Engine::WindowObject(HWND window) const
{
    ComPtr<IUnknown> object;
    if (windows_->GetWindowObject(reinterpret_cast<LONG_PTR>(window), object.Put()) != VARIANT_TRUE) return nullptr;
    return object.As<IDispatch>();
}

Items Engine::Children(IUnknown* object, double* timed) const
{
    ScopedVariant children;
    // The clock encloses GetChildren alone; turning the array into Items stays outside the figure.
    // A refused call still writes its time.
    const double start = Now();
    const VARIANT_BOOL listed = objects_->GetChildren(object, children.Ptr());
    if (timed) *timed = Now() - start;
    if (listed != VARIANT_TRUE) return {};
    return zpHost::ChildObjects(children.Get());
}

ComPtr<IDispatch> Engine::ChildNamed(IUnknown* object, const std::wstring& caption) const
{
    for (const auto& child : Children(object))
        if (ObjectIdentifierText(child.Get()) == caption) return child;
    return nullptr;
}

std::wstring ObjectIdentifierText(IDispatch* item)
{
    const auto identifier = ComPtr<IDispatch>(item).As<IzpMSAATreeItemIdentifier>();
    if (!identifier) return {};
    ScopedVariant value;
    // A null BSTR is a valid empty string in COM, but building a wstring from a null pointer is
    // undefined, so it is caught here.
    if (FAILED(identifier->get_ObjectIdentifier(value.Ptr())) || value.Type() != VT_BSTR || !value.Get().bstrVal)
        return {};
    return value.Get().bstrVal;
}

}  // namespace zpBench
