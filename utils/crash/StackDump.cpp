#include "StackDump.h"

#include "CrashReport.h"

#include <QByteArray>
#include <QDir>

#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

// Deep enough for any real stack; a runaway recursion shows its innermost frames.
constexpr int kMaxFrames = 256;

StackDump gStackDump;

QString fileNameOnly(const char* path)
{
    if (!path || !*path)
        return QString();
    const char* slash = std::strrchr(path, '/');
    return QString::fromLocal8Bit(slash ? slash + 1 : path);
}

quintptr faultingPc(const void* context)
{
    if (!context)
        return 0;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<quintptr>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<quintptr>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<quintptr>(uc->uc_mcontext.pc);
#else
    Q_UNUSED(uc);
    return 0;
#endif
}

QString demangle(const char* name)
{
    if (!name || !*name)
        return QString();
    // "__libc_start_main@@GLIBC_2.34": the symbol version is no part of the name.
    QByteArray mangled(name);
    const int at = mangled.indexOf('@');
    if (at > 0)
        mangled.truncate(at);
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
    if (status != 0 || !plain)
        return QString::fromLatin1(mangled);
    QString text = QString::fromLatin1(plain);
    std::free(plain);
    return StackDump::bareName(text);
}

// The index of the `open` that matches the `close` at `closeIndex`, scanning
// backwards over nested pairs; -1 when there is none.
int matchingOpen(const QString& s, int closeIndex, QChar open, QChar close)
{
    int depth = 0;
    for (int i = closeIndex; i >= 0; --i) {
        if (s.at(i) == close)
            ++depth;
        else if (s.at(i) == open && --depth == 0)
            return i;
    }
    return -1;
}

// The source line of `addr`: file name (null when unknown), the line's start
// address and its number.
const char* sourceLine(Dwfl_Module* mod, Dwarf_Addr addr, Dwarf_Addr& lineAddr, int& lineNo)
{
    if (Dwfl_Line* line = dwfl_module_getsrc(mod, addr))
        return dwfl_lineinfo(line, &lineAddr, &lineNo, nullptr, nullptr, nullptr);
    // Without an address index (.debug_aranges, which clang leaves out) the
    // look-up above finds nothing: search the compile units themselves.
    Dwarf_Addr bias = 0;
    for (Dwarf_Die* cu = dwfl_module_nextcu(mod, nullptr, &bias); cu; cu = dwfl_module_nextcu(mod, cu, &bias)) {
        if (dwarf_haspc(cu, addr - bias) != 1)
            continue;
        Dwarf_Line* line = dwarf_getsrc_die(cu, addr - bias);
        if (!line || dwarf_lineaddr(line, &lineAddr) != 0 || dwarf_lineno(line, &lineNo) != 0)
            return nullptr;
        lineAddr += bias;
        return dwarf_linesrc(line, nullptr, nullptr);
    }
    return nullptr;
}

} // namespace

StackDump::StackDump() = default;
StackDump::~StackDump() = default;

StackDump& StackDump::instance()
{
    return gStackDump;
}

void StackDump::lock()
{
    mMutex.lock();
}

void StackDump::unlock()
{
    mMutex.unlock();
}

int StackDump::createStackDump(const FaultInfo* info, QString& out)
{
    QVector<quintptr> pcs;
    bool firstExact = false;
    lock();
    if (info && info->frames && info->frameCount > 0) {
        for (int i = 0; i < info->frameCount; ++i)
            pcs.append(reinterpret_cast<quintptr>(info->frames[i]));
    } else {
        void* frames[kMaxFrames];
        const int n = backtrace(frames, kMaxFrames);
        int first = 0;
        // The walk starts in the signal handler; the faulting frame follows the
        // kernel's signal frame and carries the exact faulting address.
        const quintptr pc = faultingPc(info ? info->context : nullptr);
        if (pc) {
            for (int i = 0; i < n; ++i) {
                if (reinterpret_cast<quintptr>(frames[i]) == pc) {
                    first = i;
                    firstExact = true;
                    break;
                }
            }
        }
        for (int i = first; i < n; ++i)
            pcs.append(reinterpret_cast<quintptr>(frames[i]));
        if (pc && !firstExact)
            pcs.prepend(pc); // unwinding lost the faulting frame: at least name it
        firstExact = firstExact || pc;
    }
    const int rc = createStackDumpH(pcs, firstExact, out, 0, INT_MAX);
    unlock();
    return rc;
}

int StackDump::createStackDump(QString& out, int skip, int count)
{
    lock();
    void* frames[kMaxFrames];
    const int n = backtrace(frames, kMaxFrames);
    QVector<quintptr> pcs;
    pcs.reserve(n);
    for (int i = 0; i < n; ++i)
        pcs.append(reinterpret_cast<quintptr>(frames[i]));
    const int rc = createStackDumpH(pcs, false, out, skip, count);
    unlock();
    return rc;
}

