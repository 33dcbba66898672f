// ovdbms32.dll as an application uses it: through the import library and by export name.
#include "orvane/dbms.h"
#include "file_callbacks.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

using namespace dbmstest;

namespace {

// Finds a module that is already loaded and takes no reference on it, so the result must not be
// passed to FreeLibrary.
HMODULE Library() { return GetModuleHandleA("ovdbms32.dll"); }

TEST(DbmsDll, EntryPointInitialisesThePool) {
    ASSERT_NE(Library(), nullptr);
    // This test makes no PoolInit call first: the flag has to be set already by the time it runs.
    EXPECT_EQ(PoolInitialised(), 1);
}

TEST(DbmsDll, ExportsEveryNameUndecorated) {
    static const char *const names[] = {
        "PoolInit", "PoolAlloc", "PoolRealloc", "PoolFree", "PoolBlockSize", "PoolCheckBlock", "PoolCopy",
        "PoolDuplicate", "PoolZero", "PoolEqual", "PoolAddLowMemoryHandler", "PoolCallLowMemoryHandlers",
        "PoolProbe", "PoolReserve", "PoolReleaseReserve", "PoolSetErrorHook", "PoolInError", "PoolRaiseError",
        "PoolSetFatalHook", "PoolFatal", "PoolInitialised", "PoolClearInitialised",
        "DBMSNewFastObject", "DBMSOverlaySwapObjectOnHandle", "DBMSOverlaySwapObject", "DBMSNewObject",
        "DBMSNewNamedObject", "DBMSNewObjectOnFile", "DBMSOverlaySwapObjectOnFile",
        "DBMSOverlaySwapObjectOnTempFile", "DBMSOverlaySwapObjectOnWriteableFile", "DBMSFreeObject",
        "DBMSLockObject", "DBMSUnlockObject", "DBMSObjectLocked", "DBMSQuerySize", "DBMSQueryCurrentOffset",
        "DBMSSetCurrentOffset", "DBMSSeek", "DBMSFillPtr", "DBMSRead", "DBMSStorePtr", "DBMSAppendPtr",
        "DBMSfwrite", "DBMSCopySwapObject", "DBMSAppendSwapObject", "DBMSQueryModDate", "DBMSQueryFileName",
        "DBMSUpdateFileSize", "DBMSSopToTempFile", "DBMSQueryFileExist", "DBMSQueryFileSize",
        "DBMSQueryFileModDate", "DBMSRegisterIOCallbacks", "SwapObjectWriteableFileCAppendPtrGetErrno",
        "SwapObjectWriteableFileCAppendPtrResetErrno", "DBMSDoModuleTest",
        "FilterCreateApiSession", "FilterBeginApiSession", "FilterDestroySession", "FilterQueryIdFunc",
        "FilterQueryTempIdFunc", "FilterReleaseIdFunc", "FilterReaderFunc", "FilterWriterFunc",
        "FilterQueryIdSizeFunc", "FilterQueryIdOffsetFunc", "FilterSetIdOffsetFunc", "FilterFileExistsFunc",
    };
    // EXPECT keeps the loop going after a miss, and the streamed name tells which export is
    // absent, so one run lists them all. GetProcAddress compares names exactly, including case.
    for (const char *n : names) EXPECT_NE(GetProcAddress(Library(), n), nullptr) << n;
    // A leading underscore is how 32-bit cdecl names are decorated; finding one here would mean
    // the decorated form is exported too.
    EXPECT_EQ(GetProcAddress(Library(), "_PoolAlloc"), nullptr);
}

TEST(DbmsDll, PoolThroughTheExports) {
    // The block size is count times element size, 3 * 10 = 30 bytes.
    void *p = PoolAlloc(3, 10, POOL_RAISE_ON_FAILURE);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PoolBlockSize(p), 30u);
    // The call takes the address of the pointer because growing from 30 to 5000 bytes may move the
    // block.
    EXPECT_EQ(PoolRealloc(&p, 1, 5000, 0), 0);
    EXPECT_EQ(PoolBlockSize(p), 5000u);
    PoolFree(&p);
    EXPECT_EQ(p, nullptr);
}

TEST(DbmsDll, LopenAndLcreatRegisterAsTheyAre) {
    DbmsIOCallbacks t = Table();
    // Only the open and create entries are replaced, so those two calls bypass the counters and
    // faults of the test table while the other four still go through it.
    t.openProc = _lopen;
    t.createProc = _lcreat;
    DBMSRegisterIOCallbacks(&t);
    TempPath p("dll");
    // The path is fresh and has no file yet, so the append below has to create it through _lcreat.
    SwapObject *o = DBMSOverlaySwapObjectOnWriteableFile(p.c_str(), 0, 0);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(DBMSAppendPtr(o, "through _lcreat", 15), 0);
    SwapObject *m = DBMSNewFastObject(64);
    ASSERT_EQ(DBMSCopySwapObject(m, o), 0);
    char got[16] = {};
    // Reads 15 bytes into a zeroed buffer of 16, which leaves the terminator that the string
    // comparison needs.
    ASSERT_EQ(DBMSFillPtr(m, 0, got, 15), 0);
    EXPECT_STREQ(got, "through _lcreat");
    EXPECT_EQ(DBMSFreeObject(m), 0);
    EXPECT_EQ(DBMSFreeObject(o), 0);
    EXPECT_EQ(ReadAll(p.path), "through _lcreat");
    // The registration is global to the library; clearing it keeps this test's table from reaching
    // later tests.
    DBMSRegisterIOCallbacks(nullptr);
}

}  // namespace
