#pragma once
// The objects that a walk of a structure someone else controls has met. Such a structure may
// list an object below itself (a cycle); a walk that goes on only from objects met for the
// first time ends on every input, and on an acyclic one it meets what it met before.
// Each member is held with a reference, so that its address cannot be taken by another
// object while the walk runs.

#include <unknwn.h>
#include <unordered_map>

#include "base/com_ptr.h"

namespace BaseKF {

template <class T, class Mark = bool>
class VisitedSet {
public:
    // True when the object had not been met; it is a member from then on, with mark.
    bool Insert(T* object, Mark mark = Mark())
    {
        if (!object) return false;
        auto [entry, inserted] = members_.try_emplace(object);
        if (inserted) entry->second = Member{ComPtr<T>(object), mark};
        return inserted;
    }

    // The member's mark, or null when the object was not met.
    Mark* Find(T* object)
    {
        const auto entry = members_.find(object);
        return entry == members_.end() ? nullptr : &entry->second.mark;
    }

private:
    struct Member {
        ComPtr<T> held;
        Mark mark;
    };
    std::unordered_map<T*, Member> members_;
};

}  // namespace BaseKF