int StackDump::createStackDumpH(const QVector<quintptr>& pcs, bool firstExact, QString& out, int skip, int count)
{
    out.clear();

    // The search path's directories serve as extra places for separate debug
    // files, after the standard ones ("+" the build-id, ".debug" and /usr/lib/debug).
    QString searchPath;
    getSymbolSearchPath(searchPath);
    QByteArray debugPath = "+:.debug:/usr/lib/debug";
    if (!searchPath.isEmpty())
        debugPath += ':' + searchPath.toLocal8Bit().replace(';', ':');
    char* debugPathPtr = debugPath.data();
    const Dwfl_Callbacks callbacks = {
        dwfl_linux_proc_find_elf,
        dwfl_standard_find_debuginfo,
        nullptr,
        &debugPathPtr,
    };
    mDwfl = dwfl_begin(&callbacks);
    if (!mDwfl)
        return 0;
    loadModuleSymbols();

    for (int i = 0; i < pcs.size(); ++i) {
        const quintptr pc = pcs.at(i);
        // A frame without an address tells nothing; it is left out.
        if (pc == 0)
            continue;
        if (i < skip || i - skip >= count)
            continue;
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        out += describeFrame(pc, firstExact && i == 0);
    }

    dwfl_end(mDwfl);
    mDwfl = nullptr;
    return 1;
}

QString StackDump::describeFrame(quintptr pc, bool exact)
{
    // A return address points behind its call, possibly into the next line or
    // function: look up the call itself.
    const quintptr at = exact ? pc : pc - 1;
    Dwfl_Module* mod = dwfl_addrmodule(mDwfl, at);

    QString module;
    QString symbol;
    QString place;

    Dl_info dl{};
    const bool haveDl = dladdr(reinterpret_cast<void*>(at), &dl) != 0;
    if (haveDl)
        module = fileNameOnly(dl.dli_fname);
    if (module.isEmpty() && mod) {
        const char* name = dwfl_module_info(mod, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        module = fileNameOnly(name);
    }

    // Where the function starts, when known: line information from before it
    // belongs to some other function (code without debug information, such as
    // _start, would otherwise borrow the line of its neighbour).
    quintptr functionStart = 0;
    if (mod) {
        GElf_Off offset = 0;
        GElf_Sym sym{};
        const char* name = dwfl_module_addrinfo(mod, at, &offset, &sym, nullptr, nullptr, nullptr);
        symbol = demangle(name);
        if (name)
            functionStart = at - static_cast<quintptr>(offset);
    }
    if (symbol.isEmpty() && haveDl) {
        symbol = demangle(dl.dli_sname);
        if (dl.dli_sname)
            functionStart = reinterpret_cast<quintptr>(dl.dli_saddr);
    }

    if (mod) {
        Dwarf_Addr lineAddr = 0;
        int lineNo = 0;
        const char* file = sourceLine(mod, at, lineAddr, lineNo);
        if (file && static_cast<quintptr>(lineAddr) >= functionStart)
            place = QStringLiteral("%1(%2) + %3")
                        .arg(fileNameOnly(file))
                        .arg(static_cast<ulong>(lineNo))
                        .arg(static_cast<long>(pc - static_cast<quintptr>(lineAddr)));
    }

    if (module.isEmpty())
        module = QStringLiteral("???");
    if (symbol.isEmpty())
        symbol = QStringLiteral("???");
    return module + QLatin1String(", ") + symbol + QLatin1String(", ") + place;
}

void StackDump::getSymbolSearchPath(QString& path)
{
    path.clear();
    const QString cwd = QDir::currentPath();
    if (!cwd.isEmpty())
        path += cwd + QLatin1Char(';');

    char exe[PATH_MAX + 1];
    const ssize_t len = readlink("/proc/self/exe", exe, PATH_MAX);
    if (len > 0) {
        exe[len] = '\0';
        const char* slash = std::strrchr(exe, '/');
        // A program in the root directory adds nothing.
        if (slash && slash != exe)
            path += QString::fromLocal8Bit(exe, static_cast<int>(slash - exe)) + QLatin1Char(';');
    }

    for (const char* name : {"_NT_SYMBOL_PATH", "_NT_ALTERNATE_SYMBOL_PATH", "SYSTEMROOT"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            path += QString::fromLocal8Bit(value) + QLatin1Char(';');
    }
    if (!path.isEmpty())
        path.chop(1);
}

void StackDump::loadModuleSymbols()
{
    if (!mDwfl)
        return;
    dwfl_report_begin(mDwfl);
    dwfl_linux_proc_report(mDwfl, getpid());
    dwfl_report_end(mDwfl, nullptr, nullptr);
}

QString StackDump::bareName(const QString& demangled)
{
    QString s = demangled.trimmed();
    // " [clone .cold]", " [clone .isra.0]" ...
    for (int k; s.endsWith(QLatin1Char(']')) && (k = s.lastIndexOf(QLatin1String(" [clone "))) > 0;)
        s.truncate(k);
    // Qualifiers of a member function.
    for (bool again = true; again;) {
        again = false;
        for (const char* q : {" const", " volatile", " &&", " &", " noexcept"}) {
            if (s.endsWith(QLatin1String(q))) {
                s.chop(int(std::strlen(q)));
                again = true;
            }
        }
    }
    // The parameter list.
    if (s.endsWith(QLatin1Char(')'))) {
        const int open = matchingOpen(s, s.size() - 1, QLatin1Char('('), QLatin1Char(')'));
        if (open > 0)
            s.truncate(open);
    }
    // The return type of a template function: the name follows the last blank
    // outside brackets and parentheses.
    int depth = 0;
    int lastBlank = -1;
    bool balanced = true;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('<') || c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char('>') || c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']'))
            balanced = --depth >= 0 && balanced;
        else if (c == QLatin1Char(' ') && depth == 0)
            lastBlank = i;
    }
    if (balanced && depth == 0 && lastBlank > 0 && !s.contains(QLatin1String("operator")))
        s = s.mid(lastBlank + 1);
    return s;
}
