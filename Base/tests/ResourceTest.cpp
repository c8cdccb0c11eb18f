#include "Base/Settings/Resource.h"

#include "Base/Settings/ResourceListener.h"
#include "Base/Text/String.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace KALTO;

namespace
{
// Counts its calls; an optional reaction runs inside the call.
class Counter : public ResourceListener
{
  public:
    explicit Counter(int* deleted = nullptr) : m_deleted(deleted) {}
    ~Counter() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    void onValueChanged() override
    {
        ++calls;
        if (reaction)
            reaction();
    }

    int calls = 0;
    std::function<void()> reaction;

  private:
    int* m_deleted;
};
} // namespace

TEST(ResourceTest, OnlyAChangeTellsTheListeners)
{
    Resource<bool> flag(false);
    Counter counter;
    flag.addListener(&counter, true);
    EXPECT_EQ(counter.calls, 0);

    flag.set(false);
    EXPECT_EQ(counter.calls, 0);
    flag.set(true);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_TRUE(flag.get());
    flag.set(true, false); // forced: told although equal
    EXPECT_EQ(counter.calls, 2);

    Resource<String> text(String("a"));
    text.addListener(&counter, true);
    String next("b");
    text.set(std::move(next));
    EXPECT_EQ(text.get(), String("b"));
    EXPECT_EQ(next, String("a")); // the argument receives the old value
    EXPECT_EQ(counter.calls, 3);
    text.removeListener(&counter);
    flag.removeListener(&counter);
    EXPECT_EQ(counter.getInfoParentSize(), 0u);
}

TEST(ResourceTest, NaNIsAlwaysAChange)
{
    Resource<double> number(std::numeric_limits<double>::quiet_NaN());
    Counter counter;
    number.addListener(&counter, true);
    number.set(std::numeric_limits<double>::quiet_NaN());
    number.set(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(counter.calls, 2);
    number.removeListener(&counter);
}

TEST(ResourceTest, AddingCallsOnceUnlessSilentAndTwiceAddedMeansTwiceCalled)
{
    Resource<int> value(1);
    Counter counter;
    EXPECT_EQ(value.addListener(&counter), &counter);
    EXPECT_EQ(counter.calls, 1);
    value.addListener(&counter, false);
    EXPECT_EQ(counter.calls, 2);
    value.set(2);
    EXPECT_EQ(counter.calls, 4);
    value.removeListener(&counter);
    value.set(3);
    EXPECT_EQ(counter.calls, 5);
    value.removeListener(&counter);
    EXPECT_EQ(counter.getInfoParentSize(), 0u);

    // Not attached: no list changes, but the listener still hears of it.
    Resource<int> other(0);
    counter.addInfoParent(&other);
    value.removeListener(&counter);
    EXPECT_EQ(counter.getInfoParentSize(), 1u);
    counter.removeInfoParent(&other);
}

TEST(ResourceTest, AListenerIsNotReenteredFromItsOwnChange)
{
    Resource<int> value(0);
    Counter setter;
    Counter other;
    setter.reaction = [&] { value.set(value.get() + 100); };
    value.addListener(&setter, true);
    value.addListener(&other, true);
    value.set(1);
    EXPECT_EQ(setter.calls, 1);
    EXPECT_EQ(other.calls, 2); // once for the nested change, once for the first
    EXPECT_EQ(value.get(), 101);
    value.removeListener(&other);
    value.removeListener(&setter);
}

TEST(ResourceTest, DestroyedResourceDeletesListenersLeftWithoutParents)
{
    int deleted = 0;
    auto* only = new Counter(&deleted);
    auto* shared = new Counter(&deleted);
    auto* second = new Resource<int>(0);
    {
        Resource<int> first(0);
        first.addListener(only, true);
        first.addListener(shared, true);
        second->addListener(shared, true);
    }
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(shared->getInfoParentSize(), 1u);
    delete second;
    EXPECT_EQ(deleted, 2);
}

TEST(ResourceTest, ACopyTellsTheSameListeners)
{
    Resource<int> original(0);
    Counter counter;
    original.addListener(&counter, true);
    {
        Resource<int> copy(original);
        EXPECT_EQ(counter.getInfoParentSize(), 2u);
        copy.set(5);
        EXPECT_EQ(counter.calls, 1);
        copy.removeListener(&counter);
    }
    original.removeListener(&counter);
}
