// Storage media, clipboard format names and a round trip through the OLE clipboard.
#include "orvane/clip.h"

#include "com_test_support.h"

#include <gtest/gtest.h>

#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- Storage media ----------------------------------------------------------------------------------

UINT LockCount(HGLOBAL h) { return GlobalFlags(h) & GMEM_LOCKCOUNT; }

// The payloads cover one byte, text with zero bytes inside, and a large block, so a copy that
// stops at the first zero or loses its tail would show in the memcmp.
TEST(Medium, FromBytesCopiesIntoUnlockedGlobalMemory) {
    std::vector<std::string> payloads = {"a", std::string("x\0y\0z", 5), std::string(100000, 'q')};
    // The pattern wraps at 256, and because 7 is odd it runs through all 256 byte values before
    // repeating, so a shifted copy of the large payload does not compare equal by chance.
    for (size_t i = 0; i < payloads[2].size(); ++i) payloads[2][i] = static_cast<char>(i * 7);
    for (const std::string &bytes : payloads) {
        SCOPED_TRACE(bytes.size());
        STGMEDIUM m;
        // Filling the medium with garbage shows that the type, handle and release pointer checked
        // below were written by the call and were not zero beforehand.
        std::memset(&m, 0x5A, sizeof m);
        ASSERT_EQ(Q_MediumFromBytes(&m, bytes.data(), static_cast<unsigned>(bytes.size())), 0);
        EXPECT_EQ(m.tymed, DWORD{TYMED_HGLOBAL});
        EXPECT_EQ(m.pUnkForRelease, nullptr);
        ASSERT_NE(m.hGlobal, nullptr);
        // The system may round a global block up, so its size is only a lower-bound check.
        EXPECT_GE(GlobalSize(m.hGlobal), bytes.size());
        EXPECT_EQ(LockCount(m.hGlobal), 0u);
        void *p = Q_MediumLock(&m);
        ASSERT_NE(p, nullptr);
        // Fixed global memory has no lock count, so a count that goes from 0 to 1 also shows that
        // the block is moveable and was left unlocked after the copy.
        EXPECT_EQ(LockCount(m.hGlobal), 1u);
        EXPECT_EQ(std::memcmp(p, bytes.data(), bytes.size()), 0);
        GlobalUnlock(m.hGlobal);
        Q_MediumRelease(&m);
    }
}

TEST(Medium, EmptyOrMissingInputFails) {
    STGMEDIUM m;
    std::memset(&m, 0x5A, sizeof m);
    // Zero bytes make a block that cannot be locked; the handle stays for the release.
    EXPECT_EQ(Q_MediumFromBytes(&m, "", 0), -1);
    EXPECT_EQ(m.tymed, DWORD{TYMED_HGLOBAL});
    EXPECT_EQ(m.pUnkForRelease, nullptr);
    EXPECT_EQ(Q_MediumLock(&m), nullptr);
    Q_MediumRelease(&m);

    // The garbage is put back so that the null handle expected below can only come from this call.
    // With no source bytes there is no block at all, unlike the zero-length case above.
    std::memset(&m, 0x5A, sizeof m);
    EXPECT_EQ(Q_MediumFromBytes(&m, nullptr, 4), -1);
    EXPECT_EQ(m.tymed, DWORD{TYMED_HGLOBAL});
    EXPECT_EQ(m.hGlobal, nullptr);
    EXPECT_EQ(Q_MediumLock(&m), nullptr);
    Q_MediumRelease(&m);

    // A null medium is accepted by all three functions; the release has no result to check and
    // must simply return.
    EXPECT_EQ(Q_MediumFromBytes(nullptr, "abc", 3), -1);
    EXPECT_EQ(Q_MediumLock(nullptr), nullptr);
    Q_MediumRelease(nullptr);
}

// ---- Format names ---------------------------------------------------------------------------------

const char *const kNames[] = {"Text", "Bitmap", "Metafile", "SYLK", "DIF", "TIFF", "OEM Text", "DIB",
                              "Palette", "Pen Data", "RIFF", "Wave", "Unicode Text", "Enhanced Metafile",
                              "Drop Files", "Locale"};

