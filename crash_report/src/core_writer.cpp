/*
 * Writes an ELF core of a stopped, traced process from outside it. Each thread's registers come
 * from ptrace, but the crashed thread's general registers are replaced by those saved in the
 * signal's ucontext. Memory is read through /proc/<pid>/mem. The notes are built in one string.
 * Then one PT_NOTE header and one PT_LOAD header per mapping are laid out, with each load
 * segment's data packed after the notes from the next page boundary. Pages are copied one at a
 * time with pwrite, and a final ftruncate gives the file its full length, so skipped pages read
 * back as zeros.
 */
#include "core_writer.h"

#include "process_maps.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/procfs.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

// The page unit of NT_FILE offsets, the alignment of the first load segment, the largest ELF-file
// prefix kept, and the size of each copy step.
constexpr uint64_t k_page = 4096;

#if defined(__x86_64__)
constexpr int k_machine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int k_machine = EM_AARCH64;
#endif

#if defined(__x86_64__)
using Fp_registers = user_fpregs_struct;
#elif defined(__aarch64__)
using Fp_registers = user_fpsimd_struct;
#endif

// One thread's registers in ptrace's layout; have_fp says whether the floating point set was read,
// and it alone decides whether NT_PRFPREG is written and pr_fpvalid set.
struct Thread_registers
{
    pid_t tid = 0;
    user_regs_struct general{};
    Fp_registers fp{};
    bool have_fp = false;
};

// The file offset in /proc/<pid>/mem is the virtual address itself; anything short of the full
// size counts as failure, so a partly readable range is treated as unreadable.
bool read_memory(int memory, uint64_t address, void* into, size_t size)
{
    return pread(memory, into, size, off_t(address)) == ssize_t(size);
}

// NT_PRSTATUS yields user_regs_struct and NT_PRFPREG the floating point set; have_fp records only
// whether the second call succeeded.
Thread_registers read_registers(pid_t tid)
{
    Thread_registers registers;
    registers.tid = tid;
    iovec general{&registers.general, sizeof registers.general};
    ptrace(PTRACE_GETREGSET, tid, reinterpret_cast<void*>(NT_PRSTATUS), &general);
    iovec fp{&registers.fp, sizeof registers.fp};
    registers.have_fp = ptrace(PTRACE_GETREGSET, tid, reinterpret_cast<void*>(NT_PRFPREG), &fp) == 0;
    return registers;
}

// The crashed thread as it was when it faulted, from the signal's context.
void take_fault_registers(Thread_registers& registers, int memory, uint64_t context)
{
    // With no context address, or one that cannot be read, the registers stay as ptrace gave them.
    ucontext_t fault{};
    if (!context || !read_memory(memory, context, &fault, sizeof fault))
        return;
#if defined(__x86_64__)
    const greg_t* g = fault.uc_mcontext.gregs;
    user_regs_struct& r = registers.general;
    r.r8 = g[REG_R8], r.r9 = g[REG_R9], r.r10 = g[REG_R10], r.r11 = g[REG_R11];
    r.r12 = g[REG_R12], r.r13 = g[REG_R13], r.r14 = g[REG_R14], r.r15 = g[REG_R15];
    r.rdi = g[REG_RDI], r.rsi = g[REG_RSI], r.rbp = g[REG_RBP], r.rbx = g[REG_RBX];
    r.rdx = g[REG_RDX], r.rax = g[REG_RAX], r.rcx = g[REG_RCX], r.rsp = g[REG_RSP];
    r.rip = g[REG_RIP], r.eflags = g[REG_EFL];
    // REG_CSGSFS packs cs, gs and fs into one word; cs is its low 16 bits.
    r.cs = uint64_t(g[REG_CSGSFS]) & 0xFFFF;
    // An orig_rax of -1 marks the thread as not inside a system call.
    r.orig_rax = uint64_t(-1);
    // fpregs points into the process's memory, not ours, so it is read from there like the context
    // itself.
    if (fault.uc_mcontext.fpregs &&
        read_memory(memory, reinterpret_cast<uint64_t>(fault.uc_mcontext.fpregs), &registers.fp, sizeof registers.fp))
        registers.have_fp = true;
#elif defined(__aarch64__)
    // Only the general registers are replaced here; the floating point set stays as ptrace read
    // it.
    user_regs_struct& r = registers.general;
    std::memcpy(r.regs, fault.uc_mcontext.regs, sizeof r.regs);
    r.sp = fault.uc_mcontext.sp;
    r.pc = fault.uc_mcontext.pc;
    r.pstate = fault.uc_mcontext.pstate;
#endif
}

