// A memory IStream for channel tests: records the calls it gets and fails on demand (a disk that fills
// up, a seek it refuses, a CopyTo it does not implement).
#ifndef OV_TESTS_CHANNELS_TEST_STREAM_H
#define OV_TESTS_CHANNELS_TEST_STREAM_H

#include <windows.h>
#include <objidl.h>

#include <string>
#include <vector>

class TestStream : public IStream {
public:
    std::string bytes;            // the stream's contents
    size_t position = 0;
    long writeRoom = -1;          // bytes Write still takes before it takes none; -1: no limit
    bool refuseSeek = false;      // Seek answers E_FAIL
    HRESULT copyToAnswer = E_NOTIMPL;
    HRESULT statAnswer = S_OK;    // Stat fails with this when it is a failure
    std::vector<ULONG> reads;     // the count of every Read call
    std::vector<ULONG> writes;    // the count of every Write call
    int seeks = 0;
    LONG refs = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IStream) || IsEqualIID(iid, IID_ISequentialStream)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // the test owns the object

    HRESULT STDMETHODCALLTYPE Read(void *buffer, ULONG count, ULONG *read) override {
        reads.push_back(count);
        size_t n = position < bytes.size() ? bytes.size() - position : 0;
        if (n > count) n = count;
        bytes.copy(static_cast<char *>(buffer), n, position);
        position += n;
        if (read) *read = static_cast<ULONG>(n);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void *buffer, ULONG count, ULONG *written) override {
        writes.push_back(count);
        ULONG n = count;
        if (writeRoom >= 0 && n > static_cast<ULONG>(writeRoom)) n = static_cast<ULONG>(writeRoom);
        if (writeRoom >= 0) writeRoom -= static_cast<long>(n);
        if (position + n > bytes.size()) bytes.resize(position + n);
        bytes.replace(position, n, static_cast<const char *>(buffer), n);
        position += n;
        if (written) *written = n;
        return n == count ? S_OK : STG_E_MEDIUMFULL;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *to) override {
        ++seeks;
        if (refuseSeek) return E_FAIL;
        long long base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? (long long)position : (long long)bytes.size();
        long long p = base + move.QuadPart;
        if (p < 0 || origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
        position = static_cast<size_t>(p);
        if (to) to->QuadPart = position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override {
        return copyToAnswer;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG *stat, DWORD) override {
        if (FAILED(statAnswer)) return statAnswer;
        stat->cbSize.QuadPart = bytes.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream **) override { return E_NOTIMPL; }
};

#endif
