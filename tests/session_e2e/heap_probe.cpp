// A client module for the checking heap's session tests: each call of the scenario makes one misuse of
// the memory the runtime hands out, to be reported at that call; the session leaks three results.
//   notify 12 ... TEXT      releases the server's text with ApiMemRelease
//   command 43              releases IApiServer slot 43's list twice, through a copy of its record
//   command 44              writes one byte past IApiServer slot 44's text, then releases it
//   command 83              reads IApiServer slot 83's list after releasing it (caught with "pages")
//   command 1               leaks two texts of slot 44 (one place) and a list of slot 41
// Run only with ORVANE_CHECK_HEAP set: without the check these misuses corrupt the heap.
#include "orvane/api.h"
#include "orvane/client.h"
#include "orvane/proxies.h"
#include "orvane/util.h"

#include <cstring>
#include <string>

extern "C" {

void Q_API ClientOnNotify(int number, long, const char *text, long) {
    if (number == 12) ApiMemRelease(const_cast<char *>(text));  // the server's, not the client's
}

void Q_API ClientOnCommand(int command) {
    switch (command) {
    case 43: {
        StringList list = Q_Api1Slot43();
        StringList sameList = list;
        FreeStringList(&list);
        FreeStringList(&sameList);
        break;
    }
    case 44: {
        char *text = Q_Api1Slot44(440);
        if (text) text[std::strlen(text) + 1] = '!';
        ApiMemRelease(text);
        break;
    }
    case 83: {
        PropVals list = Q_Api1Slot83(830, 831);
        const PropVals released = list;
        FreePropVals(&list);
        const int32_t num = released.count ? released.items[0].num : -1;
        Q_MessageOut(("probe: read " + std::to_string(num)).c_str());
        break;
    }
    case 1: {
        for (volatile int i = 0; i < 2; ++i) Q_Api1Slot44(440);
        const QuadList leaked = Q_Api1Slot41(410);
        Q_MessageOut(("probe: leaked " + std::to_string(leaked.count)).c_str());  // and no tail call
        break;
    }
    default: break;
    }
}

}  // extern "C"
