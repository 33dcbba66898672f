// The empty default of a client callback (see default_on_initialize.cpp).
#include "orvane/client.h"

extern "C" void Q_API ClientOnDialogEvent(long, long, long) {}
