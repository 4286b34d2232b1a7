#include "mfxform/platform/expr/detail/NodeMemory.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

// GCC tells of AddressSanitizer by the macro, Clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_HWADDRESS__)
#define MFXFORM_NODES_ON_THE_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(hwaddress_sanitizer)
#define MFXFORM_NODES_ON_THE_HEAP 1
#endif
#endif

namespace mf::core::detail {

#if defined(MFXFORM_NODES_ON_THE_HEAP)

// The sanitizer has to see every node as an allocation of its own to catch a use after free.

void* allocate_node(std::size_t bytes)
{
    return ::operator new(bytes);
}

void free_node(void* block, std::size_t) noexcept
{
    ::operator delete(block);
}

#else

namespace {

// A large system has millions of small nodes, made and freed in bursts, and far more of them than
// any cache holds. The general heap spends a sizeable part of a transform sorting and merging its
// free chunks. Here a block of each size is carved in order from chunks of huge pages, so that
// nodes made together lie together and a walk pays one page-table miss per two megabytes, not per
// four kilobytes. A freed block goes onto the freeing thread's list for its size; a list that grows
// long hands a batch to a depot that all threads share and refill from, so memory freed on one
// thread is used again on another, and a thread that ends hands all it holds to the depot.
// Memory is kept for reuse, not returned to the system.

constexpr std::size_t granule = alignof(void*);
constexpr std::size_t largestBlock = 512;
constexpr std::size_t classCount = largestBlock / granule + 1;
constexpr std::size_t chunkBytes = std::size_t{2} << 20;
constexpr std::uint32_t batch = 128;

/// A free block. Only the first of a chain in the depot uses more than `next`.
struct FreeBlock {
    FreeBlock* next;
    FreeBlock* nextChain;
    std::uint32_t length;
};

std::size_t class_of(std::size_t bytes)
{
    return (std::max(bytes, sizeof(FreeBlock)) + granule - 1) / granule;
}

/// Free blocks of one size.
struct Chain {
    FreeBlock* first = nullptr;
    std::uint32_t length = 0;

    void push(void* block)
    {
        first = new (block) FreeBlock{first, nullptr, 0};
        ++length;
    }

    void* pop()
    {
        FreeBlock* const block = first;
        first = block->next;
        --length;
        return block;
    }

