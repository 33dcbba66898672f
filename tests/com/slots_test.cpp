// The class tables keep their operations in the documented slot order: each slot is called through the
// raw table and must run the operation of that name.
#include "com_test_support.h"

#include <gtest/gtest.h>

namespace {

#if defined(_MSC_VER)
constexpr int kDestructorSlots = 1;  // one scalar deleting destructor
#else
constexpr int kDestructorSlots = 2;  // complete and deleting destructors
#endif

// A polymorphic object starts with the pointer to its table, so reading the first pointer-sized
// word of the object gives the table. The address passed in must be that of the base whose table
// is meant.
void *const *Table(const void *object) { return *static_cast<void *const *const *>(object); }

template <class Fn>
Fn Slot(const void *object, int index) {
    // The index counts single table entries from 0. The entry is called as a plain function, so
    // the caller passes the object a second time as the explicit this argument.
    return reinterpret_cast<Fn>(Table(object)[index]);
}

using InternalQueryFn = void(__thiscall *)(void *, REFIID, void **);
using BoolFn = bool(__thiscall *)(void *);
using VoidFn = void(__thiscall *)(void *);
using CreateFn = AggregatableObject *(__thiscall *)(void *);
using RegisterFn = HRESULT(__thiscall *)(void *, REFCLSID, ClassObject *);
using FindFn = ClassObject *(__thiscall *)(void *, REFCLSID);

// The destructor entries sit at index 5, which moves whatever follows them: 5 + 1 = 6 with one
// destructor slot, 5 + 2 = 7 with two.
constexpr int kInternalQuery = 3, kCanDestroy = 4, kAfterDestructor = 5 + kDestructorSlots;

class Vetoing : public ComObject {
public:
    bool CanDestroy() override { return false; }
};

TEST(ClassTables, ObjectSlots) {
    auto *o = new Vetoing;
    EXPECT_FALSE(Slot<BoolFn>(o, kCanDestroy)(o));
    void *p = nullptr;
    Slot<InternalQueryFn>(o, kInternalQuery)(o, IID_IUnknown, &p);
    EXPECT_EQ(p, static_cast<IUnknown *>(o));
    // The query took a reference of its own: the count is 2 here and the Release below brings it
    // back to 1.
    EXPECT_EQ(o->RefCount(), 2);
    // Slots 1 to 3 are IUnknown's.
    auto *unk = static_cast<IUnknown *>(o);
    EXPECT_EQ(unk->Release(), 1u);
    delete o;  // vetoes its own destruction; the test takes it down
}

TEST(ClassTables, AggregatableObjectAddsOnOuterReleasedAfterTheDestructor) {
    auto *o = new PingObject;
    Slot<VoidFn>(o->Identity(), kAfterDestructor)(o->Identity());
    EXPECT_EQ(o->outerReleased, 1);
    EXPECT_TRUE(Slot<BoolFn>(o->Identity(), kCanDestroy)(o->Identity()));
    o->Release();
}

TEST(ClassTables, ClassFactoryAddsCreateObjectAfterTheDestructor) {
    auto *f = new PingFactory;
    // Both the table read and the this argument need the address of the ComObject base, which a
    // void pointer made directly from f need not hold.
    ComObject *self = f;
    AggregatableObject *made = Slot<CreateFn>(self, kAfterDestructor)(self);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(f->created, 1);
    made->Release();
    void *p = nullptr;
    Slot<InternalQueryFn>(self, kInternalQuery)(self, IID_IClassFactory, &p);
    EXPECT_EQ(p, f->Factory());
    static_cast<IUnknown *>(p)->Release();
    f->Release();
}

class Recording : public OleHostModule {
public:
    bool CanQuit() override {
        ++canQuit;
        return false;
    }
    void PostQuit() override { ++postQuit; }
    bool RunMessageLoop() override {
        ++loops;
        return true;
    }
    int canQuit = 0, postQuit = 0, loops = 0;
};

TEST(ClassTables, ModuleSlots) {
    Recording m;
    // This table has no IUnknown entries ahead of the destructor, so the five operations follow at
    // first + 0 to first + 4.
    const int first = kDestructorSlots;  // the destructor comes first
    EXPECT_FALSE(Slot<BoolFn>(&m, first)(&m));
    EXPECT_EQ(m.canQuit, 1);
    const CLSID unknown = {0x1d2c3b4a, 0x5e6f, 0x4071, {0x82, 0x93, 0xa4, 0xb5, 0xc6, 0xd7, 0xe8, 0xf9}};
    // Registering null under an id succeeds but leaves nothing to find, which the next call
    // confirms.
    EXPECT_EQ(Slot<RegisterFn>(&m, first + 1)(&m, unknown, nullptr), S_OK);
    EXPECT_EQ(Slot<FindFn>(&m, first + 2)(&m, unknown), nullptr);
    Slot<VoidFn>(&m, first + 3)(&m);
    EXPECT_EQ(m.postQuit, 1);
    EXPECT_TRUE(Slot<BoolFn>(&m, first + 4)(&m));
    EXPECT_EQ(m.loops, 1);
}

}  // namespace
