/* A client in C++ that includes "orvane/api.h" before <windows.h>. */
#include "orvane/api.h"
#include <windows.h>

#define ORDER_FN order_cxx_api_first
#define ORDER_TAG "cxx api_first"
#include "order_client.h"
