#pragma once
#include "Base/Containers/Relocatable.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace KALTO
{
/// Shared ownership of one heap object: a pointer to a 32-bit shared count and a pointer to the
/// object. Copies increment the count atomically; the release that brings it to zero deletes the
/// object and then frees the count. The count is a separate block, or (DynamicPointer::Make) the
/// head of the object's own block, which saves an allocation per object; a flag bit in the count
/// tells the two apart.
template <class T>
class SharedPointerCore
{
  public:
    using Count = std::atomic<std::int32_t>;
    /// Set in the count of an object made in one block with its count; the other bits count the shares.
    static constexpr std::int32_t TogetherFlag = 0x40000000;
    static constexpr std::int32_t ShareBits = TogetherFlag - 1;
    /// Where the object starts in a block shared with its count.
    static constexpr std::size_t TogetherOffset = alignof(std::max_align_t);

    SharedPointerCore() noexcept = default;

    /// The number of pointers sharing the object (0 for a null pointer).
    std::int32_t useCount() const noexcept
    {
        return m_count ? (m_count->load(std::memory_order_acquire) & ShareBits) : 0;
    }
    bool isNull() const noexcept { return m_object == nullptr; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

  protected:
    template <class U>
    friend class SharedPointerCore;

    void adopt(T* object)
    {
        if (!object)
            return;
        try
        {
            m_count = new Count(1);
        }
        catch (...)
        {
            delete object;
            throw;
        }
        m_object = object;
    }

    template <class U>
    void share(SharedPointerCore<U> const& other) noexcept
    {
        if (other.m_count)
            other.m_count->fetch_add(1, std::memory_order_relaxed);
        m_count = other.m_count;
        m_object = other.m_object;
    }

    template <class U>
    void takeOver(SharedPointerCore<U>& other) noexcept
    {
        m_count = other.m_count;
        m_object = other.m_object;
        other.m_count = nullptr;
        other.m_object = nullptr;
    }

    template <class U>
    void assignShared(SharedPointerCore<U> const& other) noexcept
    {
        if (m_count == other.m_count)
            return;
        release();
        share(other);
    }

    template <class U>
    void assignMoved(SharedPointerCore<U>& other) noexcept
    {
        if (static_cast<void const*>(this) == static_cast<void const*>(&other))
            return;
        release();
        takeOver(other);
    }

    void release() noexcept
    {
        Count* count = m_count;
        T* object = m_object;
        m_count = nullptr;
        m_object = nullptr;
        if (!count)
            return;
        std::int32_t const before = count->fetch_sub(1, std::memory_order_acq_rel);
        if ((before & ShareBits) != 1)
            return;
        destroy(object, count, (before & TogetherFlag) != 0);
    }

    /// The object goes before its count, so that an owner that hands out shares from a non-owning
    /// link can still read the count (as zero) until the object's destructor has cut that link. Out
    /// of line: inlined into a caller that made the object, the compiler would take the object of a
    /// shared block for one of its own and warn about freeing it.
    [[gnu::noinline]] static void destroy(T* object, Count* count, bool together) noexcept
    {
        if (together)
        {
            object->~T();
            ::operator delete(static_cast<void*>(count));
        }
        else
        {
            delete object;
            delete count;
        }
    }

    Count* m_count = nullptr;
    T* m_object = nullptr;
};

/// A shared pointer to an object that may be changed through it.
template <class T>
class DynamicPointer : public SharedPointerCore<T>
{
    using Core = SharedPointerCore<T>;

  public:
    DynamicPointer() noexcept = default;
    DynamicPointer(std::nullptr_t) noexcept {}
    /// Takes ownership of a newly created object (null gives a null pointer).
    explicit DynamicPointer(T* object) { this->adopt(object); }
    /// A new object made in one block with its share count: one allocation instead of two, for objects
    /// made by the hundred thousand.
    template <class... Args>
    [[nodiscard]] static DynamicPointer Make(Args&&... args)
    {
        static_assert(alignof(T) <= Core::TogetherOffset, "the object must fit the block's alignment");
        void* const block = ::operator new(Core::TogetherOffset + sizeof(T));
        T* object = nullptr;
        try
        {
            object = ::new (static_cast<void*>(static_cast<char*>(block) + Core::TogetherOffset))
                T(std::forward<Args>(args)...);
        }
        catch (...)
        {
            ::operator delete(block);
            throw;
        }
        DynamicPointer made;
        made.m_count = ::new (block) typename Core::Count(1 | Core::TogetherFlag);
        made.m_object = object;
        return made;
    }
    DynamicPointer(DynamicPointer const& other) noexcept { this->share(other); }
    DynamicPointer(DynamicPointer&& other) noexcept { this->takeOver(other); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    DynamicPointer(DynamicPointer<U> const& other) noexcept
    {
        this->share(other);
    }
    ~DynamicPointer() { this->release(); }

    DynamicPointer& operator=(DynamicPointer const& other) noexcept
    {
        this->assignShared(other);
        return *this;
    }
    DynamicPointer& operator=(DynamicPointer&& other) noexcept
    {
        this->assignMoved(other);
        return *this;
    }
    DynamicPointer& operator=(std::nullptr_t) noexcept
    {
        this->release();
        return *this;
    }

    void reset() noexcept { this->release(); }
    void reset(T* object)
    {
        this->release();
        this->adopt(object);
    }

    T* get() const noexcept { return this->m_object; }
    T* operator->() const noexcept { return this->m_object; }
    T& operator*() const noexcept { return *this->m_object; }

    /// The same object seen as another type, sharing this pointer's count (null when the cast fails).
    template <class U>
    DynamicPointer<U> dynamicCast() const noexcept
    {
        DynamicPointer<U> result;
        if (U* cast = dynamic_cast<U*>(this->m_object))
        {
            result.shareAs(*this, cast);
        }
        return result;
    }

    template <class U>
    DynamicPointer<U> staticCast() const noexcept
    {
        DynamicPointer<U> result;
        result.shareAs(*this, static_cast<U*>(this->m_object));
        return result;
    }

    template <class U>
    bool operator==(DynamicPointer<U> const& other) const noexcept
    {
        return this->m_object == other.get();
    }
    bool operator==(std::nullptr_t) const noexcept { return this->m_object == nullptr; }

  private:
    template <class U>
    friend class DynamicPointer;
    template <class U>
    friend class ConstPointer;

    template <class U>
    void shareAs(SharedPointerCore<U> const& other, T* object) noexcept
    {
        DynamicPointer<U> const& typed = static_cast<DynamicPointer<U> const&>(other);
        if (typed.m_count)
            typed.m_count->fetch_add(1, std::memory_order_relaxed);
        // The count is a plain atomic block; its type does not depend on T.
        this->m_count = typed.m_count;
        this->m_object = object;
    }
};

/// A shared pointer to an object that is only read through it.
template <class T>
class ConstPointer : public SharedPointerCore<T>
{
  public:
    ConstPointer() noexcept = default;
    ConstPointer(std::nullptr_t) noexcept {}
    explicit ConstPointer(T* object) { this->adopt(object); }
    ConstPointer(ConstPointer const& other) noexcept { this->share(other); }
    ConstPointer(ConstPointer&& other) noexcept { this->takeOver(other); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ConstPointer(ConstPointer<U> const& other) noexcept
    {
        this->share(other);
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ConstPointer(DynamicPointer<U> const& other) noexcept
    {
        this->share(other);
    }
    ~ConstPointer() { this->release(); }

    ConstPointer& operator=(ConstPointer const& other) noexcept
    {
        this->assignShared(other);
        return *this;
    }
    ConstPointer& operator=(ConstPointer&& other) noexcept
    {
        this->assignMoved(other);
        return *this;
    }
    ConstPointer& operator=(std::nullptr_t) noexcept
    {
        this->release();
        return *this;
    }

    void reset() noexcept { this->release(); }

    T const* get() const noexcept { return this->m_object; }
    T const* operator->() const noexcept { return this->m_object; }
    T const& operator*() const noexcept { return *this->m_object; }

    template <class U>
    bool operator==(ConstPointer<U> const& other) const noexcept
    {
        return this->m_object == other.get();
    }
    bool operator==(std::nullptr_t) const noexcept { return this->m_object == nullptr; }
};

template <class T>
struct IsBitwiseRelocatable<DynamicPointer<T>> : std::true_type
{
};
template <class T>
struct IsBitwiseRelocatable<ConstPointer<T>> : std::true_type
{
};
}  // namespace KALTO
