// Catches the runtime's continuable structured exceptions in tests: a vectored handler counts them and
// continues execution, so the raising function returns to its caller as it does for a client's handler.
#ifndef OV_TESTS_RAISE_CATCHER_H
#define OV_TESTS_RAISE_CATCHER_H

#include <windows.h>

class RaiseCatcher {
public:
    // Catches exceptions with the given code (the failure exception by default).
    explicit RaiseCatcher(DWORD code = 1) : code_(code) {
        current_ = this;
        handle_ = AddVectoredExceptionHandler(1, &RaiseCatcher::handler);
    }
    ~RaiseCatcher() {
        RemoveVectoredExceptionHandler(handle_);
        current_ = nullptr;
    }
    RaiseCatcher(const RaiseCatcher &) = delete;
    RaiseCatcher &operator=(const RaiseCatcher &) = delete;

    int count() const { return count_; }
    DWORD lastFlags() const { return flags_; }
    DWORD lastParameterCount() const { return params_; }
    void reset() { count_ = 0; }

private:
    static LONG CALLBACK handler(EXCEPTION_POINTERS *info) {
        RaiseCatcher *self = current_;
        if (!self || info->ExceptionRecord->ExceptionCode != self->code_) return EXCEPTION_CONTINUE_SEARCH;
        ++self->count_;
        self->flags_ = info->ExceptionRecord->ExceptionFlags;
        self->params_ = info->ExceptionRecord->NumberParameters;
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    static inline RaiseCatcher *current_ = nullptr;
    DWORD code_;
    void *handle_ = nullptr;
    int count_ = 0;
    DWORD flags_ = 0xFFFFFFFF;
    DWORD params_ = 0xFFFFFFFF;
};

#endif