// Format n is found at kNames[n - 1], so the table has to stay in the numeric order of the
// standard formats: 1 is "Text", 13 is "Unicode Text", 16 is "Locale".
TEST(ClipFormat, StandardNamesAndNumbersBothWays) {
    for (unsigned n = 1; n <= 16; ++n) {
        SCOPED_TRACE(kNames[n - 1]);
        EXPECT_EQ(Q_ClipFormatFromName(kNames[n - 1]), n);
        char buf[32];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(Q_ClipFormatName(n, buf, sizeof buf), 1);
        EXPECT_STREQ(buf, kNames[n - 1]);
        // Only the low 16 bits count.
        std::memset(buf, 'x', sizeof buf);
        // For n = 1 this passes 0x10001, whose low 16 bits are 1 again, so the answer must still
        // be "Text".
        EXPECT_EQ(Q_ClipFormatName(n | 0x10000u, buf, sizeof buf), 1);
        EXPECT_STREQ(buf, kNames[n - 1]);
    }
}

TEST(ClipFormat, OtherNamesAreRegistered) {
    EXPECT_EQ(Q_ClipFormatFromName(nullptr), 0u);
    EXPECT_EQ(Q_ClipFormatFromName(""), 0u);  // registration refuses the empty name

    // Exact case only: "text" is a format of its own.
    unsigned lower = Q_ClipFormatFromName("text");
    // Windows gives registered formats numbers from 0xC000 to 0xFFFF, so this bound tells a
    // registered name from one found among the standard names.
    EXPECT_GE(lower, 0xC000u);
    EXPECT_NE(lower, 1u);
    unsigned custom = Q_ClipFormatFromName("Orvane Clip Test");
    EXPECT_GE(custom, 0xC000u);
    EXPECT_NE(custom, lower);
    EXPECT_EQ(Q_ClipFormatFromName("Orvane Clip Test"), custom);
    // Registering a name again yields the same number, so a direct system call confirms that the
    // name was passed on unchanged.
    EXPECT_EQ(custom, RegisterClipboardFormatA("Orvane Clip Test"));

    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(Q_ClipFormatName(custom, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "Orvane Clip Test");
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(Q_ClipFormatName(custom | 0x30000u, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "Orvane Clip Test");
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(Q_ClipFormatName(lower, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "text");

    // A registered name longer than the buffer is cut there and terminated.
    const std::string longName = "Orvane Clip Test Long Name";
    unsigned longFormat = Q_ClipFormatFromName(longName.c_str());
    ASSERT_GE(longFormat, 0xC000u);
    // The name has 26 characters: size 26 keeps 25 of them plus the terminator, 27 is the first
    // size that holds it whole, and 2 keeps just "O".
    const int sizes[] = {2, 8, 16, 26, 27, 40};
    for (int size : sizes) {
        SCOPED_TRACE(size);
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(Q_ClipFormatName(longFormat, buf, size), 1);
        size_t kept = std::min(longName.size(), static_cast<size_t>(size - 1));
        EXPECT_EQ(std::string(buf), longName.substr(0, kept));
        EXPECT_EQ(buf[size], 'x');  // nothing past the buffer
    }
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(Q_ClipFormatName(longFormat, buf, 1), 0);  // room for the empty text only
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], 'x');
}

TEST(ClipFormat, UnknownNumbersGiveNothingAndAnEmptyBuffer) {
    // 0x10000 is 0 in its low 16 bits, 17 is the first number past the name table, and 0xBFFF lies
    // just below the registered range.
    const unsigned numbers[] = {0u, 0x10000u, 17u, 0x80u, 0xBFFFu};
    for (unsigned n : numbers) {
        SCOPED_TRACE(n);
        char buf[16];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(Q_ClipFormatName(n, buf, sizeof buf), 0);
        EXPECT_EQ(buf[0], '\0');
        // Only the terminator is written; the rest of the buffer is not cleared.
        EXPECT_EQ(buf[1], 'x');
    }
}

// Standard names follow the rules of strncpy, unlike registered names, which are cut one byte
// earlier to leave room for a terminator.
TEST(ClipFormat, StandardNameCopiedAsBoundedCopy) {
    struct Case {
        unsigned format;
        int size;
        const char *expected;  // the first `size` bytes
    };
    // Format 13 with size 3 gives the first three bytes of "Unicode Text", and format 7 with size
    // 1 the first byte of "OEM Text".
    const Case cases[] = {
        {1, 8, "Text\0\0\0\0"},  // a shorter name is padded with zero bytes
        {1, 5, "Text\0"},
        {1, 4, "Text"},          // fills the buffer: not terminated
        {13, 3, "Uni"},
        {7, 1, "O"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << "/" << c.size);
        char buf[16];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(Q_ClipFormatName(c.format, buf, c.size), 1);
        // The bytes are compared by count because a name that fills the buffer has no terminator
        // for a string compare to stop at.
        EXPECT_EQ(std::memcmp(buf, c.expected, static_cast<size_t>(c.size)), 0);
        EXPECT_EQ(buf[c.size], 'x');  // nothing past the buffer
    }
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(Q_ClipFormatName(1, buf, 0), 1);  // a standard name, of which no byte fits
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(Q_ClipFormatName(0xC123, buf, 0), 0);  // no room even for the empty text
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(Q_ClipFormatName(1, nullptr, 8), 0);
}

// ---- The OLE clipboard ----------------------------------------------------------------------------

// A data object that renders fixed bytes in global memory for each of its formats.
class BytesData : public ComObject, public IDataObject {
public:
    // Duplicates are not merged: find returns the first match, so a second Add of the same format
    // would be listed by EnumFormatEtc but its bytes never rendered.
    void Add(CLIPFORMAT format, std::string bytes) { items_.push_back({format, std::move(bytes)}); }
    int getDataCalls = 0;

    // Both bases bring their own IUnknown methods, so these three overrides send calls through
    // either interface to the one count and lookup in ComObject.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override { return ComObject::QueryInterface(iid, out); }
    ULONG STDMETHODCALLTYPE AddRef() override { return ComObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return ComObject::Release(); }
    void InternalQueryInterface(REFIID iid, void **out) override {
        if (IsEqualIID(iid, IID_IDataObject)) {
            // The pointer handed out carries its own reference, which the caller has to release.
            AddRef();
            *out = static_cast<IDataObject *>(this);
            return;
        }
        ComObject::InternalQueryInterface(iid, out);
    }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC *fmt, STGMEDIUM *medium) override {
        // Requests that fail are counted too.
        ++getDataCalls;
        const Item *item = find(fmt);
        if (!item) return DV_E_FORMATETC;
        // Each call renders a fresh block that the caller then owns. Any failure of the copy is
        // reported as E_OUTOFMEMORY, including an item added with no bytes, since
        // Q_MediumFromBytes refuses a zero length.
        return Q_MediumFromBytes(medium, item->bytes.data(), static_cast<unsigned>(item->bytes.size())) == 0
                   ? S_OK
                   : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC *fmt) override { return find(fmt) ? S_OK : DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) override {
        if (out) out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override {
        if (direction != DATADIR_GET) return E_NOTIMPL;
        std::vector<FORMATETC> list;
        // Each entry describes what find accepts, whole content in global memory, so a consumer
        // that requests a listed format exactly as given gets it.
        for (const Item &i : items_) list.push_back({i.format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
        return SHCreateStdEnumFmtEtc(static_cast<UINT>(list.size()), list.data(), out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA **) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    struct Item {
        CLIPFORMAT format;
        std::string bytes;
    };
    const Item *find(const FORMATETC *fmt) const {
        // tymed is a set of bits, so a request naming several media passes as long as global
        // memory is among them. Aspect and index are not compared.
        if (!fmt || !(fmt->tymed & TYMED_HGLOBAL)) return nullptr;
        // The pointer returned leads into items_ and is valid only until the next Add, which may
        // move the items.
        for (const Item &i : items_)
            if (i.format == fmt->cfFormat) return &i;
        return nullptr;
    }
    std::vector<Item> items_;
};

// Reads one format of a data object through its HGLOBAL medium; nullopt-like false when it fails.
bool ReadFormat(IDataObject *data, unsigned format, std::string *bytes) {
    FORMATETC fmt = {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m = {};
    if (FAILED(data->GetData(&fmt, &m))) return false;
    bool ok = false;
    if (m.tymed == TYMED_HGLOBAL) {
        if (const char *p = static_cast<const char *>(Q_MediumLock(&m))) {
            // The whole block is taken, and its size may exceed the bytes stored, so callers
            // compare a prefix or stop at the first zero.
            bytes->assign(p, GlobalSize(m.hGlobal));
            GlobalUnlock(m.hGlobal);
            ok = true;
        }
    }
    // Once GetData has succeeded the medium belongs to this function, so it is released even when
    // its type was wrong or the lock failed.
    Q_MediumRelease(&m);
    return ok;
}

const std::string kText = "clipboard text";
// The explicit length keeps the embedded zero bytes; without it the string would end after the
// first byte.
const std::string kBinary("\x01\x00\x02\x00\xff", 5);

TEST(Clipboard, RoundTripThroughTheOleClipboard) {
    // OLE must be initialised on this thread before the clipboard calls, and the module has to
    // outlive them.
    OleHostModule module;
    ASSERT_TRUE(module.OleInitialized());
    unsigned custom = Q_ClipFormatFromName("Orvane Clip Bytes");
    ASSERT_NE(custom, 0u);

    auto *source = new BytesData;
    // CF_TEXT data ends with a zero byte, which kText itself does not count.
    source->Add(CF_TEXT, kText + '\0');
    source->Add(static_cast<CLIPFORMAT>(custom), kBinary);
    ASSERT_EQ(Q_ClipSet(source), S_OK);
    EXPECT_EQ(OleIsCurrentClipboard(source), S_OK);
    EXPECT_GT(source->RefCount(), 1);  // the clipboard holds it

    // The junk value makes it visible that the call stores a pointer of its own.
    IDataObject *got = reinterpret_cast<IDataObject *>(1);
    ASSERT_EQ(Q_ClipGet(&got), 1);
    ASSERT_NE(got, nullptr);
    std::string bytes;
    ASSERT_TRUE(ReadFormat(got, CF_TEXT, &bytes));
    EXPECT_EQ(std::string(bytes.c_str()), kText);
    ASSERT_TRUE(ReadFormat(got, custom, &bytes));
    EXPECT_EQ(bytes.substr(0, kBinary.size()), kBinary);
    EXPECT_FALSE(ReadFormat(got, CF_BITMAP, &bytes));
    got->Release();

    // Emptying lets go of the data object.
    EXPECT_EQ(Q_ClipSet(nullptr), S_OK);
    EXPECT_EQ(OleIsCurrentClipboard(source), S_FALSE);
    // What remains is the reference from new, held by the test until its Release below.
    EXPECT_EQ(source->RefCount(), 1);
    // The empty clipboard still has a data object, with nothing in it.
    ASSERT_EQ(Q_ClipGet(&got), 1);
    EXPECT_FALSE(ReadFormat(got, custom, &bytes));
    EXPECT_FALSE(ReadFormat(got, CF_TEXT, &bytes));
    got->Release();
    source->Release();
    EXPECT_EQ(Q_ClipGet(nullptr), 0);
}

TEST(Clipboard, DataSurvivesTheModuleThatPlacedIt) {
    unsigned custom = 0;
    // The source is created outside the module's scope so that its count and its number of
    // renderings can still be read after the module has gone.
    auto *source = new BytesData;
    {
        OleHostModule module;
        ASSERT_TRUE(module.OleInitialized());
        custom = Q_ClipFormatFromName("Orvane Clip Kept");
        source->Add(static_cast<CLIPFORMAT>(custom), kBinary);
        ASSERT_EQ(Q_ClipSet(source), S_OK);
    }
    // The flush rendered the data and released the source.
    EXPECT_EQ(source->RefCount(), 1);
    EXPECT_GE(source->getDataCalls, 1);
    source->Release();
    {
        OleHostModule module;
        // The format number is reused from the first module, since a registered number stays valid
        // for the session.
        IDataObject *got = nullptr;
        ASSERT_EQ(Q_ClipGet(&got), 1);
        std::string bytes;
        ASSERT_TRUE(ReadFormat(got, custom, &bytes));
        EXPECT_EQ(bytes.substr(0, kBinary.size()), kBinary);
        got->Release();
        // The clipboard is shared with the whole session, so the test empties it rather than leave
        // its data behind.
        EXPECT_EQ(Q_ClipSet(nullptr), S_OK);
    }
}

}  // namespace
