/*
 * Pins down the capacity rules, element lifetimes and sharing counts of the basic containers.
 * Buffers are checked through exact capacities and a count of live elements, dictionaries through
 * lookup and hash values, and pointers through use counts and a count of deletions. Those counters
 * are static, so a test that reads them sets them to zero first. The pointer tests also copy and
 * release one object from many threads.
 */
#include "Base/Containers/BitBuffer.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace KALTO;

namespace
{
/// Counts live instances so tests can see construction and destruction.
struct Tracked
{
    static inline int alive = 0;
    static inline int destroyed = 0;
    int value = 0;
    Tracked() { ++alive; }
    Tracked(int v) : value(v) { ++alive; }
    Tracked(Tracked const& o) : value(o.value) { ++alive; }
    ~Tracked()
    {
        --alive;
        ++destroyed;
    }
    Tracked& operator=(Tracked const&) = default;
    bool operator==(Tracked const& o) const { return value == o.value; }
};
}  // namespace

namespace KALTO
{
KALTO_RELOCATABLE(Tracked);
}

TEST(Buffer, GrowthFollowsHalfAgainRule)
{
    Buffer<int> b;
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.capacity(), 0u);
    std::vector<unsigned> capacities;
    for (int i = 0; i < 40; ++i)
    {
        b.add(i);
        if (capacities.empty() || capacities.back() != b.capacity())
            capacities.push_back(b.capacity());
    }
    // Each step is capacity * 3 / 2 + 1 in whole numbers: 0 gives 1, 4 gives 7, 26 gives 40.
    EXPECT_EQ(capacities, (std::vector<unsigned>{1, 2, 4, 7, 11, 17, 26, 40}));
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(b[i], i);
}

TEST(Buffer, LargeRaiseAllocatesExactly)
{
    Buffer<int> b;
    b.setSize(10);
    EXPECT_EQ(b.capacity(), 10u);
    b.setSize(11);
    // Going from 10 to 11 uses the growth rule, 10 * 3 / 2 + 1 = 16. The next raise to 30 exceeds
    // the 25 the rule would give, so it is taken exactly.
    EXPECT_EQ(b.capacity(), 16u);
    b.setSize(30);
    EXPECT_EQ(b.capacity(), 30u);
    b.setSize(2);
    EXPECT_EQ(b.capacity(), 30u);  // never shrinks by itself
}

TEST(Buffer, CopyTakesExactSizeAndMoveAssignmentSwaps)
{
    Buffer<int> a(100);
    a.add(1);
    a.add(2);
    Buffer<int> copy(a);
    EXPECT_EQ(copy.capacity(), 2u);
    EXPECT_EQ(copy, a);

    Buffer<int> target{7, 8, 9};
    target = std::move(a);
    EXPECT_EQ(target, (Buffer<int>{1, 2}));
    // The source ends up with the target's old elements, so they live on until the source is
    // destroyed or changed.
    EXPECT_EQ(a, (Buffer<int>{7, 8, 9}));
}

