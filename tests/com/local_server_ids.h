// Identifiers shared by the local-server test and the server it starts.
#ifndef OV_TESTS_COM_LOCAL_SERVER_IDS_H
#define OV_TESTS_COM_LOCAL_SERVER_IDS_H

#include <windows.h>

// {0C3B9E6A-51D2-4F7E-A8C4-2D6E8F0A1B93}
inline constexpr CLSID kLocalServerClass = {0x0c3b9e6a, 0x51d2, 0x4f7e, {0xa8, 0xc4, 0x2d, 0x6e, 0x8f, 0x0a, 0x1b, 0x93}};
inline constexpr char kLocalServerClassKey[] = "CLSID\\{0C3B9E6A-51D2-4F7E-A8C4-2D6E8F0A1B93}";
inline constexpr char kLocalServerDoneEvent[] = "OvComTestLocalServerDone";

#endif
