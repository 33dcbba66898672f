/* A client in C++ that includes <windows.h> before "orvane/api.h". */
#include <windows.h>
#include "orvane/api.h"

#define ORDER_FN order_cxx_windows_first
#define ORDER_TAG "cxx windows_first"
#include "order_client.h"