TEST(Buffer, ObjectElementsAreConstructedAndDestroyedOnce)
{
    Tracked::alive = 0;
    {
        Buffer<Tracked> b;
        for (int i = 0; i < 20; ++i)
            b.add(Tracked(i));
        EXPECT_EQ(Tracked::alive, 20);
        b.setSize(25);
        EXPECT_EQ(Tracked::alive, 25);
        b.setSize(5);
        EXPECT_EQ(Tracked::alive, 5);
        Buffer<Tracked> c(b);
        // Five elements in each buffer. Assigning over the copy must leave the total at 10, with
        // no old element left alive and none destroyed twice.
        EXPECT_EQ(Tracked::alive, 10);
        c = b;
        EXPECT_EQ(Tracked::alive, 10);
        b.add(b[0]);  // the argument lives in the block that grows
        EXPECT_EQ(b.last().value, 0);
        b.removeLast();
        EXPECT_EQ(Tracked::alive, 10);
    }
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(Buffer, RemovalForms)
{
    Buffer<int> b{1, 2, 3, 2, 4};
    EXPECT_TRUE(b.removeElement(2));
    EXPECT_EQ(b, (Buffer<int>{1, 2, 3, 4}));  // the later one goes
    EXPECT_FALSE(b.removeElement(9));

    Buffer<int> u{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(u.removeAllUnordered([](int v) { return v % 2 == 0; }), 3u);
    // Gaps are filled from the end, so 5 takes the place of 2 and the order is not kept.
    EXPECT_EQ(u, (Buffer<int>{1, 5, 3}));

    Buffer<int> i{2, 3};
    i.insert(0, 1);
    // An index equal to the size is allowed and appends.
    i.insert(3, 4);
    EXPECT_EQ(i, (Buffer<int>{1, 2, 3, 4}));
    i.removeAt(0);
    EXPECT_EQ(i, (Buffer<int>{2, 3, 4}));

    unsigned cap = i.capacity();
    // clear keeps the memory for reuse; only setCapacity(0) gives it back and returns data() to
    // null.
    i.clear();
    EXPECT_EQ(i.size(), 0u);
    EXPECT_EQ(i.capacity(), cap);
    i.setCapacity(0);
    EXPECT_EQ(i.data(), nullptr);
}

TEST(Buffer, ImpossibleSizeThrowsAndKeepsContents)
{
    Buffer<std::uint64_t> b{1, 2};
    // That many 8-byte elements need about 32 GiB. The request must fail before the existing block
    // is touched.
    EXPECT_THROW(b.extend(0xFFFFFFF0u), std::bad_alloc);
    EXPECT_EQ(b, (Buffer<std::uint64_t>{1, 2}));
}

TEST(Buffer, SixtyFourBitIndex)
{
    Buffer<unsigned char, std::uint64_t> b;
    b.setSize(3);
    EXPECT_EQ(b.capacity(), 3u);
    b.add(1);
    // The same rule holds for the wider index: 3 * 3 / 2 + 1 = 5.
    EXPECT_EQ(b.capacity(), 5u);
}

TEST(BitBuffer, StorageRoundsToBytes)
{
    BitBuffer bits(10);
    EXPECT_EQ(bits.capacity(), 16u);
    bits.set(9, true);
    EXPECT_TRUE(bits.get(9));
    EXPECT_FALSE(bits.get(8));
    // 17 bits need three bytes, but the growth rule applies to the byte count and gives four. Bit
    // 9 must survive the move.
    bits.setSize(17);
    EXPECT_EQ(bits.capacity(), 32u);  // 16 * 3 / 16 + 1 = 4 bytes
    EXPECT_TRUE(bits.get(9));
}

TEST(Dictionary, AtThrowsAndIndexInserts)
{
    Dictionary<int, int> d;
    EXPECT_EQ(d.bucket_count(), 0u);
    // A failed at() does not insert, while the bare d[3] below does, with the value 0.
    EXPECT_THROW(d.at(3), std::out_of_range);
    d[3];
    EXPECT_EQ(d.size(), 1u);
    EXPECT_EQ(d.at(3), 0);
    EXPECT_FLOAT_EQ(d.max_load_factor(), 0.5f);
}

TEST(Dictionary, IntegerKeysHashWithFnv1a)
{
    // Empty input returns the FNV-1a starting value unchanged.
    EXPECT_EQ(FNV1aHash("", 0), 14695981039346656037ull);
    EXPECT_EQ(FNV1aHash("a", 1), 0xaf63dc4c8601ec8cull);
    int key = 0;
    // Integer keys are hashed over their bytes in memory, so the result depends on the platform's
    // byte order.
    EXPECT_EQ(DictionaryHash<int>()(key), FNV1aHash(&key, sizeof key));
}

namespace
{
struct Counted
{
    // Atomic because the last release, and with it the deletion, may happen on any thread.
    static inline std::atomic<int> deletions{0};
    virtual ~Counted() { ++deletions; }
};
struct Derived : Counted
{
};
}  // namespace

// Each thread owns a captured copy and keeps adding and dropping shares of the same object. A lost
// count would delete it early, twice or not at all; fifty rounds give such a race more chances to
// show.
TEST(DynamicPointer, LastReleaseDeletesOnceAcrossThreads)
{
    for (int round = 0; round < 50; ++round)
    {
        Counted::deletions = 0;
        {
            DynamicPointer<Counted> p(new Derived);
            std::vector<std::thread> threads;
            for (int t = 0; t < 8; ++t)
                threads.emplace_back([copy = p]() mutable {
                    for (int i = 0; i < 100; ++i)
                    {
                        DynamicPointer<Counted> again(copy);
                        again = copy;
                    }
                    copy.reset();
                });
            for (auto& t : threads)
                t.join();
            // Every thread has reset its copy before the join, so only p is left.
            EXPECT_EQ(p.useCount(), 1);
        }
        ASSERT_EQ(Counted::deletions.load(), 1);
    }
}

namespace
{
/// Throws from its constructor when asked: the block made for it must go (a leak checker sees it).
struct Refusing
{
    explicit Refusing(bool fail)
    {
        if (fail)
            throw std::runtime_error("refused");
    }
};
}  // namespace

TEST(DynamicPointer, MadeWithItsCountSharesAndReleasesLikeAnAdoptedOne)
{
    for (bool through_base : {false, true})
    {
        Counted::deletions = 0;
        {
            DynamicPointer<Derived> made = DynamicPointer<Derived>::Make();
            EXPECT_EQ(made.useCount(), 1);
            DynamicPointer<Counted> base(made);
            ConstPointer<Counted> reader(base);
            // One share each for made, base and reader. The cast result below is a temporary whose
            // share is gone again by the next check.
            EXPECT_EQ(made.useCount(), 3);
            EXPECT_EQ(base.dynamicCast<Derived>().get(), made.get());
            EXPECT_EQ(made.useCount(), 3);
            // The last share may be any of the views: the object goes once, through its virtual destructor.
            if (through_base)
            {
                made.reset();
                reader.reset();
            }
            else
            {
                base.reset();
                reader.reset();
            }
            // One share remains, base in the first round and made in the second, and it deletes
            // the object at the end of the block.
            EXPECT_EQ(Counted::deletions.load(), 0);
        }
        EXPECT_EQ(Counted::deletions.load(), 1);
    }
    EXPECT_THROW((void)DynamicPointer<Refusing>::Make(true), std::runtime_error);
    EXPECT_EQ(DynamicPointer<Refusing>::Make(false).useCount(), 1);
}

TEST(DynamicPointer, SelfAssignmentAndConversions)
{
    Counted::deletions = 0;
    DynamicPointer<Derived> d(new Derived);
    DynamicPointer<Counted> base(d);
    EXPECT_EQ(d.useCount(), 2);
    // Assigning a pointer to itself, or to another share of the same object, must not release the
    // object on the way; the count stays at three for d, base and same.
    base = base;
    DynamicPointer<Counted> same(base);
    base = same;
    EXPECT_EQ(d.useCount(), 3);
    ConstPointer<Counted> c(base);
    EXPECT_EQ(c.get(), d.get());
    EXPECT_EQ(d.useCount(), 4);
    DynamicPointer<Derived> back = base.dynamicCast<Derived>();
    EXPECT_EQ(back.get(), d.get());
    d.reset();
    base.reset();
    same.reset();
    back.reset();
    // Only the const pointer is left, and it keeps the object alive as a full share.
    EXPECT_EQ(Counted::deletions.load(), 0);
    c.reset();
    EXPECT_EQ(Counted::deletions.load(), 1);
    DynamicPointer<Counted> null(static_cast<Counted*>(nullptr));
    EXPECT_TRUE(null.isNull());
    // Adopting a null pointer creates no share, so the count is 0, not 1.
    EXPECT_EQ(null.useCount(), 0);
}
