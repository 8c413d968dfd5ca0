/*
 * Plays an application whose windows keep changing while others read them. The constructor makes
 * the forms, each an element tree shown by a fixture window on a GUI thread; StartChurn then
 * starts one worker thread that alters every form in each round and, if asked, replaces whole
 * forms. The list of forms, the request count of replaced forms and the callback are shared under
 * lock_. The worker uses the object until StopChurn has waited for its end, so that must come
 * before the forms go.
 */
#include "stress/churning_app.h"

#include <string>
#include <utility>

namespace zpStress {
namespace {

using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Location;

ElementPtr Full(LONG role, std::wstring name, Location at, LONG state = 0)
{
    ElementPtr element = Element::Object(role, std::move(name));
    element->location = at;
    element->state = state;
    return element;
}

ElementPtr Simple(LONG role, std::wstring name, Location at, LONG state = 0)
{
    ElementPtr element = Element::Simple(role, std::move(name));
    element->location = at;
    element->state = state;
    return element;
}

// A change every this many milliseconds on each form; a window remade every so many changes.
constexpr DWORD kChangePause = 3;
constexpr long kChangesPerRemake = 60;
// Every so many remade windows, the window's GUI thread ends with it and a new thread serves the
// new window, this many times at most (within the soak's warm-up of a minute's run): under Wine
// each apartment that ever served an object keeps an endpoint of the process's RPC server and a
// few handles for good, and past about sixty endpoints the server's thread fails its wait and
// ends, so that every later call between apartments waits for good. The other remade windows
// come back on the thread of the window they replace.
constexpr long kRemakesPerThreadEnd = 8;
constexpr long kMostThreadsEnded = 8;

}  // namespace

ChurningApp::ChurningApp(int windows)
{
    for (int i = 0; i < windows; ++i) forms_.push_back(MakeForm(i));
}

ChurningApp::~ChurningApp()
{
    // Must come first: the worker reads forms_ and would otherwise go on with an object that is
    // being destroyed. It also has to precede the lock, which the worker needs to finish its
    // round.
    StopChurn();
    std::lock_guard<std::mutex> guard(lock_);
    forms_.clear();
}

std::shared_ptr<ChurningApp::Form> ChurningApp::MakeForm(int index, std::shared_ptr<zpFixtures::GuiThread> thread)
{
    auto form = std::make_shared<Form>();
    // The thread is shared by reference count, so a form that takes over its predecessor's thread
    // keeps it running when the old form goes.
    form->thread = thread ? std::move(thread)
                          : std::make_shared<zpFixtures::GuiThread>(zpFixtures::Apartment::SingleThreaded,
                                                                    zpFixtures::ThreadWindow::MessageOnly);
    // Forms are staggered: index 2 gives 40 + 30 * 2 = 100 for both left and top.
    const LONG left = 40 + 30 * index, top = 40 + 30 * index;
    form->client = Full(ROLE_SYSTEM_CLIENT, L"Stress form", {left, top, 500, 400});
    ElementPtr list = Full(ROLE_SYSTEM_LIST, L"Items", {left + 10, top + 10, 150, 200}, STATE_SYSTEM_FOCUSABLE);
    for (int i = 0; i < 6; ++i)
        list->Add(Simple(ROLE_SYSTEM_LISTITEM, L"Item " + std::to_wstring(i), {left + 12, top + 12 + 20 * i, 130, 20},
                         i == 1 ? STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED : 0));
    form->list = form->client->Add(list);

    ElementPtr combo = Full(ROLE_SYSTEM_COMBOBOX, L"Country", {left + 200, top + 10, 200, 24});
    combo->Add(Full(ROLE_SYSTEM_TEXT, L"Country", {left + 200, top + 10, 180, 24}));
    combo->Add(Full(ROLE_SYSTEM_PUSHBUTTON, L"Open", {left + 380, top + 10, 20, 24}));
    // The drop-down list starts hidden, as in a closed combo box, and its items are given no
    // location.
    ElementPtr countries = Full(ROLE_SYSTEM_LIST, L"Countries", {left + 200, top + 34, 200, 60}, STATE_SYSTEM_INVISIBLE);
    for (const wchar_t* name : {L"Denmark", L"Norway", L"Sweden"}) countries->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, name));
    combo->Add(countries);
    form->client->Add(combo);

    ElementPtr tabs = Full(ROLE_SYSTEM_PAGETABLIST, L"Sections", {left + 200, top + 100, 240, 24});
    tabs->Add(Full(ROLE_SYSTEM_PAGETAB, L"General", {left + 200, top + 100, 80, 24}, STATE_SYSTEM_SELECTED));
    tabs->Add(Full(ROLE_SYSTEM_PAGETAB, L"Shipping", {left + 280, top + 100, 80, 24}));
    form->client->Add(tabs);

    form->client->Add(Full(ROLE_SYSTEM_CHECKBUTTON, L"Gift wrap", {left + 200, top + 140, 150, 20}, STATE_SYSTEM_CHECKED));
    form->client->Add(Full(ROLE_SYSTEM_CHECKBUTTON, L"Express", {left + 200, top + 160, 150, 20}, STATE_SYSTEM_MIXED));
    form->client->Add(Full(ROLE_SYSTEM_PUSHBUTTON, L"OK", {left + 300, top + 360, 80, 26}, STATE_SYSTEM_DEFAULT));
    // Must stay the last child of the client: Change takes the back of the children to rename this
    // button.
    form->client->Add(Simple(ROLE_SYSTEM_PUSHBUTTON, L"", {left + 390, top + 360, 80, 26}));

    zpFixtures::WindowLayout layout;
    layout.className = ChurningApp::kClassName;
    layout.title = L"Stress form " + std::to_wstring(index);
    layout.bounds = {left, top, 500, 400};
    layout.client = form->client;
    zpFixtures::FrameParts parts;
    // Odd forms get a menu bar and even ones do not, so two or more windows cover both kinds.
    parts.menuBar = index % 2 == 1;
    layout.window = zpFixtures::MakeWindowObject(layout.title, parts, form->client);
    // Made last, when the tree is complete, so that no request can meet a half-built form.
    form->window = std::make_unique<zpFixtures::FixtureWindow>(layout, *form->thread);
    return form;
}

