#include "CrashGuard.h"

#include "CrashReport.h"

#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The report runs on this stack: symbol look-ups and log formatting need far
// more than SIGSTKSZ, sanitizer builds more still. Pages are only touched when
// a crash is reported.
constexpr std::size_t kAltStackSize = 1024 * 1024;

thread_local const char* tModule = nullptr;
thread_local const char* tFunction = nullptr;
// Set while a guard of this thread has installed our alternate stack.
thread_local bool tOwnAltStack = false;

} // namespace

CrashGuard::CrashGuard(const char* module, const char* function)
    : mPrevModule(tModule), mPrevFunction(tFunction)
{
    ensureCrashHandlers();
    tModule = module ? module : "";
    tFunction = function ? function : "";

    if (tOwnAltStack)
        return; // an outer guard's stack serves
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = kAltStackSize + page;
    void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mem == MAP_FAILED)
        return; // reports still work, except for a stack overflow
    // The lowest page stays inaccessible, so a report that overruns its stack
    // faults instead of writing over other memory.
    mprotect(mem, page, PROT_NONE);

    stack_t ss{};
    ss.ss_sp = static_cast<char*>(mem) + page;
    ss.ss_size = kAltStackSize;
    ss.ss_flags = 0;
    stack_t old{};
    if (sigaltstack(&ss, &old) != 0) {
        munmap(mem, size);
        return;
    }
    mAltStack = mem;
    mAltSize = size;
    mPrevAltStack = old.ss_sp;
    mPrevAltSize = old.ss_size;
    mPrevAltFlags = old.ss_flags;
    tOwnAltStack = true;
}

CrashGuard::~CrashGuard()
{
    tModule = mPrevModule;
    tFunction = mPrevFunction;
    if (!mAltStack)
        return;
    stack_t ss{};
    if (mPrevAltStack && !(mPrevAltFlags & SS_DISABLE)) {
        ss.ss_sp = mPrevAltStack;
        ss.ss_size = mPrevAltSize;
        ss.ss_flags = 0;
    } else {
        ss.ss_flags = SS_DISABLE;
    }
    sigaltstack(&ss, nullptr);
    munmap(mAltStack, mAltSize);
    tOwnAltStack = false;
}

bool CrashGuard::current(const char*& module, const char*& function)
{
    if (!tModule)
        return false;
    module = tModule;
    function = tFunction;
    return true;
}
