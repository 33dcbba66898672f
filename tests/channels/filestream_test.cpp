// The file stream on real files: interfaces and references, open modes, the transfers, CopyTo, Stat, and
// the methods it does not implement.
#include "channels/filestream.h"
#include "channels/channel_support.h"
#include "channels/test_stream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A FileStream opened on the file; the test holds the construction's reference.
FileStream *OpenStream(const std::string &path, int mode, bool empty) {
    FileStream *s = new FileStream;
    // A failed open only records the failure, so the stream comes back either way and the caller
    // still has to release it. The path is added to the message because several tests share this
    // helper.
    EXPECT_EQ(s->Open(path.c_str(), mode, empty), 1) << path;
    return s;
}

// Follows one count through two interface pointers: construction gives 1, QueryInterface raises it
// to 2, and each Release returns what is left. The last Release goes through IStream and must
// report 0, so it acts on the same count that RefCount reads.
TEST(FileStreamTest, InterfacesShareTheObjectsCount) {
    TempFile f("fs_iface.bin");
    FileStream *s = OpenStream(f.path, FileStream::ReadWrite, true);
    IStream *stream = nullptr;
    ASSERT_EQ(s->QueryInterface(IID_IStream, reinterpret_cast<void **>(&stream)), S_OK);
    EXPECT_EQ(stream, static_cast<IStream *>(s));
    EXPECT_EQ(s->RefCount(), 2);
    EXPECT_EQ(stream->Release(), 1u);  // the first reference keeps the object
    IUnknown *unknown = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
    // The cast goes through ComObject because IUnknown is reachable through IStream as well, and
    // the test pins which of the two pointers QueryInterface hands out.
    EXPECT_EQ(unknown, static_cast<IUnknown *>(static_cast<ComObject *>(s)));
    unknown->Release();
    // A non-null start value shows that a refused interface clears the output pointer rather than
    // leaving it alone.
    void *other = reinterpret_cast<void *>(1);
    EXPECT_EQ(stream->QueryInterface(IID_IDataObject, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(s->RefCount(), 1);
    EXPECT_EQ(static_cast<IStream *>(s)->Release(), 0u);
}

// Open returns 1 or 0, not an HRESULT. ReadOnly fails on a missing file and creates nothing,
// ReadWrite creates one, and the empty flag decides whether existing contents survive. The unknown
// mode 3 is refused with "keep" intact.
TEST(FileStreamTest, OpenModes) {
    static const struct {
        int mode;
        bool empty, existing;
        int opened;
        const char *after;  // the file's contents afterwards
    } cases[] = {
        {FileStream::ReadOnly, false, false, 0, "<missing>"}, {FileStream::ReadOnly, false, true, 1, "keep"},
        {FileStream::ReadWrite, false, false, 1, ""},         {FileStream::ReadWrite, true, false, 1, ""},
        {FileStream::ReadWrite, false, true, 1, "keep"},      {FileStream::ReadWrite, true, true, 1, ""},
        {FileStream::WriteOnly, true, true, 1, ""},           {FileStream::WriteOnly, false, true, 1, "keep"},
        {3, false, true, 0, "keep"},
    };
    for (const auto &c : cases) {
        TempFile f("fs_modes.bin");
        if (c.existing) WriteFileBytes(f.path, "keep");
        FileStream *s = new FileStream;
        EXPECT_EQ(s->Open(f.path.c_str(), c.mode, c.empty), c.opened) << c.mode << c.empty << c.existing;
        // The stream is released even when Open failed, and before the file is read back, so the
        // contents compared are those left once the stream is gone.
        s->Release();
        EXPECT_EQ(ReadFileBytes(f.path), c.after) << c.mode << c.empty << c.existing;
    }
    FileStream *s = new FileStream;
    EXPECT_EQ(s->Open(std::string(300, 'n').c_str(), FileStream::ReadWrite, false), 0);  // no room for the name
    s->Release();
}

TEST(FileStreamTest, ReadWriteAndSeekOnTheFile) {
    TempFile f("fs_rw.bin");
    FileStream *s = OpenStream(f.path, FileStream::ReadWrite, true);
    ULONG n = 0;
    EXPECT_EQ(s->Write("hello world", 11, &n), S_OK);
    EXPECT_EQ(n, 11u);
    static const struct {
        LONGLONG move;
        DWORD origin;
        HRESULT result;
        ULONGLONG position;
    } seeks[] = {
        {0, STREAM_SEEK_SET, S_OK, 0}, {6, STREAM_SEEK_CUR, S_OK, 6}, {-5, STREAM_SEEK_END, S_OK, 6},
        {-3, STREAM_SEEK_CUR, S_OK, 3}, {20, STREAM_SEEK_SET, S_OK, 20},
        // A failed seek reports where the file still is.
        {-100, STREAM_SEEK_CUR, E_FAIL, 20}, {-1, STREAM_SEEK_SET, E_FAIL, 20}, {0, 3, E_FAIL, 20},
    };
    // The rows depend on their order, since each seek starts where the previous one ended. With 11
    // bytes written, -5 from the end gives 6, then -3 from there gives 3. Position 20 lies past
    // the end and is accepted; -100 from it would be -80 and fails.
    for (const auto &c : seeks) {
        LARGE_INTEGER move;
        move.QuadPart = c.move;
        ULARGE_INTEGER to;
        // The filler proves that Seek stores a position on failure too.
        to.QuadPart = 0xDEADBEEFDEADBEEFull;
        EXPECT_EQ(s->Seek(move, c.origin, &to), c.result) << c.move << " " << c.origin;
        EXPECT_EQ(to.QuadPart, c.position) << c.move << " " << c.origin;
    }
    // Brings the position back from 20 to the "w" of "world"; the null third argument means the
    // new position isn't wanted.
    LARGE_INTEGER at;
    at.QuadPart = 6;
    s->Seek(at, STREAM_SEEK_SET, nullptr);
    char buffer[16] = {};
    // Sixteen bytes are asked for and five remain: a short read is still S_OK, and so is the next
    // one, at the end, with a count of 0. Callers must look at the count to find the end.
    EXPECT_EQ(s->Read(buffer, sizeof buffer, &n), S_OK);
    EXPECT_EQ(n, 5u);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(s->Read(buffer, sizeof buffer, &n), S_OK);
    EXPECT_EQ(n, 0u);
    // Writing nothing changes nothing (the platform's write of 0 bytes would cut the file there).
    s->Seek(at, STREAM_SEEK_SET, nullptr);
    // Starting from 99 shows that the count is really set to 0. The position is 6 here, so a cut
    // would leave only "hello ".
    n = 99;
    EXPECT_EQ(s->Write("", 0, &n), S_OK);
    EXPECT_EQ(n, 0u);
    s->Release();
    EXPECT_EQ(ReadFileBytes(f.path), "hello world");

    // A read-only file takes no bytes.
    FileStream *r = OpenStream(f.path, FileStream::ReadOnly, false);
    n = 99;
    // The refusal shows only in the count, as the result is still S_OK.
    EXPECT_EQ(r->Write("x", 1, &n), S_OK);
    EXPECT_EQ(n, 0u);
    r->Release();
    EXPECT_EQ(ReadFileBytes(f.path), "hello world");
}

TEST(FileStreamTest, CopyToCopiesTheCountInRoundsOf1024) {
    TempFile f("fs_copy.bin");
    const std::string data = Pattern(5000);
    WriteFileBytes(f.path, data);
    static const struct {
        ULONGLONG count;
        size_t copied;
    } cases[] = {{100, 100}, {~0ull, 5000}, {1024, 1024}, {0, 0}};
    // A fresh stream for each row makes every copy start at offset 0. The count of ~0 exceeds the
    // file, so the copy ends at 5000 bytes, and a count of 0 still has to set both totals.
    for (const auto &c : cases) {
        FileStream *s = OpenStream(f.path, FileStream::ReadOnly, false);
        TestStream target;
        ULARGE_INTEGER count, read, written;
        count.QuadPart = c.count;
        EXPECT_EQ(s->CopyTo(&target, count, &read, &written), S_OK);
        EXPECT_EQ(read.QuadPart, c.copied);
        EXPECT_EQ(written.QuadPart, c.copied);
        EXPECT_EQ(target.bytes, data.substr(0, c.copied));
        for (ULONG w : target.writes) EXPECT_LE(w, 1024u);
        s->Release();
    }
    // A destination that fills up: E_FAIL, with the totals of what moved.
    FileStream *s = OpenStream(f.path, FileStream::ReadOnly, false);
    TestStream full;
    full.writeRoom = 1500;
    ULARGE_INTEGER count, read, written;
    count.QuadPart = ~0ull;
    EXPECT_EQ(s->CopyTo(&full, count, &read, &written), E_FAIL);
    // The totals differ because a round is read before it is written: two rounds read 2048 bytes,
    // while the target takes 1024 and then only the 476 it has room for.
    EXPECT_EQ(read.QuadPart, 2048u);
    EXPECT_EQ(written.QuadPart, 1500u);
    EXPECT_EQ(full.bytes, data.substr(0, 1500));
    s->Release();
}

TEST(FileStreamTest, StatGivesTheSizeWhereverThePosition) {
    TempFile f("fs_stat.bin");
    WriteFileBytes(f.path, Pattern(700));
    FileStream *s = OpenStream(f.path, FileStream::ReadOnly, false);
    for (LONGLONG at : {0LL, 350LL, 700LL}) {
        LARGE_INTEGER move;
        move.QuadPart = at;
        s->Seek(move, STREAM_SEEK_SET, nullptr);
        STATSTG st;
        // Filling the struct with non-zero bytes means the null name must have been stored by
        // Stat, even though STATFLAG_DEFAULT asks for a name.
        std::memset(&st, 0xCC, sizeof st);
        EXPECT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
        EXPECT_EQ(st.cbSize.QuadPart, 700u);
        EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STREAM));
        EXPECT_EQ(st.pwcsName, nullptr);
    }
    s->Release();
}

