// What must hold for any poke into Standlift's item, whatever its bytes: shared by the
// libFuzzer target and the bounded random-input test of the teleprompter link.
#pragma once

#include <string_view>

namespace lecterna::test {

// Pokes `data` into the server item (the first byte picks the item name and the code
// page), runs the link's inbound handling over a preset table with awkward names, and
// aborts through a failed check when an invariant breaks.
void CheckLinkPoke(std::string_view input);

}  // namespace lecterna::test
