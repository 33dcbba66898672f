#include "orvane/com.h"  // the COM support layer is public: one declaration, in orvane/com.h