TEST(FileStreamTest, UnimplementedMethodsChangeNothing) {
    TempFile f("fs_notimpl.bin");
    WriteFileBytes(f.path, "abc");
    FileStream *s = OpenStream(f.path, FileStream::ReadWrite, false);
    ULARGE_INTEGER zero, ten;
    zero.QuadPart = 0;
    ten.QuadPart = 10;
    // Clone must leave this marker as it is, unlike the refused QueryInterface above, which nulls
    // its output.
    IStream *clone = reinterpret_cast<IStream *>(1);
    EXPECT_EQ(s->SetSize(zero), E_NOTIMPL);
    EXPECT_EQ(s->Commit(STGC_DEFAULT), E_NOTIMPL);
    EXPECT_EQ(s->Revert(), E_NOTIMPL);
    EXPECT_EQ(s->LockRegion(zero, ten, LOCK_EXCLUSIVE), E_NOTIMPL);
    EXPECT_EQ(s->UnlockRegion(zero, ten, LOCK_EXCLUSIVE), E_NOTIMPL);
    EXPECT_EQ(s->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, reinterpret_cast<IStream *>(1));
    LARGE_INTEGER none;
    none.QuadPart = 0;
    ULARGE_INTEGER at;
    // Moving by 0 from the current position is the way to ask where the stream is; it must still
    // be at the start after the refused calls.
    EXPECT_EQ(s->Seek(none, STREAM_SEEK_CUR, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 0u);
    EXPECT_EQ(s->RefCount(), 1);
    s->Release();
    EXPECT_EQ(ReadFileBytes(f.path), "abc");
}

}  // namespace
