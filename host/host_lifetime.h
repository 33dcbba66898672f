// The object that keeps ovhost's message loop running: one live object of the module with no
// interfaces beyond IUnknown. The client's runtime holds it for the length of the session.
#ifndef OV_HOST_HOST_LIFETIME_H
#define OV_HOST_HOST_LIFETIME_H

#include "orvane/com.h"

class HostLifetime : public AggregatableObject {};

#endif
