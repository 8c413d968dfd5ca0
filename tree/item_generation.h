#pragma once
// The item generation: the counter through which the children of one tree item learn that
// their parent's children changed. The parent item owns it as its children generation; every
// child made by a listing keeps it with the number it had then, and exists only while the
// number has not moved. The number moves on Invalidate (the parent died, or a listing found new
// children) and when CheckChanged finds that the children signature differs from the content.

#include <windows.h>
#include <vector>

#include "base/automation.h"
#include "base/com_object.h"
#include "msaa/element_ref.h"
#include "zpMSAAAppHook.h"

namespace zpMSAAHook {

class CzpMSAAItemGeneration : public BaseKF::ObjectRoot, public BaseKF::Implements<IzpGeneration, IzpGenerationContent> {
public:
    // Each parent reference is copied on the creating thread.
    CzpMSAAItemGeneration(HWND pivotWindow, const std::vector<zpMSAA::CMSAAElementRef>& parents);

    // IzpGeneration
    STDMETHODIMP_(LONG) GetGeneration() override;
    STDMETHODIMP_(void) Invalidate() override;
    STDMETHODIMP_(VARIANT_BOOL) CheckChanged() override;

    // IzpGenerationContent
    STDMETHODIMP_(void) SetValue(BSTR content) override;

private:
    // The children signature of the parents, collected on the pivot window's thread: null once
    // the window is gone (its children are); false when its thread does not take the step (its
    // children are unknown).
    bool CurrentSignature(BaseKF::UniqueBstr& signature) const;

    // Interlocked only.
    volatile LONG generation_ = 0;
    // Read-only after construction.
    const HWND pivotWindow_;
    const std::vector<zpMSAA::CMSAAElementRef> parents_;
    // contentLock_ guards content_: SetValue (pivot thread) and CheckChanged (any thread) both
    // replace it.
    BaseKF::CriticalSection contentLock_;
    BaseKF::UniqueBstr content_;

public:
    using InterfaceEntries = Implements::Map;
};

// A new generation for the children of the given parents, one reference for the caller.
// Throws on failure.
BaseKF::ComPtr<IzpGeneration> CreateItemGeneration(HWND pivotWindow, const std::vector<zpMSAA::CMSAAElementRef>& parents);

}  // namespace zpMSAAHook
