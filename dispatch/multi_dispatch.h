#pragma once
// One IDispatch over all the automation-described interfaces of an object. A class derives
// once from CMultiDispatchRoot (before its interface bases) and once from
// IDispatchMultiImpl<Class, Interface> per interface; each such base adds a node to the root's
// list while the object is constructed. Nodes go to the front, so the list is searched from
// the last-declared interface base to the first; the first interface that knows a name or a
// DISPID takes it. The type information of each interface comes from the type-library
// registry, shared by all objects of one instantiation through one cell.

#include <oaidl.h>

#include <atomic>
#include <type_traits>

#include "dispatch/type_library_registry.h"

namespace zpOpenAppHook {

struct DispatchNode {
    const IID* iid;
    TypeInfoCell* cell;
    DispatchNode* next;
    IUnknown* face;  // the object's own face of the interface, which is this node's base
};

class CMultiDispatchRoot {
public:
    CMultiDispatchRoot() noexcept = default;
    CMultiDispatchRoot(const CMultiDispatchRoot&) = delete;
    CMultiDispatchRoot& operator=(const CMultiDispatchRoot&) = delete;

    void AddDispatchNode(DispatchNode* node) noexcept
    {
        node->next = head_;
        head_ = node;
    }

    HRESULT MultiGetTypeInfoCount(UINT* count) const noexcept;
    HRESULT MultiGetTypeInfo(UINT index, ITypeInfo** out) const noexcept;
    HRESULT MultiGetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const noexcept;
    // face: the IDispatch face on which the call arrived; each node's interface is queried
    // from it.
    HRESULT MultiInvoke(IUnknown* face, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) const noexcept;

private:
    // Member ids whose first serving node was found, so that a repeated Invoke makes no search.
    // Each slot is written once: a thread claims it by setting its node, then publishes the
    // id; a reader that finds the id finds the node set. Ids beyond the slots are searched for
    // on every call. ownFace is set once the node's interface was queried and the object
    // answered with the node's own face: an object's answer for its own bases does not change,
    // so later calls use that face without querying.
    struct ServedMember {
        std::atomic<const DispatchNode*> node{nullptr};
        std::atomic<DISPID> id{DISPID_UNKNOWN};
        std::atomic<bool> ownFace{false};
    };

    // The first node in search order whose interface declares the member id: where a search
    // for it starts, since every node before it would pass the call over. slot: the member's
    // slot, null when none was free.
    const DispatchNode* FirstServing(DISPID id, ServedMember*& slot) const noexcept;

    // Built while the object is constructed, read-only afterwards: needs no lock.
    DispatchNode* head_ = nullptr;
    mutable ServedMember served_[4];
};

template <class Class, class Interface>
class DispatchMultiNode : public Interface {
public:
    using ExposedInterface = Interface;

protected:
    DispatchMultiNode() noexcept
    {
        node_ = DispatchNode{&__uuidof(Interface), nullptr, nullptr, static_cast<Interface*>(this)};
        TypeInfoCell* cell = SharedCell();
        if (!cell) {
            if (FAILED(CreateTypeInfoCell(__uuidof(Interface), &cell))) return;
            // Two objects made at once may each create a cell; both are valid, one is kept.
            auto* kept = static_cast<TypeInfoCell*>(
                InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&s_cell), cell, nullptr));
            if (kept) cell = kept;
        }
        node_.cell = cell;
        Root().AddDispatchNode(&node_);
    }

    CMultiDispatchRoot& Root() noexcept { return *static_cast<Class*>(this); }

private:
    static TypeInfoCell* SharedCell() noexcept
    {
        return static_cast<TypeInfoCell*>(InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&s_cell), nullptr, nullptr));
    }

    DispatchNode node_;
    // The cell of this instantiation; set once (interlocked), null until the type
    // information was found.
    static inline TypeInfoCell* volatile s_cell = nullptr;
};

// Where Interface is not an IDispatch, the base only adds its node: its members are reached
// through the object's other IDispatch faces.
template <class Class, class Interface, bool = std::is_base_of_v<IDispatch, Interface>>
class IDispatchMultiImpl : public DispatchMultiNode<Class, Interface> {
};

template <class Class, class Interface>
class IDispatchMultiImpl<Class, Interface, true> : public DispatchMultiNode<Class, Interface> {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override { return this->Root().MultiGetTypeInfoCount(count); }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** out) override { return this->Root().MultiGetTypeInfo(index, out); }
    // The IID and the locale are not examined.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        return this->Root().MultiGetIDsOfNames(names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                        UINT* argumentError) override
    {
        return this->Root().MultiInvoke(static_cast<Interface*>(this), id, flags, params, result, exception, argumentError);
    }
};

}  // namespace zpOpenAppHook
