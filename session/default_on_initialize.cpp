// The empty default of a client callback. Each default is an object of its own in libovclient.a, so a
// module's own definition replaces it without touching the others.
#include "orvane/client.h"

extern "C" void Q_API ClientOnInitialize(int) {}
