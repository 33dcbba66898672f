/* A client in C99 that includes <windows.h> before "orvane/api.h". */
#include <windows.h>
#include "orvane/api.h"

#define ORDER_FN order_c_windows_first
#define ORDER_TAG "c windows_first"
#include "order_client.h"