void ChurningApp::Change(Form& form, std::mt19937& random)
{
    // One random number decides everything: pick % 6 the kind of change, pick / 8 the item, and
    // single bits the direction or name. With 6 items, 100 gives kind 4 and item 12 % 6 = 0, so
    // the first item is hidden or shown.
    const unsigned pick = random();
    form.window->Run([&form, pick] {
        Element& list = *form.list;
        const auto& items = list.Children();
        // The test keeps an empty list from a division by zero; the cases that need an item check
        // for one themselves.
        const size_t at = items.empty() ? 0 : pick / 8 % items.size();
        switch (pick % 6) {
        case 0:
            // Together with the lower limit in the next case this keeps the list, which starts
            // with 6 items, between 2 and 12.
            if (items.size() < 12)
                list.Insert(at, Simple(ROLE_SYSTEM_LISTITEM, L"Added " + std::to_wstring(pick % 100),
                                       {list.location->left + 2, list.location->top + 2, 130, 20}));
            break;
        case 1:
            if (items.size() > 2) items[at]->Remove();
            break;
        case 2:
            if (!items.empty()) items[at]->name = L"Renamed " + std::to_wstring(pick % 100);
            break;
        case 3:
            // Moves the item by the height of one row: 69 is kind 3 with bit 64 set and moves it
            // down by 20, while 3 moves it up.
            if (!items.empty() && items[at]->location) items[at]->location->top += (pick & 64) ? 20 : -20;
            break;
        case 4:
            if (!items.empty()) items[at]->SetHidden(!(items[at]->state & STATE_SYSTEM_INVISIBLE));
            break;
        default:
            // Switches the last button between having a name and having none: 131 is kind 5 with
            // bit 128 set and clears it, 5 sets it.
            form.client->Children().back()->name = (pick & 128) ? L"" : L"Named";
            break;
        }
    });
    // Counts the attempt, even when a limit on the list's size left the form as it was.
    ++changes_;
}

