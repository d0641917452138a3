/*
 * Reports zero replacements for every package and leaves its parts untouched.
 */
#include "documents/unshown_rewrite.h"

namespace verindo {

ReplacementCount rewriteUnshownParts(Package &, const EditFinder &, const UnshownWalk &)
{
    return 0;
}

} // namespace verindo
