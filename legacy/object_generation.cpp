/*
 * Lets a listed child find out whether its parent's record has moved on since the child was
 * listed. The record holds a counter and a set of keys; a listener notes the counter in Init, and
 * GetChanged later compares it and then looks up its own key. A new listing therefore has to
 * increment the counter before it creates listeners, and clear the old keys before it registers
 * new ones.
 */
#include "legacy/object_generation.h"

namespace zpMSAAHook {
namespace {

// A BSTR as _wcsicmp sees it: up to its first NUL.
std::wstring_view KeyText(BSTR key) noexcept
{
    const std::wstring_view whole(key, SysStringLen(key));
    // Without a NUL, find gives npos and substr keeps the whole text; a five-character key "ab",
    // NUL, "cd" becomes "ab".
    return whole.substr(0, whole.find(L'\0'));
}

}  // namespace

// ---- CzpMSAAObjectGeneration --------------------------------------------------------------

void STDMETHODCALLTYPE CzpMSAAObjectGeneration::IncGeneration() { InterlockedIncrement(&counter_); }

LONG STDMETHODCALLTYPE CzpMSAAObjectGeneration::GetGeneration() { return counter_; }

// The counter stays as it is, yet listeners of the current generation report a change until their
// key is registered again.
void STDMETHODCALLTYPE CzpMSAAObjectGeneration::Clear()
{
    BaseKF::CsLock hold(ObjectLock());
    keys_.clear();
    nullKeyRegistered_ = false;
}

void STDMETHODCALLTYPE CzpMSAAObjectGeneration::RegisterChild(BSTR key)
{
    BaseKF::CsLock hold(ObjectLock());
    if (!key) {
        nullKeyRegistered_ = true;
        return;
    }
    try {
        // Keys equal but for ASCII case share one entry, so registering "OK" and then "ok" leaves
        // a single key.
        keys_.emplace(KeyText(key));
    } catch (const std::bad_alloc&) {
        // The set is unchanged: the key simply is not registered.
    }
}

LONG STDMETHODCALLTYPE CzpMSAAObjectGeneration::CheckMoniker(BSTR key)
{
    BaseKF::CsLock hold(ObjectLock());
    if (!key) return nullKeyRegistered_ ? 1 : 0;
    // The transparent comparator lets the view be looked up directly, without building a
    // std::wstring that could fail to allocate.
    return keys_.find(KeyText(key)) != keys_.end() ? 1 : 0;
}

// ---- CzpMSAAObjectGenerationListener ------------------------------------------------------

void CzpMSAAObjectGenerationListener::Init(IzpMSAAObjectGeneration* record, BSTR key) noexcept
{
    record_ = BaseKF::ComPtr<IzpMSAAObjectGeneration>(record);
    seenGeneration_ = record ? record->GetGeneration() : 0;
    key_.Reset(key ? SysAllocStringLen(key, SysStringLen(key)) : nullptr);
    // Tells a failed copy from a key that was null to begin with; otherwise GetChanged would look
    // up the null key in its place.
    keyLost_ = key && !key_;
}

VARIANT_BOOL STDMETHODCALLTYPE CzpMSAAObjectGenerationListener::GetChanged()
{
    if (!record_ || keyLost_) return VARIANT_TRUE;
    // The counter decides before the key: a listener that saw 4 reports a change at 5, even if its
    // key was registered again.
    if (record_->GetGeneration() != seenGeneration_) return VARIANT_TRUE;
    return record_->CheckMoniker(key_.Get()) == 1 ? VARIANT_FALSE : VARIANT_TRUE;
}

HRESULT CreateObjectGeneration(IzpMSAAObjectGeneration** out) noexcept
{
    return BaseKF::CreateAndQuery<CzpMSAAObjectGeneration>(out);
}

HRESULT CreateObjectGenerationListener(IzpMSAAObjectGeneration* record, BSTR key,
                                       IzpMSAAObjectGenerationListener** out) noexcept
{
    return BaseKF::ComMethod(BaseKF::Out(out), [&] {
        auto listener = BaseKF::MakeObject<CzpMSAAObjectGenerationListener>();
        listener->Init(record, key);
        return listener->QueryInterface(__uuidof(IzpMSAAObjectGenerationListener), reinterpret_cast<void**>(out));
    });
}

}  // namespace zpMSAAHook
