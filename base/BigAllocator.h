// An allocator for the vectors that hold millions of rows. On Linux a large
// block is asked for in huge pages: a year of readings is then taken in a few
// hundred page faults instead of a hundred thousand, which is much of a big
// file's load time. Elsewhere, and for small blocks, it is the usual one.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace dazod8o {

template <class T> struct BigAllocator {
    using value_type = T;

    BigAllocator() = default;
    template <class U> BigAllocator(const BigAllocator<U>&) noexcept {}

    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    T* allocate(std::size_t count) {
#if defined(__linux__)
        const std::size_t bytes = count * sizeof(T);
        if (bytes >= kHugePage) {
            const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
            if (void* block = std::aligned_alloc(kHugePage, rounded)) {
                madvise(block, rounded, MADV_HUGEPAGE); // a hint: fine if refused
                return static_cast<T*>(block);
            }
            throw std::bad_alloc();
        }
#endif
        return std::allocator<T>().allocate(count);
    }

    void deallocate(T* block, std::size_t count) noexcept {
#if defined(__linux__)
        if (count * sizeof(T) >= kHugePage) {
            std::free(block);
            return;
        }
#endif
        std::allocator<T>().deallocate(block, count);
    }

    template <class U> bool operator==(const BigAllocator<U>&) const noexcept {
        return true;
    }
    template <class U> bool operator!=(const BigAllocator<U>&) const noexcept {
        return false;
    }
};

} // namespace dazod8o
