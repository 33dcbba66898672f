/* A client in C99 that includes "orvane/api.h" before <windows.h>. */
#include "orvane/api.h"
#include <windows.h>

#define ORDER_FN order_c_api_first
#define ORDER_TAG "c api_first"
#include "order_client.h"
