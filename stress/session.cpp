#include "stress/session.h"

#include <chrono>

#include "base/automation.h"

namespace zpStress {
namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;

constexpr GUID kClassPatternOption = {0x113608F6, 0x48E7, 0x4F3E, {0x9C, 0x3D, 0xE5, 0x1E, 0x3D, 0x82, 0x72, 0x66}};

}  // namespace

ComPtr<IDispatch> TreeModule::WindowObject(HWND window) const
{
    ComPtr<IUnknown> object;
    if (windows->GetWindowObject(reinterpret_cast<LONG_PTR>(window), object.Put()) != VARIANT_TRUE) return nullptr;
    return object.As<IDispatch>();
}

Items TreeModule::Children(IUnknown* object) const
{
    Items items;
    ScopedVariant children;
    if (objects->GetChildren(object, children.Ptr()) != VARIANT_TRUE || children.Type() != (VT_ARRAY | VT_DISPATCH))
        return items;
    SAFEARRAY* array = children.Get().parray;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) return items;
    auto* elements = static_cast<IDispatch**>(data);
    for (LONG i = 0; i <= upper - lower; ++i) items.emplace_back(elements[i]);
    SafeArrayUnaccessData(array);
    return items;
}

void TreeModule::SetClassPatterns(const wchar_t* patterns) const
{
    const ScopedVariant value = ScopedVariant::OfString(patterns);
    options->SetOption(&kClassPatternOption, value.Get());
}

std::wstring Session::Load(const std::wstring& productDirectory)
{
    if (FAILED(loader_.Load(productDirectory))) return L"the plug-in DLL does not load from " + productDirectory;
    readAccounting_ =
        reinterpret_cast<ZpReadAccountingFunction>(reinterpret_cast<void*>(GetProcAddress(loader_.Handle(), "ZpReadAccounting")));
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
    if (modules.empty()) return L"the plug-in registered no module";
    TreeModule tree{modules.front().As<IzpModuleObjects>(), modules.front().As<IzpModuleWindows>(),
                    modules.front().As<IzpModuleOptions>()};
    if (!tree) return L"the first module is no tree module";
    tree.SetClassPatterns(patterns);
    std::lock_guard<std::mutex> guard(lock_);
    tree_ = std::move(tree);
    return {};
}

double Session::Finalize()
{
    if (!extension_ || !host_) return 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        tree_ = TreeModule{};
    }
    const auto start = std::chrono::steady_clock::now();
    extension_->Finalize();
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    host_.Reset();
    return taken.count();
}

void Session::Stop() noexcept
{
    Finalize();
    extension_.Reset();
    readAccounting_ = nullptr;
    loader_.Unload();
}

TreeModule Session::Tree() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return tree_;
}

bool Session::ReadAccounting(ZpAccounting& out) const { return readAccounting_ && SUCCEEDED(readAccounting_(&out)); }

std::wstring ObjectIdentifierText(IDispatch* item)
{
    const auto identifier = ComPtr<IDispatch>(item).As<IzpMSAATreeItemIdentifier>();
    if (!identifier) return {};
    ScopedVariant value;
    if (FAILED(identifier->get_ObjectIdentifier(value.Ptr())) || value.Type() != VT_BSTR || !value.Get().bstrVal)
        return {};
    return value.Get().bstrVal;
}

}  // namespace zpStress