void ChurningApp::StartChurn(bool remakeWindows)
{
    // A second start while the worker's handle is held does nothing, and its remakeWindows is
    // ignored.
    if (churn_) return;
    // Both flags are set before the thread is created, since it reads them from its first round
    // on.
    stop_ = false;
    remakeWindows_ = remakeWindows;
    churn_.Reset(CreateThread(nullptr, 0, ChurnMain, this, 0, nullptr));
}

void ChurningApp::StopChurn()
{
    if (!churn_) return;
    stop_ = true;
    // Waits for the round in progress, including the callback for a window that has gone. That
    // callback runs on the worker, so calling StopChurn from it would wait for itself forever.
    WaitForSingleObject(churn_.Get(), INFINITE);
    churn_.Reset();
}

void ChurningApp::OnWindowGone(std::function<void(HWND)> gone)
{
    std::lock_guard<std::mutex> guard(lock_);
    windowGone_ = std::move(gone);
}

// The handles are a snapshot: while windows are being remade, one may be gone before the caller
// uses it.
std::vector<HWND> ChurningApp::Windows() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<HWND> windows;
    for (const auto& form : forms_) windows.push_back(form->window->Hwnd());
    return windows;
}

long ChurningApp::ServedBy(const Form& form)
{
    long served = 0;
    for (LONG objectId : {OBJID_CLIENT, OBJID_WINDOW, OBJID_NATIVEOM}) served += form.window->ObjectRequests(objectId);
    return served;
}

long ChurningApp::ObjectsServed() const
{
    std::lock_guard<std::mutex> guard(lock_);
    // Starts from the requests of the replaced forms, so the total does not drop when a form is
    // swapped out.
    long served = servedByRemade_;
    for (const auto& form : forms_) served += ServedBy(*form);
    return served;
}

DWORD WINAPI ChurningApp::ChurnMain(void* argument)
{
    auto& self = *static_cast<ChurningApp*>(argument);
    // The fixed seed gives the same sequence of numbers in every run; how the changes fall between
    // the readers' calls still varies.
    std::mt19937 random(12345);
    for (long round = 1; !self.stop_; ++round) {
        std::vector<std::shared_ptr<Form>> forms;
        {
            std::lock_guard<std::mutex> guard(self.lock_);
            // The copy keeps the forms alive through the round and lets the changes run without
            // the lock, so Windows and ObjectsServed need not wait for them.
            forms = self.forms_;
        }
        for (const auto& form : forms) self.Change(*form, random);
        // Rounds count from 1, so the first remake comes in round 60 and not at once. Between
        // remakes lie 60 pauses of 3 ms, nominally 180 ms.
        if (self.remakeWindows_ && round % kChangesPerRemake == 0) {
            // The old form goes outside the lock: its window, and its thread when the new form
            // has a thread of its own, end in the destructor.
            const size_t index = random() % forms.size();
            // remakes_ is raised at the end of the block, so the very first remake, number 0, ends
            // a thread, then 8, 16 and so on up to 56, which makes the eight allowed.
            const bool endsThread = self.remakes_ % kRemakesPerThreadEnd == 0 && self.threadsEnded_ < kMostThreadsEnded;
            if (endsThread) ++self.threadsEnded_;
            std::shared_ptr<Form> remade =
                MakeForm(static_cast<int>(index), endsThread ? nullptr : forms[index]->thread);
            const HWND gone = forms[index]->window->Hwnd();
            std::function<void(HWND)> tell;
            {
                std::lock_guard<std::mutex> guard(self.lock_);
                std::swap(self.forms_[index], remade);
                // After the swap remade holds the old form. Adding its count under the same lock
                // keeps ObjectsServed from missing it or counting it twice.
                self.servedByRemade_ += ServedBy(*remade);
                tell = self.windowGone_;
            }
            // The local copy holds the old form too. Both references must go before the callback,
            // or it would report a window that still exists.
            forms.clear();
            remade.reset();
            // Called without the lock, so the callback may itself call Windows or ObjectsServed;
            // with lock_ held, either would deadlock.
            if (tell) tell(gone);
            ++self.remakes_;
        }
        Sleep(kChangePause);
    }
    return 0;
}

}  // namespace zpStress
