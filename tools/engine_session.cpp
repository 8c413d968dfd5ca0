/*
 * Loads the plug-in into this process, starts it with a host object and keeps the modules it
 * registered. The constructor goes through load, extension interface, Initialize and registry in
 * that order and turns a failure into an InspectError. Stop takes the session down again and
 * serves both the destructor and a failed Initialize. The option setters are static and act on one
 * module, whose session must still be running.
 */
#include "tools/engine_session.h"

#include <filesystem>
#include <system_error>

#include "base/automation.h"
#include "tools/inspect_error.h"
#include "tools/program_files.h"
#include "tools/system_text.h"

namespace zpInspect {
namespace {

namespace fs = std::filesystem;

// {113608F6-48E7-4F3E-9C3D-E51E3D827266}
constexpr GUID kClassPatternOption = {0x113608F6, 0x48E7, 0x4F3E, {0x9C, 0x3D, 0xE5, 0x1E, 0x3D, 0x82, 0x72, 0x66}};
// {3BAA9083-AE46-48CE-BFF4-A656DECF8E2F}
constexpr GUID kEnableOption = {0x3BAA9083, 0xAE46, 0x48CE, {0xBF, 0xF4, 0xA6, 0x56, 0xDE, 0xCF, 0x8E, 0x2F}};
// {FB1CAF99-7FA6-447C-B963-D862CA8BFF89}
constexpr GUID kCallTimeoutOption = {0xFB1CAF99, 0x7FA6, 0x447C, {0xB9, 0x63, 0xD8, 0x62, 0xCA, 0x8B, 0xFF, 0x89}};

BaseKF::ComPtr<IzpModuleOptions> OptionsOf(const BaseKF::ComPtr<IzpModule>& module)
{
    auto options = module.As<IzpModuleOptions>();
    // Throwing here lets the setters use the result without a null test.
    if (!options) throw InspectError(ExitCode::PluginFailed, L"the module takes no options (no IzpModuleOptions)");
    return options;
}

constexpr wchar_t kPluginName[] = L"zpMSAAAppHook.dll";
constexpr wchar_t kEngineTypeLibrary[] = L"zpOpenAppServices.tlb";

std::wstring DllsBesides(const fs::path& extensions)
{
    std::wstring found;
    std::error_code ec;
    // With the error code overload a missing directory gives an empty loop, and so an empty
    // string, instead of an exception.
    for (const auto& entry : fs::directory_iterator(extensions, ec)) {
        if (entry.path().extension() != L".dll") continue;
        if (!found.empty()) found += L", ";
        found += entry.path().filename().wstring();
    }
    return found;
}

// Why the plug-in did not load from the product directory.
std::wstring ExplainLoadFailure(const std::wstring& product, HRESULT hr)
{
    const fs::path extensions = fs::path(product) / L"Extensions";
    const fs::path plugin = extensions / kPluginName;
    std::error_code ec;
    // The checks go from the outside in, product directory, plug-in file, type library, so the
    // message names the first thing absent. The system's text for hr is used when all three exist.
    if (!fs::is_directory(product, ec)) return L"the product directory " + product + L" does not exist";
    if (!fs::exists(plugin, ec)) {
        std::wstring message = L"no plug-in at " + plugin.wstring();
        const std::wstring others = DllsBesides(extensions);
        if (!others.empty())
            message += L" (found " + others + L"; the engine loads the plug-in only under the name " + kPluginName + L")";
        return message;
    }
    if (!fs::exists(extensions / kEngineTypeLibrary, ec))
        return L"the plug-in refused to load: the engine's type library " + (extensions / kEngineTypeLibrary).wstring() +
               L" is missing";
    return L"the plug-in " + plugin.wstring() + L" did not load: " + SystemTextWithCode(hr);
}

}  // namespace

EngineSession::EngineSession(const std::wstring& productDirectory)
{
    const HRESULT hr = loader_.Load(productDirectory);
    if (FAILED(hr)) throw InspectError(ExitCode::PluginFailed, ExplainLoadFailure(productDirectory, hr));
    extension_ = loader_.ModuleInterface<IzpOpenAppHookExtension>();
    if (!extension_)
        throw InspectError(ExitCode::PluginFailed, L"the plug-in's GetModuleIntf handed out no IzpOpenAppHookExtension");
    host_ = zpHost::MakeHostObject();
    started_ = extension_->Initialize(host_->Identity()) == VARIANT_TRUE;
    if (!started_) {
        // The destructor does not run when a constructor throws, so the cleanup is called here.
        // started_ is false, so Stop skips Finalize.
        Stop();
        throw InspectError(ExitCode::PluginFailed, L"the plug-in's Initialize failed");
    }
    modules_ = host_->Registry()->RegisteredModules();
}

EngineSession::~EngineSession() { Stop(); }

void EngineSession::Stop() noexcept
{
    // The order matters: releasing a module, calling Finalize and releasing the extension all run
    // plug-in code, so they come before Unload. Clearing started_ and the pointers makes a second
    // call skip Finalize.
    modules_.clear();
    if (started_ && extension_) extension_->Finalize();
    started_ = false;
    extension_ = nullptr;
    host_ = nullptr;
    loader_.Unload();
}

void EngineSession::SetClassPatterns(const BaseKF::ComPtr<IzpModule>& module, const std::wstring& patterns)
{
    BaseKF::ScopedVariant value = BaseKF::ScopedVariant::OfString(patterns);
    OptionsOf(module)->SetOption(&kClassPatternOption, value.Get());
}

void EngineSession::SetEnabled(const BaseKF::ComPtr<IzpModule>& module, bool enabled)
{
    // The temporary variant lives until the end of the full expression, so it is still there
    // during SetOption.
    OptionsOf(module)->SetOption(&kEnableOption, BaseKF::ScopedVariant::OfBool(enabled).Get());
}

void EngineSession::SetCallTimeout(const BaseKF::ComPtr<IzpModule>& module, unsigned long milliseconds)
{
    // The option travels as a signed 32-bit number, so the time-out has to stay within 2147483647
    // ms.
    BaseKF::ScopedVariant value = BaseKF::ScopedVariant::OfI4(static_cast<LONG>(milliseconds));
    OptionsOf(module)->SetOption(&kCallTimeoutOption, value.Get());
}

std::wstring EngineSession::DefaultProductDirectory()
{
    // parent_path works on the text alone: C:\app\build gives C:\app\product, while a trailing
    // backslash would give C:\app\build\product.
    return (fs::path(ThisProgramDirectory()).parent_path() / L"product").wstring();
}

}  // namespace zpInspect
