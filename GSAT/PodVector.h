#ifndef GSAT_PODVECTOR_H
#define GSAT_PODVECTOR_H

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// A growable array of trivially copyable values on malloc/realloc. Large
// blocks are grown by realloc, which moves pages instead of copying them, so
// growing a formula's literal array never needs old and new copies resident at
// once; untouched capacity costs no resident memory. Allocation failure throws
// std::bad_alloc, which the loader turns into a message.
// Large arrays are read at random by the search: ask for huge pages, which
// spare most TLB misses (a no-op where transparent huge pages are off).
inline void adviseHugePages(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = uintptr_t{1} << 21;
    if (bytes < kHuge) return;
    uintptr_t first = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t last = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// For the tests of what memory running out does: when set, asked before
// every allocation of every PodVector (from any thread); true refuses that
// allocation as the system does. Never set by the programs.
using AllocationFault = bool (*)();
inline std::atomic<AllocationFault> allocationFault{nullptr};

inline bool allocationRefused() {
    const AllocationFault f = allocationFault.load(std::memory_order_relaxed);
    return f != nullptr && f();
}

template <typename T>
class PodVector {
    static_assert(std::is_trivially_copyable<T>::value, "PodVector holds plain values only");

  public:
    PodVector() = default;
    explicit PodVector(size_t n) { resize(n); }
    PodVector(size_t n, const T& value) { assign(n, value); }
    ~PodVector() { std::free(ptr); }
    PodVector(const PodVector&) = delete;
    PodVector& operator=(const PodVector&) = delete;
    PodVector(PodVector&& o) noexcept : ptr(o.ptr), len(o.len), cap(o.cap) {
        o.ptr = nullptr;
        o.len = o.cap = 0;
    }
    PodVector& operator=(PodVector&& o) noexcept {
        std::swap(ptr, o.ptr);
        std::swap(len, o.len);
        std::swap(cap, o.cap);
        return *this;
    }

    size_t size() const { return len; }
    size_t capacity() const { return cap; }
    bool empty() const { return len == 0; }
    T* data() { return ptr; }
    const T* data() const { return ptr; }
    T& operator[](size_t i) { return ptr[i]; }
    const T& operator[](size_t i) const { return ptr[i]; }
    T* begin() { return ptr; }
    T* end() { return ptr + len; }
    const T* begin() const { return ptr; }
    const T* end() const { return ptr + len; }
    T& back() { return ptr[len - 1]; }
    const T& back() const { return ptr[len - 1]; }

    void reserve(size_t n) {
        if (n <= cap) return;
        if (n > static_cast<size_t>(-1) / sizeof(T) - (size_t{1} << 21) || allocationRefused())
            throw std::bad_alloc();
        constexpr size_t kHuge = size_t{1} << 21;
        void* p;
        if (ptr == nullptr && n * sizeof(T) >= kHuge / 2) {
            // A first large allocation starts on a huge-page boundary.
            size_t bytes = (n * sizeof(T) + kHuge - 1) & ~(kHuge - 1);
            p = std::aligned_alloc(kHuge, bytes);
            if (p == nullptr) throw std::bad_alloc();
            n = bytes / sizeof(T);
        } else {
            p = std::realloc(ptr, n * sizeof(T));
            if (p == nullptr) throw std::bad_alloc();
        }
        ptr = static_cast<T*>(p);
        cap = n;
        adviseHugePages(p, n * sizeof(T));
    }
    // Room for n more entries beyond size(), growing geometrically.
    T* ensureRoom(size_t n) {
        if (cap - len < n) reserve(len + n > cap + cap / 2 ? len + n : cap + cap / 2);
        return ptr + len;
    }
    void push_back(const T& v) {
        if (len == cap) reserve(cap < 16 ? 16 : cap + cap / 2);
        ptr[len++] = v;
    }
    // New entries are zero-filled (all-zero bytes is the zero of every type used here).
    void resize(size_t n) {
        reserve(n);
        if (n > len) std::memset(static_cast<void*>(ptr + len), 0, (n - len) * sizeof(T));
        len = n;
    }
    // Takes n entries written in place beyond size() (n <= capacity()).
    void setSize(size_t n) { len = n; }
    void assign(size_t n, const T& value) {
        reserve(n);
        for (size_t i = 0; i < n; ++i) ptr[i] = value;
        len = n;
    }
    void clear() { len = 0; }

  private:
    T* ptr = nullptr;
    size_t len = 0;
    size_t cap = 0;
};

#endif
