#pragma once
#include "Base/Containers/Relocatable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace KALTO
{
/// Element policy of a Buffer. 1 (plain): elements are byte-copied and never
/// destroyed. 0 (objects): elements are constructed, copy-constructed and destroyed.
template <int plain, class IndexType>
struct ObjectAllocator
{
    static constexpr bool isPlain = plain != 0;
};

/// The storage of a Buffer: one block of the runtime heap, grown with realloc.
/// A block that cannot be had throws std::bad_alloc; nothing is changed then.
template <class T, class IndexType, int flags>
struct BufferAllocator
{
    static T* reallocate(T* block, IndexType newCapacity)
    {
        if (newCapacity == 0)
        {
            std::free(static_cast<void*>(block));
            return nullptr;
        }
        if (static_cast<std::uint64_t>(newCapacity) > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        std::size_t const bytes = static_cast<std::size_t>(newCapacity) * sizeof(T);
        void* result = block ? std::realloc(static_cast<void*>(block), bytes) : std::malloc(bytes);
        if (!result)
            throw std::bad_alloc();
        return static_cast<T*>(result);
    }
};

template <class T>
inline constexpr int DefaultElementPolicy = std::is_trivially_copyable_v<T> ? 1 : 0;

/// The dynamic array of the system. Three fields: data, size, capacity. The block grows to
/// capacity * 3 / 2 + 1 when the size passes the capacity by one and to exactly the new size
/// when it passes it by more; elements are relocated bitwise, so every element type must be
/// bitwise relocatable (see IsBitwiseRelocatable).
template <class T, class IndexType = std::uint32_t,
          class ObjAlloc = ObjectAllocator<DefaultElementPolicy<T>, IndexType>,
          class BufAlloc = BufferAllocator<T, IndexType, 0>>
class Buffer
{
    static_assert(IsBitwiseRelocatableV<T>,
                  "Buffer moves its elements with realloc: the element type must be bitwise relocatable");
    static_assert(std::is_unsigned_v<IndexType>, "Buffer index type must be unsigned");

  public:
    using value_type = T;
    using index_type = IndexType;
    using iterator = T*;
    using const_iterator = T const*;
    static constexpr bool isPlain = ObjAlloc::isPlain;
    static constexpr IndexType npos = std::numeric_limits<IndexType>::max();

    Buffer() noexcept = default;

    /// Reserves the given capacity; the size stays 0.
    explicit Buffer(IndexType capacity) { setCapacity(capacity); }

    Buffer(std::initializer_list<T> values)
    {
        setCapacity(static_cast<IndexType>(values.size()));
        for (T const& v : values)
            add(v);
    }

    Buffer(Buffer const& other)
    {
        if (other.m_size == 0)
            return;
        setCapacity(other.m_size);
        copyInto(m_data, other.m_data, other.m_size);
        m_size = other.m_size;
    }

    Buffer(Buffer&& other) noexcept : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }

    ~Buffer()
    {
        destroyRange(0, m_size);
        BufAlloc::reallocate(m_data, 0);
    }

    Buffer& operator=(Buffer const& other)
    {
        if (this == &other)
            return *this;
        clear();
        growTo(other.m_size);
        copyInto(m_data, other.m_data, other.m_size);
        m_size = other.m_size;
        return *this;
    }

    /// Exchanges the contents: the source keeps this Buffer's old elements until it is destroyed.
    Buffer& operator=(Buffer&& other) noexcept
    {
        swap(other);
        return *this;
    }

    void swap(Buffer& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    T& operator[](IndexType i) { return m_data[i]; }
    T const& operator[](IndexType i) const { return m_data[i]; }
    T& first() { return m_data[0]; }
    T const& first() const { return m_data[0]; }
    T& last() { return m_data[m_size - 1]; }
    T const& last() const { return m_data[m_size - 1]; }
    IndexType size() const noexcept { return m_size; }
    IndexType capacity() const noexcept { return m_capacity; }
    bool isEmpty() const noexcept { return m_size == 0; }
    T* data() noexcept { return m_data; }
    T const* data() const noexcept { return m_data; }
    iterator begin() noexcept { return m_data; }
    iterator end() noexcept { return m_data + m_size; }
    const_iterator begin() const noexcept { return m_data; }
    const_iterator end() const noexcept { return m_data + m_size; }

    void add(T const& value)
    {
        if (m_size < m_capacity)
        {
            constructCopy(m_data + m_size, value);
            ++m_size;
            return;
        }
        T copy(value);  // value may live inside this Buffer, which is about to move
        add(std::move(copy));
    }

    void add(T&& value)
    {
        growTo(checkedAdd(m_size, 1));
        ::new (static_cast<void*>(m_data + m_size)) T(std::move(value));
        ++m_size;
    }

    template <class... Args>
    T& emplace(Args&&... args)
    {
        T value(std::forward<Args>(args)...);
        add(std::move(value));
        return last();
    }

    void addAll(Buffer const& other)
    {
        if (other.m_size == 0)
            return;
        if (&other == this)
        {
            Buffer copy(other);
            addAll(copy);
            return;
        }
        IndexType const old = m_size;
        extend(other.m_size);
        copyInto(m_data + old, other.m_data, other.m_size);
    }

    /// Raises the size by count; the caller constructs the new elements.
    void extend(IndexType count)
    {
        IndexType const newSize = checkedAdd(m_size, count);
        growTo(newSize);
        m_size = newSize;
    }

    /// Sets the size: new object elements are default-constructed, cut-off ones destroyed.
    void setSize(IndexType newSize)
    {
        if (newSize <= m_size)
        {
            destroyRange(newSize, m_size);
            m_size = newSize;
            return;
        }
        growTo(newSize);
        IndexType const old = m_size;
        m_size = newSize;
        defaultConstructRange(old, newSize);
    }

    void removeLast()
    {
        if (m_size == 0)
            return;
        --m_size;
        destroyRange(m_size, m_size + 1);
    }

    /// Removes the last element equal to value, moving the following elements down.
    bool removeElement(T const& value)
    {
        for (IndexType i = m_size; i-- > 0;)
        {
            if (m_data[i] == value)
            {
                removeAt(i);
                return true;
            }
        }
        return false;
    }

    /// Removes every element for which the test holds, filling each gap with the last element.
    template <class Predicate>
    IndexType removeAllUnordered(Predicate&& test)
    {
        IndexType removed = 0;
        IndexType i = 0;
        while (i < m_size)
        {
            if (test(m_data[i]))
            {
                destroyRange(i, i + 1);
                --m_size;
                if (i != m_size)
                    std::memcpy(static_cast<void*>(m_data + i), static_cast<void const*>(m_data + m_size), sizeof(T));
                ++removed;
            }
            else
                ++i;
        }
        return removed;
    }

    /// Destroys every element; the storage is kept.
    void clear()
    {
        destroyRange(0, m_size);
        m_size = 0;
    }

    /// Runs the growth step for the current size.
    void ensureCapacity() { growTo(m_size); }

    /// Reallocates to exactly the given number of elements (0 frees the block).
    void setCapacity(IndexType capacity)
    {
        if (capacity < m_size)
        {
            destroyRange(capacity, m_size);
            m_size = capacity;
        }
        m_data = BufAlloc::reallocate(m_data, capacity);
        m_capacity = capacity;
    }

    void insert(IndexType index, T const& value)
    {
        T copy(value);
        insert(index, std::move(copy));
    }

    /// Inserts at a position, moving the tail up by one. index == size() appends.
    void insert(IndexType index, T&& value)
    {
        growTo(checkedAdd(m_size, 1));
        if (index < m_size)
            std::memmove(static_cast<void*>(m_data + index + 1), static_cast<void const*>(m_data + index),
                         sizeof(T) * (m_size - index));
        ::new (static_cast<void*>(m_data + index)) T(std::move(value));
        ++m_size;
    }

    /// Removes the element at a position, moving the tail down by one.
    void removeAt(IndexType index)
    {
        destroyRange(index, index + 1);
        if (index + 1 < m_size)
            std::memmove(static_cast<void*>(m_data + index), static_cast<void const*>(m_data + index + 1),
                         sizeof(T) * (m_size - index - 1));
        --m_size;
    }

    IndexType indexOf(T const& value) const
    {
        for (IndexType i = 0; i < m_size; ++i)
            if (m_data[i] == value)
                return i;
        return npos;
    }

    bool contains(T const& value) const { return indexOf(value) != npos; }

    bool operator==(Buffer const& other) const
    {
        if (m_size != other.m_size)
            return false;
        for (IndexType i = 0; i < m_size; ++i)
            if (!(m_data[i] == other.m_data[i]))
                return false;
        return true;
    }

  private:
    static IndexType checkedAdd(IndexType a, IndexType b)
    {
        if (b > std::numeric_limits<IndexType>::max() - a)
            throw std::bad_alloc();
        return a + b;
    }

    /// Growth step for a size that is being raised to n. Runs before the size changes, so a
    /// failed allocation leaves the Buffer as it was.
    void growTo(IndexType n)
    {
        if (n <= m_capacity)
            return;
        IndexType newCapacity = n;
        if (n - 1 == m_capacity)
        {
            using Wide = std::conditional_t<(sizeof(IndexType) < 8), std::uint64_t, unsigned __int128>;
            Wide const grown = static_cast<Wide>(m_capacity) * 3 / 2 + 1;
            newCapacity = grown > std::numeric_limits<IndexType>::max() ? std::numeric_limits<IndexType>::max()
                                                                          : static_cast<IndexType>(grown);
        }
        m_data = BufAlloc::reallocate(m_data, newCapacity);
        m_capacity = newCapacity;
    }

    static void constructCopy(T* at, T const& value) { ::new (static_cast<void*>(at)) T(value); }

    static void copyInto(T* target, T const* source, IndexType count)
    {
        if constexpr (isPlain)
        {
            if (count)
                std::memcpy(static_cast<void*>(target), static_cast<void const*>(source), sizeof(T) * count);
        }
        else
        {
            for (IndexType i = 0; i < count; ++i)
                constructCopy(target + i, source[i]);
        }
    }

    void defaultConstructRange(IndexType from, IndexType to)
    {
        if constexpr (!isPlain || !std::is_trivially_default_constructible_v<T>)
        {
            for (IndexType i = from; i < to; ++i)
                ::new (static_cast<void*>(m_data + i)) T();
        }
    }

    void destroyRange(IndexType from, IndexType to)
    {
        if constexpr (!isPlain)
        {
            for (IndexType i = from; i < to; ++i)
                m_data[i].~T();
        }
    }

    T* m_data = nullptr;
    IndexType m_size = 0;
    IndexType m_capacity = 0;
};

template <class T, class I, class O, class B>
struct IsBitwiseRelocatable<Buffer<T, I, O, B>> : std::true_type
{
};
}  // namespace KALTO