// An ELF note is the header, the name with its terminating NUL, then the descriptor, each padded
// to a multiple of 4. "CORE" is 5 bytes, so (4 - 5 % 4) % 4 = 3 padding bytes follow it; a
// 4-byte-multiple descriptor gets none.
void add_note(std::string& notes, uint32_t type, const void* data, size_t size)
{
    const char name[] = "CORE";
    Elf64_Nhdr header{};
    header.n_namesz = sizeof name;
    header.n_descsz = uint32_t(size);
    header.n_type = type;
    notes.append(reinterpret_cast<const char*>(&header), sizeof header);
    notes.append(name, sizeof name);
    notes.append((4 - sizeof name % 4) % 4, '\0');
    notes.append(static_cast<const char*>(data), size);
    notes.append((4 - size % 4) % 4, '\0');
}

void add_thread_status(std::string& notes, const Thread_registers& registers, const Core_request& request)
{
    elf_prstatus status{};
    // Only the crashed thread carries the signal; the others are written as not signalled.
    if (registers.tid == request.crashed)
    {
        status.pr_info.si_signo = request.signal;
        status.pr_cursig = short(request.signal);
    }
    status.pr_pid = registers.tid;
    status.pr_ppid = getppid();
    status.pr_pgrp = getpgid(request.pid);
    status.pr_sid = getsid(request.pid);
    // pr_reg is filled by a byte copy, so both layouts must match exactly.
    static_assert(sizeof status.pr_reg == sizeof registers.general, "the core's registers are ptrace's");
    std::memcpy(&status.pr_reg, &registers.general, sizeof registers.general);
    status.pr_fpvalid = registers.have_fp ? 1 : 0;
    add_note(notes, NT_PRSTATUS, &status, sizeof status);
}

void add_thread_fp(std::string& notes, const Thread_registers& registers)
{
    if (registers.have_fp)
        add_note(notes, NT_PRFPREG, &registers.fp, sizeof registers.fp);
}

