/*
 * Calls a scripted object's members by name and turns the results into values a test can compare.
 * Call does the IDispatch work and leaves a failure to its caller in hr. Get goes through Call and
 * makes any result but S_OK a test failure, and GetObject and GetText read through Get.
 */
#include "tests/legacy/legacy_test_support.h"

namespace zpTest {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;

ScopedVariant Call(IDispatch* object, const wchar_t* member, WORD flags, const std::vector<ScopedVariant>& arguments,
                   HRESULT& hr)
{
    ScopedVariant result;
    hr = E_POINTER;
    if (!object) return result;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR name = const_cast<LPOLESTR>(member);
    hr = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return result;
    // Invoke takes the arguments last to first.
    std::vector<VARIANT> reversed;
    // These are plain copies of the VARIANTs: arguments still owns their strings and objects, so
    // they are not cleared here.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) reversed.push_back(it->Get());
    // A property put names its value, as a script's assignment does.
    DISPID put = DISPID_PROPERTYPUT;
    // After the reversal the new value, a script's last argument, comes first, where Invoke
    // expects the named one.
    const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0 && !reversed.empty();
    DISPPARAMS params{reversed.data(), isPut ? &put : nullptr, static_cast<UINT>(reversed.size()), isPut ? 1u : 0u};
    EXCEPINFO exception{};
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result.Ptr(), &exception, nullptr);
    // The caller of Invoke owns these strings; those not filled in are still null, which
    // SysFreeString accepts.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return result;
}

ScopedVariant Get(IDispatch* object, const wchar_t* member, const std::vector<ScopedVariant>& arguments)
{
    HRESULT hr = E_FAIL;
    ScopedVariant result = Call(object, member, DISPATCH_PROPERTYGET, arguments, hr);
    EXPECT_EQ(hr, S_OK) << "reading " << std::string(member, member + wcslen(member));
    return result;
}

ComPtr<IDispatch> GetObject(IDispatch* object, const wchar_t* member, const std::vector<ScopedVariant>& arguments)
{
    ScopedVariant value = Get(object, member, arguments);
    if (value.Type() != VT_DISPATCH || !value.Get().pdispVal) {
        ADD_FAILURE() << "no object from " << std::string(member, member + wcslen(member));
        return nullptr;
    }
    return ComPtr<IDispatch>(value.Get().pdispVal);
}

std::wstring GetText(IDispatch* object, const wchar_t* member)
{
    ScopedVariant value = Get(object, member);
    // Another type shows up as its number, such as "<3>" for VT_I4, so a comparison fails with a
    // readable text.
    if (value.Type() != VT_BSTR) return L"<" + std::to_wstring(value.Type()) + L">";
    return std::wstring(value.Get().bstrVal ? value.Get().bstrVal : L"", SysStringLen(value.Get().bstrVal));
}

}  // namespace zpTest
