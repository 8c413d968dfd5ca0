#include "msaa/element_ref.h"

#include <utility>

#include "base/global_interface_table.h"
#include "base/hresult.h"

namespace zpMSAA {

using BaseKF::ComPtr;
using BaseKF::UniqueBstr;

CMSAAElementRef::CMSAAElementRef() noexcept : ownerThread_(GetCurrentThreadId()) {}

CMSAAElementRef::CMSAAElementRef(IAccessible* object, LONG childId) : CMSAAElementRef()
{
    direct_ = ComPtr<IAccessible>(object);
    Register(object);
    childId_ = childId;
}

CMSAAElementRef::CMSAAElementRef(const CMSAAElementRef& other) : CMSAAElementRef()
{
    if (other.ownerThread_ == ownerThread_) direct_ = other.direct_;
    const ComPtr<IAccessible> object = other.GetAccessible();
    Register(object.Get());
    childId_ = other.childId_;
    if (other.identity_) identity_.Reset(UniqueBstr::From(other.identity_.View()).Release());
}

CMSAAElementRef& CMSAAElementRef::operator=(const CMSAAElementRef& other)
{
    if (this != &other) CMSAAElementRef(other).Swap(*this);
    return *this;
}

CMSAAElementRef::CMSAAElementRef(CMSAAElementRef&& other) noexcept : CMSAAElementRef()
{
    Swap(other);
}

CMSAAElementRef& CMSAAElementRef::operator=(CMSAAElementRef&& other) noexcept
{
    CMSAAElementRef(std::move(other)).Swap(*this);
    return *this;
}

CMSAAElementRef::~CMSAAElementRef()
{
    cookie_.Reset();
}

void CMSAAElementRef::Swap(CMSAAElementRef& other) noexcept
{
    direct_.Swap(other.direct_);
    std::swap(cookie_, other.cookie_);
    std::swap(childId_, other.childId_);
    std::swap(identity_, other.identity_);
    std::swap(ownerThread_, other.ownerThread_);
}

ComPtr<IAccessible> CMSAAElementRef::GetAccessible() const noexcept
{
    if (direct_ && GetCurrentThreadId() == ownerThread_) return direct_;
    return BaseKF::GitGet<IAccessible>(Cookie());
}

void CMSAAElementRef::Register(IAccessible* object)
{
    cookie_.Reset();
    cookie_ = MSAARegisterElement(object, ownerThread_);
}

}  // namespace zpMSAA