void add_process_info(std::string& notes, pid_t pid)
{
    elf_prpsinfo info{};
    info.pr_state = 0;
    info.pr_sname = 'R';
    info.pr_pid = pid;
    info.pr_ppid = getppid();
    info.pr_pgrp = getpgid(pid);
    info.pr_sid = getsid(pid);
    info.pr_uid = getuid();
    info.pr_gid = getgid();
    // comm ends with a newline, which is stripped; cmdline separates arguments with NULs, which
    // become spaces.
    std::string name = read_proc_file("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    // Copying at most size - 1 bytes into the zero-initialised struct keeps a truncated name
    // NUL-terminated.
    std::strncpy(info.pr_fname, name.c_str(), sizeof info.pr_fname - 1);
    std::string arguments = read_proc_file("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(arguments.begin(), arguments.end(), '\0', ' ');
    std::strncpy(info.pr_psargs, arguments.c_str(), sizeof info.pr_psargs - 1);
    add_note(notes, NT_PRPSINFO, &info, sizeof info);
}

// NT_FILE holds the count and the page size, then start, end and offset-in-pages for each file
// mapping, then their paths NUL-terminated in the same order. A mapping at file offset 0x3000
// records 3.
void add_mapped_files(std::string& notes, const std::vector<Process_mapping>& mappings)
{
    std::vector<uint64_t> table;
    std::string names;
    uint64_t count = 0;
    for (const Process_mapping& mapping : mappings)
        if (mapping.is_file())
        {
            table.insert(table.end(), {mapping.start, mapping.end, mapping.offset / k_page});
            names += mapping.path;
            names += '\0';
            ++count;
        }
    std::string data;
    const uint64_t head[2] = {count, k_page};
    data.append(reinterpret_cast<const char*>(head), sizeof head);
    data.append(reinterpret_cast<const char*>(table.data()), table.size() * sizeof(uint64_t));
    data += names;
    add_note(notes, NT_FILE, data.data(), data.size());
}

// Mappings no file backs: unnamed ones, bracketed kernel names like the heap and stack (except
// [vvar] and [vsyscall]), memfd, /dev/zero and SysV shared memory.
bool is_anonymous(const Process_mapping& mapping)
{
    const std::string& path = mapping.path;
    return path.empty() || (path[0] == '[' && path != "[vvar]" && path != "[vsyscall]") ||
           path.compare(0, 7, "/memfd:") == 0 || path.compare(0, 9, "/dev/zero") == 0 ||
           path.compare(0, 5, "/SYSV") == 0;
}

// How much of a mapping the core holds.
uint64_t dump_size(const Process_mapping& mapping, int memory, bool full_memory)
{
    const uint64_t size = mapping.end - mapping.start;
    if (!mapping.readable() || mapping.path == "[vvar]")
        return 0;
    if (full_memory || is_anonymous(mapping))
        return size;
    const bool is_private = mapping.permissions.size() > 3 && mapping.permissions[3] == 'p';
    if (is_private && mapping.anonymous_bytes > 0)
        return size;
    unsigned char magic[4] = {};
    if (mapping.offset == 0 && read_memory(memory, mapping.start, magic, sizeof magic) &&
        std::memcmp(magic, ELFMAG, SELFMAG) == 0)
        return std::min(size, k_page);
    return 0;
}

// Retries writes interrupted by a signal and treats a zero-byte write as failure, so the loop
// cannot spin forever.
bool write_all(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// Closes its descriptor on every return path of write_core.
struct Closer
{
    int fd;
    ~Closer()
    {
        if (fd >= 0)
            close(fd);
    }
};

} // namespace

bool write_core(const Core_request& request, std::string& problem, uint64_t& bytes_written)
{
    bytes_written = 0;
    const int memory = open(("/proc/" + std::to_string(request.pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (memory < 0)
    {
        problem = std::string("the process's memory cannot be read: ") + std::strerror(errno);
        return false;
    }
    Closer memory_closer{memory};

    std::vector<Process_mapping> mappings = read_process_maps(request.pid);
    // [vsyscall] gets no load header at all.
    mappings.erase(std::remove_if(mappings.begin(), mappings.end(),
                                  [](const Process_mapping& m) { return m.path == "[vsyscall]"; }),
                   mappings.end());

    std::vector<Thread_registers> threads;
    // The crashed thread is always threads[0]; its id is skipped if it also appears in
    // request.threads, so it is not written twice.
    threads.push_back(read_registers(request.crashed));
    take_fault_registers(threads.back(), memory, request.context);
    for (pid_t tid : request.threads)
        if (tid != request.crashed)
            threads.push_back(read_registers(tid));

    // The kernel's order: the first thread's status, the process's notes,
    // the first thread's other registers, then the other threads.
    std::string notes;
    add_thread_status(notes, threads[0], request);
    add_process_info(notes, request.pid);
    const std::string auxv = read_proc_file("/proc/" + std::to_string(request.pid) + "/auxv");
    add_note(notes, NT_AUXV, auxv.data(), auxv.size());
    add_mapped_files(notes, mappings);
    add_thread_fp(notes, threads[0]);
    for (size_t i = 1; i < threads.size(); ++i)
    {
        add_thread_status(notes, threads[i], request);
        add_thread_fp(notes, threads[i]);
    }

    // One note header plus one load header per mapping.
    const size_t header_count = 1 + mappings.size();
    const uint64_t notes_offset = sizeof(Elf64_Ehdr) + header_count * sizeof(Elf64_Phdr);
    // Load data starts at the first page boundary after the notes. With 3 headers (64 + 3 × 56 =
    // 232 bytes) and 1800 bytes of notes, 2032 rounds up to 4096.
    uint64_t offset = (notes_offset + notes.size() + k_page - 1) / k_page * k_page;

    Elf64_Ehdr elf{};
    std::memcpy(elf.e_ident, ELFMAG, SELFMAG);
    elf.e_ident[EI_CLASS] = ELFCLASS64;
    elf.e_ident[EI_DATA] = ELFDATA2LSB;
    elf.e_ident[EI_VERSION] = EV_CURRENT;
    elf.e_ident[EI_OSABI] = ELFOSABI_NONE;
    elf.e_type = ET_CORE;
    elf.e_machine = k_machine;
    elf.e_version = EV_CURRENT;
    elf.e_phoff = sizeof(Elf64_Ehdr);
    elf.e_ehsize = sizeof(Elf64_Ehdr);
    elf.e_phentsize = sizeof(Elf64_Phdr);
    elf.e_phnum = uint16_t(std::min<size_t>(header_count, 0xFFFF));

    std::vector<Elf64_Phdr> headers(header_count);
    headers[0].p_type = PT_NOTE;
    headers[0].p_offset = notes_offset;
    headers[0].p_filesz = notes.size();
    for (size_t i = 0; i < mappings.size(); ++i)
    {
        const Process_mapping& mapping = mappings[i];
        Elf64_Phdr& header = headers[i + 1];
        header.p_type = PT_LOAD;
        header.p_vaddr = mapping.start;
        header.p_memsz = mapping.end - mapping.start;
        // p_filesz can be smaller than p_memsz, and offset advances only by p_filesz. Every size
        // is either a whole mapping (a page multiple), one page, or zero, so each segment's offset
        // stays page-aligned.
        header.p_filesz = dump_size(mapping, memory, request.full_memory);
        header.p_offset = offset;
        header.p_align = k_page;
        // The permissions string reads like "r-xp"; its first three characters map to the segment
        // flags.
        header.p_flags = (mapping.permissions[0] == 'r' ? PF_R : 0) | (mapping.permissions[1] == 'w' ? PF_W : 0) |
                         (mapping.permissions[2] == 'x' ? PF_X : 0);
        offset += header.p_filesz;
    }

    // Mode 0600 leaves the core readable by its owner alone.
    const int out = open(request.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
    {
        problem = "cannot write " + request.path + ": " + std::strerror(errno);
        return false;
    }
    Closer out_closer{out};
    if (!write_all(out, &elf, sizeof elf) || !write_all(out, headers.data(), headers.size() * sizeof(Elf64_Phdr)) ||
        !write_all(out, notes.data(), notes.size()))
    {
        problem = "cannot write " + request.path + ": " + std::strerror(errno);
        return false;
    }
    // Pages of zeros (and pages that cannot be read, such as those of a
    // mapped file cut short) stay holes in the file.
    static unsigned char page[k_page];
    static const unsigned char zeros[k_page] = {};
    for (size_t i = 1; i < headers.size(); ++i)
        for (uint64_t at = 0; at < headers[i].p_filesz; at += k_page)
        {
            // Unreadable and all-zero pages are skipped, leaving holes; bytes_written counts only
            // the pages actually written.
            if (!read_memory(memory, headers[i].p_vaddr + at, page, k_page) || std::memcmp(page, zeros, k_page) == 0)
                continue;
            if (pwrite(out, page, k_page, off_t(headers[i].p_offset + at)) != ssize_t(k_page))
            {
                problem = "cannot write " + request.path + ": " + std::strerror(errno);
                return false;
            }
            bytes_written += k_page;
        }
    // Extends the file to the end of the last segment, so trailing skipped pages also exist and
    // read back as zeros.
    if (ftruncate(out, off_t(offset)) != 0)
    {
        problem = "cannot write " + request.path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
