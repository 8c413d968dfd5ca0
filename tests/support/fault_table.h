#pragma once
// Test support for the provider fault tables: the elements of a served window, into every one
// of which a fault goes, the lookup of a table's paths by name, and the reads that both
// tables' stories tell.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/element.h"
#include "fixtures/fixture_window.h"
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

// Numbers no sound provider answers, from the members whose answers are numbers.
struct OddNumber {
    const char* name;
    zpFixtures::Member member;
    std::function<void(zpFixtures::Element&)> misbehave;  // applied to every element, with a location or not
    // What the engine gets: what the member's plain failure gives, or else (the number claims
    // children that are not there) what a provider that never misbehaved gives.
    bool likeAFailure = true;
};

inline const std::vector<OddNumber>& OddNumbers()
{
    using zpFixtures::Element;
    using zpFixtures::Member;
    // Where an element without a location is said to be, so that every element answers oddly.
    static constexpr zpFixtures::Location kSomewhere{120, 120, 40, 20};
    static const std::vector<OddNumber> numbers = {
        {"a negative width", Member::Location,
         [](Element& e) {
             e.location = e.location.value_or(kSomewhere);
             e.location->width = -1 - e.location->width;
         }},
        {"a negative height", Member::Location,
         [](Element& e) {
             e.location = e.location.value_or(kSomewhere);
             e.location->height = -1;
         }},
        {"a size whose edges lie beyond 32 bits", Member::Location,
         [](Element& e) {
             e.location = e.location.value_or(kSomewhere);
             e.location->width = e.location->height = 0x7FFFFFFF;
         }},
        {"a height whose bottom edge lies beyond 32 bits", Member::Location,
         [](Element& e) {
             e.location = e.location.value_or(kSomewhere);
             e.location->top = kSomewhere.top;
             e.location->height = 0x7FFFFFFF - kSomewhere.top + 1;
         }},
        {"a negative child count", Member::ChildCount, [](Element& e) { e.extraChildCount = -1000; }},
        {"more children counted than there are", Member::ChildCount, [](Element& e) { e.extraChildCount = 3; }, false},
        {"a child count beyond any memory", Member::ChildCount, [](Element& e) { e.extraChildCount = 0x7FFFFFF0; },
         false},
    };
    return numbers;
}

// An odd number answered by every element of a served tree, changed on its GUI thread, and
// what each element answered before, put back there.
class OddNumberAnswers {
public:
    void Answer(const ServedElements& elements, const zpFixtures::FixtureWindow& host, const OddNumber& number)
    {
        host.Run([&] {
            elements.ForEachElement([&](zpFixtures::Element& e) {
                kept_.push_back({&e, e.location, e.extraChildCount});
                number.misbehave(e);
            });
        });
    }
    void PutBack(const zpFixtures::FixtureWindow& host)
    {
        host.Run([&] {
            for (const Kept& k : kept_) {
                k.element->location = k.location;
                k.element->extraChildCount = k.extraChildCount;
            }
        });
        kept_.clear();
    }

private:
    struct Kept {
        zpFixtures::Element* element;
        std::optional<zpFixtures::Location> location;
        LONG extraChildCount;
    };
    std::vector<Kept> kept_;
};

// What the run of a path with an odd number must tell, beside the runs of the same path with
// the member failing and healthy.
template <class Outcome>
void ExpectOddNumberStory(const OddNumber& number, const Outcome& failed, const Outcome& healthy, const Outcome& odd,
                          bool healsAsIfNeverFailed)
{
    EXPECT_GT(odd.calls, 0) << "the path never called the member";
    EXPECT_EQ(odd.faulty, number.likeAFailure ? failed.faulty : healthy.faulty) << "the misbehaving call";
    if (number.likeAFailure) {
        EXPECT_EQ(odd.healed, failed.healed) << "the next call, once the provider behaves";
    }
    if (healsAsIfNeverFailed || !number.likeAFailure) {
        EXPECT_EQ(odd.healed, healthy.healed) << "the next call must work as on a provider that never failed";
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