    /// The first `count` blocks, which must be there.
    Chain takeFront(std::uint32_t count)
    {
        Chain const front{first, count};
        FreeBlock* last = first;
        for (std::uint32_t k = 1; k < count; ++k)
            last = last->next;
        first = last->next;
        last->next = nullptr;
        length -= count;
        return front;
    }
};

/// Room that has not been handed out yet.
struct Span {
    std::byte* next = nullptr;
    std::byte* end = nullptr;
};

/// What is left of a span that a thread gave up, kept in its own first bytes.
struct Remainder {
    std::byte* end;
    Remainder* next;
};

std::byte* map_chunk()
{
    // Twice the size is mapped so that an aligned chunk fits in it; the rest goes back at once.
    void* const mapped =
        mmap(nullptr, 2 * chunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto const address = reinterpret_cast<std::uintptr_t>(mapped);
    auto const aligned = (address + chunkBytes - 1) & ~(chunkBytes - 1);
    if (aligned != address)
        munmap(mapped, aligned - address);
    if (std::uintptr_t const tail = address + chunkBytes - aligned; tail != 0)
        munmap(reinterpret_cast<void*>(aligned + chunkBytes), tail);
    madvise(reinterpret_cast<void*>(aligned), chunkBytes, MADV_HUGEPAGE);
    return reinterpret_cast<std::byte*>(aligned);
}

class Depot {
public:
    static Depot& instance()
    {
        // Never destroyed: nodes are freed during the program's exit, in any order.
        static Depot& depot = *new Depot;
        return depot;
    }

    /// Blocks of the class, or an empty chain.
    Chain take(std::size_t sizeClass)
    {
        if (!mChains[sizeClass].load(std::memory_order_relaxed))
            return {};
        std::lock_guard const lock(mMutex);
        FreeBlock* const first = mChains[sizeClass].load(std::memory_order_relaxed);
        if (!first)
            return {};
        mChains[sizeClass].store(first->nextChain, std::memory_order_relaxed);
        return {first, first->length};
    }

    void give(std::size_t sizeClass, Chain chain) noexcept
    {
        if (!chain.first)
            return;
        std::lock_guard const lock(mMutex);
        chain.first->length = chain.length;
        chain.first->nextChain = mChains[sizeClass].load(std::memory_order_relaxed);
        mChains[sizeClass].store(chain.first, std::memory_order_relaxed);
    }

    /// Fresh room for a thread: what another thread left, or a new chunk.
    Span takeSpan()
    {
        {
            std::lock_guard const lock(mMutex);
            if (Remainder* const remainder = mRemainders) {
                mRemainders = remainder->next;
                return {reinterpret_cast<std::byte*>(remainder), remainder->end};
            }
        }
        std::byte* const chunk = map_chunk();
        return {chunk, chunk + chunkBytes};
    }

    void giveSpan(Span span) noexcept
    {
        if (static_cast<std::size_t>(span.end - span.next) < largestBlock)
            return;
        std::lock_guard const lock(mMutex);
        mRemainders = new (span.next) Remainder{span.end, mRemainders};
    }

    /// One block, for a thread that has already handed back what it held.
    void* allocateOne(std::size_t sizeClass)
    {
        std::lock_guard const lock(mMutex);
        if (FreeBlock* const first = mChains[sizeClass].load(std::memory_order_relaxed)) {
            FreeBlock* rest = first->next;
            if (rest) {
                rest->nextChain = first->nextChain;
                rest->length = first->length - 1;
            } else {
                rest = first->nextChain;
            }
            mChains[sizeClass].store(rest, std::memory_order_relaxed);
            return first;
        }
        std::size_t const bytes = sizeClass * granule;
        if (static_cast<std::size_t>(mOwnSpan.end - mOwnSpan.next) < bytes) {
            std::byte* const chunk = map_chunk();
            mOwnSpan = {chunk, chunk + chunkBytes};
        }
        return std::exchange(mOwnSpan.next, mOwnSpan.next + bytes);
    }

private:
    // A child process that forks while another thread holds the lock would wait for it forever.
    Depot()
    {
        pthread_atfork([] { instance().mMutex.lock(); }, [] { instance().mMutex.unlock(); },
                       [] { instance().mMutex.unlock(); });
    }

    std::mutex mMutex;
    // Read without the lock only to skip taking it for nothing.
    std::atomic<FreeBlock*> mChains[classCount] = {};
    Remainder* mRemainders = nullptr;
    Span mOwnSpan;
};

enum class State : std::uint8_t { Fresh, Live, Gone };

/// What a thread holds. Plain data, so that reaching it costs no check of its construction.
struct Cache {
    Chain lists[classCount];
    Span span;
    State state = State::Fresh;
};

constinit thread_local Cache cache;

/// Hands the thread's blocks and room to the depot when the thread ends. Nodes freed after that,
/// by the destructors of other thread-local objects, go to the depot one by one.
struct Farewell {
    bool armed = false;

    ~Farewell()
    {
        Depot& depot = Depot::instance();
        for (std::size_t sizeClass = 0; sizeClass < classCount; ++sizeClass)
            depot.give(sizeClass, std::exchange(cache.lists[sizeClass], {}));
        depot.giveSpan(std::exchange(cache.span, {}));
        cache.state = State::Gone;
    }
};

thread_local Farewell farewell;

void begin_thread()
{
    farewell.armed = true;
    cache.state = State::Live;
}

[[gnu::noinline]] void* refill(std::size_t sizeClass)
{
    if (cache.state == State::Fresh)
        begin_thread();
    if (cache.state == State::Gone)
        return Depot::instance().allocateOne(sizeClass);
    if (Chain chain = Depot::instance().take(sizeClass); chain.first) {
        cache.lists[sizeClass] = chain;
        return cache.lists[sizeClass].pop();
    }
    std::size_t const bytes = sizeClass * granule;
    Span& span = cache.span;
    if (static_cast<std::size_t>(span.end - span.next) < bytes)
        span = Depot::instance().takeSpan();
    return std::exchange(span.next, span.next + bytes);
}

[[gnu::noinline]] void free_elsewhere(void* block, std::size_t sizeClass) noexcept
{
    if (cache.state == State::Fresh) {
        begin_thread();
        return cache.lists[sizeClass].push(block);
    }
    Chain single;
    single.push(block);
    Depot::instance().give(sizeClass, single);
}

} // namespace

void* allocate_node(std::size_t bytes)
{
    if (bytes > largestBlock)
        return ::operator new(bytes);
    std::size_t const sizeClass = class_of(bytes);
    Chain& list = cache.lists[sizeClass];
    return list.first ? list.pop() : refill(sizeClass);
}

void free_node(void* block, std::size_t bytes) noexcept
{
    if (bytes > largestBlock)
        return ::operator delete(block);
    std::size_t const sizeClass = class_of(bytes);
    if (cache.state != State::Live) [[unlikely]]
        return free_elsewhere(block, sizeClass);
    Chain& list = cache.lists[sizeClass];
    list.push(block);
    if (list.length > 2 * batch) [[unlikely]]
        Depot::instance().give(sizeClass, list.takeFront(batch));
}

#endif

} // namespace mf::core::detail
