#include "mfxform/platform/foundation/StackGuard.hpp"

#include "mfxform/platform/foundation/ScopedValue.hpp"

#include <boost/context/detail/fcontext.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <pthread.h>
#include <sys/mman.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#endif

namespace qvf::detail {

thread_local constinit StackWindow stackWindow;

namespace {

namespace context = boost::context;

constexpr std::size_t segmentSize = std::size_t{8} << 20;
constexpr std::size_t maxSegments = 1024;
/// Enough for each pass over a chain of a hundred thousand definitions to find its segments mapped. What
/// a runaway recursion leaves beyond that is given back.
constexpr std::size_t maxSpares = 64;

/// What may be used between two checks, host callbacks and exception handling included.
constexpr std::size_t reserveSize = std::size_t{256} << 10;

StackWindow window_of(void const* bottom, std::size_t size)
{
    if (size <= reserveSize)
        return {};
    return {reinterpret_cast<std::uintptr_t>(bottom) + reserveSize, size - reserveSize};
}

StackWindow window_of_this_thread()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return {};
    void* bottom = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attributes, &bottom, &size);
    pthread_attr_destroy(&attributes);
    return window_of(bottom, size);
}

class Segment {
public:
    Segment() : mStack(allocator().allocate())
    {
        // Faulting a segment in page by page costs more than the recursion that fills it. Only a hint.
        madvise(bottom(), segmentSize, MADV_HUGEPAGE);
    }
    Segment(Segment const&) = delete;
    Segment& operator=(Segment const&) = delete;
    ~Segment() { allocator().deallocate(mStack); }

    char* top() const { return static_cast<char*>(mStack.sp); }
    char* bottom() const { return top() - segmentSize; }

    /// Lets the system take back the memory while the segment waits unused. Until it does, the pages
    /// stay mapped, and the next recursion that comes this deep does not fault them in again.
    void release()
    {
        if (!std::exchange(mIsReleased, true))
            madvise(bottom(), segmentSize, MADV_FREE);
    }

    /// Writing to the pages takes them back from the system.
    void reuse() { mIsReleased = false; }

private:
    static context::protected_fixedsize_stack allocator() { return {segmentSize}; }

    context::stack_context mStack;
    bool mIsReleased = false;
};

struct ThreadState {
    bool knowsItsStack = false;
    std::size_t segmentsInUse = 0;
    /// The segments that deep recursions have left, the next to use last. They are kept, so that a loop
    /// which runs just at the end of a stack does not map memory in each turn, and each pass over a long
    /// chain of definitions does not map and fault in its segments again. The next to use stays as it
    /// is; the others are released.
    std::vector<std::unique_ptr<Segment>> spares;
};

thread_local ThreadState threadState;

/// AddressSanitizer has to be told of every change of stack.
struct SanitizerNotes {
#ifdef __SANITIZE_ADDRESS__
    void leaveCaller(Segment const& to)
    {
        __sanitizer_start_switch_fiber(&fakeStack, to.bottom(), segmentSize);
    }
    void enterSegment()
    {
        __sanitizer_finish_switch_fiber(nullptr, &callerBottom, &callerSize);
    }
    void leaveSegment()
    {
        __sanitizer_start_switch_fiber(nullptr, callerBottom, callerSize);
    }

    void enterCaller(Segment const& from)
    {
        __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
        // The outermost frame of the segment never returns, so its red zones are still marked.
        constexpr std::size_t outermostFrame = 4096;
        __asan_unpoison_memory_region(from.top() - outermostFrame, outermostFrame);
    }

    void* fakeStack = nullptr;
    void const* callerBottom = nullptr;
    std::size_t callerSize = 0;
#else
    void leaveCaller(Segment const&) {}
    void enterSegment() {}
    void leaveSegment() {}
    void enterCaller(Segment const&) {}
#endif
};

struct Job {
    FunctionRef<void()> work;
    std::exception_ptr failure;
    SanitizerNotes sanitizer;
};

void segment_main(context::detail::transfer_t caller)
{
    Job& job = *static_cast<Job*>(caller.data);
    job.sanitizer.enterSegment();
    try {
        job.work();
    } catch (...) {
        job.failure = std::current_exception();
    }
    job.sanitizer.leaveSegment();
    context::detail::jump_fcontext(caller.fctx, nullptr);
}

std::unique_ptr<Segment> take_spare(ThreadState& thread)
{
    if (thread.spares.empty())
        return std::make_unique<Segment>();
    std::unique_ptr<Segment> segment = std::move(thread.spares.back());
    thread.spares.pop_back();
    segment->reuse();
    return segment;
}

/// Segments come back deepest first, so the one to use next comes back last. Beyond `maxSpares`, the
/// deepest is given back for good.
void keep_spare(ThreadState& thread, std::unique_ptr<Segment> segment)
{
    if (!thread.spares.empty())
        thread.spares.back()->release();
    if (thread.spares.size() == maxSpares)
        thread.spares.erase(thread.spares.begin());
    thread.spares.push_back(std::move(segment));
}

void run_on_fresh_segment(FunctionRef<void()> work)
{
    ThreadState& thread = threadState;
    if (thread.segmentsInUse == maxSegments)
        throw std::length_error("The model is nested too deeply.");

    std::unique_ptr<Segment> segment = take_spare(thread);
    Job job{work};
    {
        ScopedValue const inUse(thread.segmentsInUse, thread.segmentsInUse + 1);
        ScopedValue const window(stackWindow, window_of(segment->bottom(), segmentSize));
        auto const entry = context::detail::make_fcontext(segment->top(), segmentSize, segment_main);
        job.sanitizer.leaveCaller(*segment);
        context::detail::jump_fcontext(entry, &job);
        job.sanitizer.enterCaller(*segment);
    }
    keep_spare(thread, std::move(segment));
    if (job.failure)
        std::rethrow_exception(job.failure);
}

} // namespace

void run_with_stack_room(FunctionRef<void()> work)
{
    if (std::exchange(threadState.knowsItsStack, true))
        return run_on_fresh_segment(work);
    stackWindow = window_of_this_thread();
    with_stack_room(work);
}

} // namespace qvf::detail
