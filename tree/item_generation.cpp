#include "tree/item_generation.h"

#include "base/thread_calls/window_thread_call.h"
#include "msaa/children.h"

using namespace zpMSAA;

namespace zpMSAAHook {
namespace {

constexpr wchar_t kInvalidContent[] = L"!!!INVALIDHASH";

}  // namespace

CzpMSAAItemGeneration::CzpMSAAItemGeneration(HWND pivotWindow, const std::vector<CMSAAElementRef>& parents)
    : pivotWindow_(pivotWindow), parents_(parents)
{
}

LONG CzpMSAAItemGeneration::GetGeneration() { return InterlockedCompareExchange(&generation_, 0, 0); }

void CzpMSAAItemGeneration::Invalidate()
{
    InterlockedIncrement(&generation_);
    // The number has moved already; a content that cannot be made only costs the next
    // CheckChanged its own increment.
    BaseKF::ValueBoundary(0, [&] {
        auto invalid = BaseKF::UniqueBstr::From(kInvalidContent);
        BaseKF::CsLock hold(contentLock_);
        content_ = std::move(invalid);
        return 0;
    });
}

void CzpMSAAItemGeneration::SetValue(BSTR content)
{
    BaseKF::ValueBoundary(0, [&] {
        BaseKF::CsLock hold(contentLock_);
        if (content == content_.Get()) return 0;
        content_.Reset(content ? BaseKF::UniqueBstr::From({content, SysStringLen(content)}).Release() : nullptr);
        return 0;
    });
}

VARIANT_BOOL CzpMSAAItemGeneration::CheckChanged()
{
    return BaseKF::ValueBoundary(VARIANT_FALSE, [&] {
        BaseKF::UniqueBstr signature;
        // A thread that does not take the listing says nothing about the children: the content
        // stays, so that the next check compares with what was really listed.
        if (!CurrentSignature(signature)) return VARIANT_FALSE;
        BaseKF::CsLock hold(contentLock_);
        if (VarBstrCmp(signature.Get(), content_.Get(), LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ))
            return VARIANT_FALSE;
        const bool hadContent = content_.Length() > 0;
        content_ = std::move(signature);
        if (!hadContent) return VARIANT_FALSE;
        InterlockedIncrement(&generation_);
        return VARIANT_TRUE;
    });
}

bool CzpMSAAItemGeneration::CurrentSignature(BaseKF::UniqueBstr& signature) const
{
    signature.Reset();
    if (!BaseKF::WindowStepThread(pivotWindow_)) return true;
    return BaseKF::RunStepOnWindowThread(pivotWindow_, [&] {
        std::vector<CMSAAElementRef> children;
        MSAACollectChildren(parents_, children, &signature);
    });
}

BaseKF::ComPtr<IzpGeneration> CreateItemGeneration(HWND pivotWindow, const std::vector<CMSAAElementRef>& parents)
{
    BaseKF::ComPtr<IzpGeneration> generation;
    BaseKF::ThrowIfFailed(BaseKF::CreateAndQuery<CzpMSAAItemGeneration>(generation.Put(), pivotWindow, parents));
    return generation;
}

}  // namespace zpMSAAHook
