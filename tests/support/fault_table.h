#pragma once
// Test support for the provider fault tables: the elements of a served window, into every one
// of which a fault goes, the lookup of a table's paths by name, and the reads that both
// tables' stories tell.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/element.h"
#include "tests/support/story.h"
#include "zpOpenAppServices.h"

namespace zpTest {

// The window object's tree and the client's (when the client is not inside the window
// object's): faults and call counts are kept per element. Serve names the two once they are
// made.
class ServedElements {
public:
    void Serve(zpFixtures::ElementPtr window, zpFixtures::ElementPtr client)
    {
        window_ = std::move(window);
        client_ = std::move(client);
    }

    template <class F>
    void ForEachElement(F&& visit) const
    {
        std::function<void(zpFixtures::Element&)> walk = [&](zpFixtures::Element& e) {
            visit(e);
            for (const zpFixtures::ElementPtr& child : e.Children()) walk(*child);
        };
        walk(*window_);
        if (client_->Parent() != window_.get()) walk(*client_);
    }
    void Inject(zpFixtures::Member member, zpFixtures::Fault kind) const
    {
        ForEachElement([&](zpFixtures::Element& e) { e.Inject(member, kind, E_FAIL); });
    }
    void Heal() const
    {
        ForEachElement([](zpFixtures::Element& e) { e.ClearFaults(); });
    }
    long Calls(zpFixtures::Member member) const
    {
        long calls = 0;
        ForEachElement([&](zpFixtures::Element& e) { calls += e.Calls(member); });
        return calls;
    }

private:
    zpFixtures::ElementPtr window_;
    zpFixtures::ElementPtr client_;
};

// What a member can answer besides a failure and a fault (a row's odd answers).
enum Odd { kNoOddAnswer = 0, kNullOut = 1, kWrongType = 2, kBoth = kNullOut | kWrongType };

// The misbehaviours a row runs: a real fault, then the odd answers its member can give.
inline std::vector<zpFixtures::Fault> MisbehavioursOf(int odd)
{
    std::vector<zpFixtures::Fault> kinds = {zpFixtures::Fault::AccessViolation};
    if (odd & kNullOut) kinds.push_back(zpFixtures::Fault::NullOut);
    if (odd & kWrongType) kinds.push_back(zpFixtures::Fault::WrongType);
    return kinds;
}

inline const char* KindName(zpFixtures::Fault kind)
{
    switch (kind) {
    case zpFixtures::Fault::None:
        return "healthy";
    case zpFixtures::Fault::AccessViolation:
        return "faulting";
    case zpFixtures::Fault::FailCode:
        return "failing";
    case zpFixtures::Fault::NullOut:
        return "null out value";
    case zpFixtures::Fault::WrongType:
        return "wrong VARIANT type";
    default:
        return "other";
    }
}

// The path of the table with that name (a test failure, and the first path, when none has it).
template <class Path>
const Path& PathNamed(const std::vector<Path>& paths, const std::string& name)
{
    for (const Path& path : paths) {
        if (name == path.name) return path;
    }
    ADD_FAILURE() << "no path " << name;
    return paths.front();
}

// What an object's control interface tells of its geometry.
inline void ReadGeometry(IzpObjectControl* control, Story& story)
{
    VARIANT_BOOL flag = 7;
    story.Result(control->get_Visible(&flag)) << static_cast<long>(flag) << L" ";
    story.Result(control->get_Enabled(&flag)) << static_cast<long>(flag) << L" ";
    story.Result(control->get_Focused(&flag)) << static_cast<long>(flag) << L" ";
    LONG value = 7;
    ULONG size = 7;
    story.Result(control->get_Left(&value)) << value << L" ";
    story.Result(control->get_Top(&value)) << value << L" ";
    story.Result(control->get_Width(&size)) << static_cast<long>(size) << L" ";
    story.Result(control->get_Height(&size)) << static_cast<long>(size) << L" ";
    story.Result(control->get_ScreenLeft(&value)) << value << L" ";
    story.Result(control->get_ScreenTop(&value)) << value << L" ";
}

}  // namespace zpTest
