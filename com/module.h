// The module object: counts live objects and server locks, keeps the registry of class objects
// offered to COM and ends the program's message loop when nothing is left to serve.
#ifndef OV_COM_MODULE_H
#define OV_COM_MODULE_H

#include "com/comobject.h"

// Number of live AggregatableObjects.
extern LONG LiveObjectCount;
// Net number of LockServer(TRUE) calls on class objects.
extern LONG ServerLockCount;

// A class object offered to COM for one class identifier. The registry reads its class context
// (CLSCTX flags) and registration flags (REGCLS flags).
class ClassObject : public ComObject {
public:
    ClassObject(DWORD classContext, DWORD registrationFlags)
        : classContext_(classContext), registrationFlags_(registrationFlags) {}

    DWORD ClassContext() const { return classContext_; }
    DWORD RegistrationFlags() const { return registrationFlags_; }

protected:
    DWORD classContext_;
    DWORD registrationFlags_;
};

// One registration in the process-wide registry (a singly linked list, newest first). The entry does
// not hold a reference on the class object.
struct ClassObjectEntry {
    ClassObjectEntry *next;
    CLSID clsid;
    DWORD cookie;
    ClassObject *object;
};

// The running program in COM terms. One per process: the constructor makes it the current module,
// the destructor clears that.
class ComModule {
public:
    ComModule();
    ComModule(const ComModule &) = delete;
    ComModule &operator=(const ComModule &) = delete;

    virtual ~ComModule();
    // True when LiveObjectCount and ServerLockCount are both 0.
    virtual bool CanQuit();
    // Revokes any registration of clsid, then registers `object` (null: only revoke). Returns the
    // HRESULT of the last CoRegisterClassObject call, or S_OK when it only revoked.
    virtual HRESULT RegisterClassObject(REFCLSID clsid, ClassObject *object);
    // The registered class object of clsid, without a reference added, or null.
    virtual ClassObject *FindClassObject(REFCLSID clsid);
    // Ends the program's message loop; does nothing here.
    virtual void PostQuit();

    // The current module, or null.
    static ComModule *Current();
    // The head of the registry (newest first), for inspection.
    static const ClassObjectEntry *Registry();
};

// The module of an OLE program: initialises OLE for its lifetime, flushes the clipboard before
// uninitialising, and runs the message loop that PostQuit ends.
class OleHostModule : public ComModule {
public:
    OleHostModule();
    ~OleHostModule() override;
    // PostQuitMessage(0).
    void PostQuit() override;
    // Pumps messages until WM_QUIT; returns true.
    virtual bool RunMessageLoop();

    // Whether OleInitialize succeeded (S_OK or S_FALSE).
    bool OleInitialized() const { return oleInitialized_; }

private:
    bool oleInitialized_ = false;
};

// Posts the quit of `module` when its CanQuit agrees; does nothing for a null module.
void QuitIfIdle(ComModule *module);

#endif
