/*
 * Turns an element's role and cleaned name into the values that identify its tree item. A
 * captioned element is identified by its caption plus a group index, a nameless one by its control
 * index. A nameless window gets no identifier: it stays VT_EMPTY.
 */
#include "tree/naming.h"

#include <string>

#include "msaa/caption_cleaning.h"
#include "msaa/element_search.h"
#include "msaa/guarded_reads.h"
#include "msaa/role_tables.h"

using namespace zpMSAA;

namespace zpMSAAHook {
namespace {

bool OnlySpaces(std::wstring_view text)
{
    return text.find_first_not_of(L' ') == std::wstring_view::npos;
}

BaseKF::UniqueBstr CaptionOfName(BaseKF::UniqueBstr name, LONG role)
{
    BaseKF::UniqueBstr caption = MSAAStripCaptionSuffix(role, std::move(name));
    if (!caption || OnlySpaces(caption.View())) return {};
    return caption;
}

}  // namespace

BaseKF::UniqueBstr ElementCaption(IAccessible* object, LONG childId, LONG role)
{
    BaseKF::UniqueBstr name;
    MSAAGetName(object, childId, name);
    return CaptionOfName(std::move(name), role);
}

ItemNaming NameElement(IAccessible* object, LONG childId, LONG role, CSiblingNameRegistry* siblings,
                       MSAAElementReads* reads)
{
    ItemNaming naming;
    naming.typeName = MSAAGetTypeName(role);
    BaseKF::UniqueBstr caption = reads && reads->nameRead ? CaptionOfName(std::move(reads->name), role)
                                                          : ElementCaption(object, childId, role);
    naming.objectGroupIndex = BaseKF::ScopedVariant::OfI4(1);
    if (caption) {
        if (siblings) {
            // Occurrences count from 0 and group indexes from 1: a second "OK" button has n = 1
            // and gets index 2, while the first keeps the 1 set above.
            const LONG n = siblings->OccurrenceOf(naming.typeName, caption.View());
            if (n != 0) naming.objectGroupIndex = BaseKF::ScopedVariant::OfI4(n + 1);
        }
        naming.objectIdentifier = BaseKF::ScopedVariant::OfBstr(std::move(caption));
    } else if (role != ROLE_SYSTEM_WINDOW) {
        if (siblings) {
            naming.controlIndex = siblings->OccurrenceOf(naming.typeName);
        } else {
            naming.controlIndex = MSAAGetControlIndex(object, childId, role);
            // An unknown position becomes 0, so -1 does not end up as the identifier.
            if (naming.controlIndex == -1) naming.controlIndex = 0;
        }
        naming.objectIdentifier = BaseKF::ScopedVariant::OfI4(naming.controlIndex);
    }
    return naming;
}

}  // namespace zpMSAAHook
