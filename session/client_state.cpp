// What registration keeps of the client: its module and the reference on the caller's lifetime object.
#include "session/client_session.h"

extern "C" {
HINSTANCE ClientModule = nullptr;
IUnknown *SessionLifetime = nullptr;
}
