/*
 * Hands each object to ReadItemProperties; the level plays no part here.
 */
#include "tools/tree_walker.h"

#include "tools/item_reader.h"

namespace zpInspect {

void TreeWalker::ReadObject(IDispatch* object, int, bool details, ElementNode& node)
{
    ReadItemProperties(object, details, node);
}

}  // namespace zpInspect
