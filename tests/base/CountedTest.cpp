/*
 * Checks reference-counted ownership by counting destructor runs: each counted object adds one to
 * an integer in the test that outlives it. The pointers are copied, reassigned, cast and reset,
 * with the count and the deaths compared along the way. A last test covers a name returned by
 * value.
 */
#include <gtest/gtest.h>

#include "core/Counted.h"

namespace {

struct Base : Counted {
    explicit Base(int& deaths) : deaths_(deaths) {}
    ~Base() override { ++deaths_; }
    int& deaths_;
};
struct Derived : Base {
    using Base::Base;
    int extra = 5;
};

TEST(IntrusivePtr, LastReleaseDeletesThroughTheVirtualDestructor)
{
    int deaths = 0;
    {
        IntrusivePtr<Base> a(new Derived(deaths));
        IntrusivePtr<Base> b = a;
        EXPECT_EQ(a->GetRefCount(), 2);
        b.reset();
        EXPECT_EQ(a->GetRefCount(), 1);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(IntrusivePtr, SelfAssignmentKeepsTheObject)
{
    int deaths = 0;
    IntrusivePtr<Base> a(new Base(deaths));
    IntrusivePtr<Base>& alias = a;
    // The count is 1 here, so releasing the old object before taking the new one would delete it.
    a = alias;
    a = a.get();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(a->GetRefCount(), 1);
}

TEST(IntrusivePtr, NegationAndCastCopy)
{
    int deaths = 0;
    IntrusivePtr<Base> empty;
    EXPECT_TRUE(!empty);
    IntrusivePtr<Base> base(new Derived(deaths));
    EXPECT_FALSE(!base);
    // Shares the object's count with base, so resetting base alone must not delete it.
    IntrusivePtr<Derived> derived = IntrusivePtrCast<Derived>(base);
    EXPECT_EQ(derived->extra, 5);
    EXPECT_EQ(base->GetRefCount(), 2);
    base.reset();
    EXPECT_EQ(deaths, 0);
    derived.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(Named, GetNameReturnsACopy)
{
    Named named("first");
    std::string copy = named.GetName();
    copy += "changed";
    EXPECT_EQ(named.GetName(), "first");
}

}  // namespace
