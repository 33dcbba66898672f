#include "session/session.h"

extern "C" {
IApiServer *ApiServer = nullptr;
IApiServer2 *ApiServer2 = nullptr;
IApiServer3 *ApiServer3 = nullptr;
IApiServerExt1 *ApiServerExt1 = nullptr;
IApiServerExt2 *ApiServerExt2 = nullptr;
IApiServerExt3 *ApiServerExt3 = nullptr;
IApiClientSink *SessionSink = nullptr;
IMessageFilter *ActiveMessageFilter = nullptr;
bool OwnsComInit = false;
bool SessionDone = false;
bool SessionDisconnecting = false;
const unsigned long MessageFilterTimeout = 1200000;
}
