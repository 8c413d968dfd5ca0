/*
 * Stands in for the engine: it loads the plug-in's DLL, initializes it with a host object, and
 * hands the two modules it registers to the load threads. Load comes first; after that, Start and
 * Finalize can alternate on the same loaded DLL, each Start with a new host object. The current
 * pair of modules is guarded by one lock, held only while the pair is replaced or copied and not
 * during calls into the plug-in.
 */
#include "stress/session.h"

#include <chrono>

#include "base/automation.h"
#include "host/child_objects.h"

namespace zpStress {
namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;

constexpr GUID kClassPatternOption = {0x113608F6, 0x48E7, 0x4F3E, {0x9C, 0x3D, 0xE5, 0x1E, 0x3D, 0x82, 0x72, 0x66}};
constexpr GUID kEnableOption = {0x3BAA9083, 0xAE46, 0x48CE, {0xBF, 0xF4, 0xA6, 0x56, 0xDE, 0xCF, 0x8E, 0x2F}};

}  // namespace

// Asks the one module for each of the four interfaces the engine uses. Start tests the result
// before calling through it.
EngineModule EngineModule::Of(IzpModule* module)
{
    const ComPtr<IzpModule> faces(module);
    return EngineModule{faces.As<IzpModuleObjects>(), faces.As<IzpModuleWindows>(), faces.As<IzpModuleControls>(),
                        faces.As<IzpModuleOptions>()};
}

ComPtr<IDispatch> EngineModule::WindowObject(HWND window) const
{
    ComPtr<IUnknown> object;
    // Anything but VARIANT_TRUE becomes a null object, so callers must expect null, for example
    // for a window that has gone.
    if (windows->GetWindowObject(reinterpret_cast<LONG_PTR>(window), object.Put()) != VARIANT_TRUE) return nullptr;
    return object.As<IDispatch>();
}

Items EngineModule::Children(IUnknown* object) const
{
    ScopedVariant children;
    if (objects->GetChildren(object, children.Ptr()) != VARIANT_TRUE) return {};
    return zpHost::ChildObjects(children.Get());
}

ComPtr<IDispatch> EngineModule::ObjectAt(IUnknown* start, POINT point) const
{
    LONG_PTR window = 0;
    ComPtr<IDispatch> found;
    // The window that the call also reports is dropped; only the object is returned.
    if (controls->GetObjectFromPoint(start, point.x, point.y, &window, found.Put()) != VARIANT_TRUE) return nullptr;
    return found;
}

void EngineModule::SetOption(const GUID& option, const VARIANT& value) const { options->SetOption(&option, value); }

std::wstring Session::Load(const std::wstring& productDirectory)
{
    if (FAILED(loader_.Load(productDirectory))) return L"the plug-in DLL does not load from " + productDirectory;
    readAccounting_ =
        reinterpret_cast<ZpReadAccountingFunction>(reinterpret_cast<void*>(GetProcAddress(loader_.Handle(), "ZpReadAccounting")));
    // Without the export the end state could not be checked, so a DLL that lacks it is refused
    // here.
    if (!readAccounting_) return L"the plug-in DLL has no accounting export (not the accounting product)";
    extension_ = loader_.ModuleInterface<IzpOpenAppHookExtension>();
    if (!extension_) return L"the plug-in gives no IzpOpenAppHookExtension";
    return {};
}

std::wstring Session::Start(const wchar_t* patterns)
{
    host_ = zpHost::MakeHostObject();
    ComPtr<IUnknown> host;
    host_->QueryInterface(IID_IUnknown, host.PutVoid());
    if (extension_->Initialize(host.Get()) != VARIANT_TRUE) return L"Initialize failed";
    const auto modules = host_->Registry()->RegisteredModules();
    // The modules are told apart only by their order of registration: the first is taken as the
    // tree module, the second as the legacy one.
    if (modules.size() != 2) return L"the plug-in did not register two modules";
    EngineModule tree = EngineModule::Of(modules[0].Get());
    EngineModule legacy = EngineModule::Of(modules[1].Get());
    if (!tree || !legacy) return L"a module lacks one of the engine's module interfaces";
    const ScopedVariant patternList = ScopedVariant::OfString(patterns);
    tree.SetOption(kClassPatternOption, patternList.Get());
    legacy.SetOption(kEnableOption, ScopedVariant::OfBool(true).Get());
    legacy.SetOption(kClassPatternOption, patternList.Get());
    // Published only once the options are set, so load threads calling Tree or Legacy meanwhile
    // get empty modules rather than half-configured ones.
    std::lock_guard<std::mutex> guard(lock_);
    tree_ = std::move(tree);
    legacy_ = std::move(legacy);
    return {};
}

double Session::Finalize()
{
    // Returns 0 before the first Start and on a repeated call, since the host object is reset
    // below. After a Start that failed part-way the host is still set, so the plug-in is finalized
    // then too.
    if (!extension_ || !host_) return 0;
    {
        // Emptied first, so that threads asking from now on get no module. Threads that took a
        // copy earlier may still be calling while Finalize runs, which is what the restart check
        // exercises.
        std::lock_guard<std::mutex> guard(lock_);
        tree_ = EngineModule{};
        legacy_ = EngineModule{};
    }
    // The clock starts after the lock is released, so waiting for it is not counted in the time
    // the checks judge.
    const auto start = std::chrono::steady_clock::now();
    extension_->Finalize();
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    host_.Reset();
    return taken.count();
}

void Session::Stop() noexcept
{
    // The order matters: the interface and the export's address both point into the DLL, so they
    // are dropped before it is unloaded.
    Finalize();
    extension_.Reset();
    readAccounting_ = nullptr;
    loader_.Unload();
}

EngineModule Session::Tree() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return tree_;
}

EngineModule Session::Legacy() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return legacy_;
}

// Still works after Finalize, which leaves the export's address in place, and gives false before a
// successful Load and after Stop.
bool Session::ReadAccounting(ZpAccounting& out) const { return readAccounting_ && SUCCEEDED(readAccounting_(&out)); }

}  // namespace zpStress
