/* A C99 program built against the installed SDK. */
#include <stdio.h>

#include "orvane/util.h"

int main(void) {
    char buf[8];
    char *copy;
    int ok;
    Q_TextCopyMax(buf, "abcdefghij", (int)sizeof buf);
    copy = ApiTextDuplicate(buf);
    ok = copy != NULL && Q_TextSame(copy, "abcdefg") && Q_TextCompareNoCase("SDK", "sdk") == 0;
    ApiMemRelease(copy);
    printf("consumer: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
