/*
 * Turns a caught crash signal into the text of a crash report: the signal and exception names, the
 * faulting instruction with its module and offset, the failed memory access, the registers and the
 * raw frames. crash_describe drives it, reading the signal, siginfo and interrupted ucontext held
 * in a Crash_fault. It resolves addresses through a Crash_maps that the caller must have loaded
 * beforehand. Register access is split by processor: x86-64 and AArch64 read the saved machine
 * context, and other processors get zeros or a placeholder line. All text goes into the caller's
 * Crash_text, and frames into file-level storage rather than the handler's stack.
 */
#include "crash/posix/crash_description.h"

#include <execinfo.h>

namespace {

constexpr int k_most_frames = 128;
// File-level storage shared by every call of crash_describe, so a 128-frame backtrace costs
// nothing on the small handler stack.
void* g_frames[k_most_frames];

uint64_t fault_address(const Crash_fault& fault)
{
    // For SIGSEGV and SIGBUS this is the memory address whose access failed, not the instruction.
    return reinterpret_cast<uint64_t>(fault.info->si_addr);
}

uint64_t stack_pointer(const Crash_fault& fault)
{
#if defined(__x86_64__)
    // Zero on other processors makes is_stack_overflow answer false.
    return static_cast<uint64_t>(fault.context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return fault.context->uc_mcontext.sp;
#else
    return 0;
#endif
}

// A fault within reach of the stack pointer is the guard page below a
// stack that has run out (the handler itself runs on its own stack).
bool is_stack_overflow(const Crash_fault& fault)
{
    const uint64_t address = fault_address(fault);
    const uint64_t sp = stack_pointer(fault);
    const uint64_t reach = 64 * 1024;
    // The reach applies on both sides of sp. With sp 0x7ffd0000 and a fault at 0x7ffcff00, the
    // fault is 0x100 below sp, inside 64 KiB, so this is an overflow; a fault at 0x1000 is not.
    return sp != 0 && address + reach >= sp && address <= sp + reach;
}

#if defined(__aarch64__)
// The exception syndrome register the kernel saves for a data abort.
uint64_t syndrome(const Crash_fault& fault)
{
    // Walks the chain of records the kernel stores in __reserved, each starting with a magic and a
    // size, and returns 0 when no ESR record is found; was_write then reports a read.
    const unsigned char* reserved = fault.context->uc_mcontext.__reserved;
    size_t at = 0;
    while (at + 8 <= sizeof fault.context->uc_mcontext.__reserved)
    {
        const auto* header = reinterpret_cast<const _aarch64_ctx*>(reserved + at);
        // A zero magic ends the chain, and a zero size would otherwise never advance the walk.
        if (header->magic == 0 || header->size == 0)
            break;
        if (header->magic == ESR_MAGIC)
            return reinterpret_cast<const esr_context*>(header)->esr;
        // The size counts the header too, so this lands on the next record's header.
        at += header->size;
    }
    return 0;
}
#endif

bool was_write(const Crash_fault& fault)
{
#if defined(__x86_64__)
    // Bit 1 of the x86 page-fault error code is set when the access was a write; on AArch64 bit 6
    // of the syndrome plays that part, and other processors always report a read.
    return (fault.context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#elif defined(__aarch64__)
    return (syndrome(fault) >> 6 & 1) != 0;
#else
    return false;
#endif
}

void describe_location(Crash_text& text, uint64_t address, const Crash_maps& maps)
{
    // Prints path+0xoffset within the mapped file: with start 0x7f0000001000, file offset 0x2000
    // and address 0x7f0000001234, it gives +0x3234. An address in no mapping prints as ?+0x
    // followed by the address itself.
    const Crash_mapping* mapping = maps.find(address);
    if (!mapping)
    {
        text.add("?+0x").add_hex(address, 1);
        return;
    }
    text.add(*mapping->path ? mapping->path : "[anonymous]")
        .add("+0x")
        .add_hex(address - mapping->start + mapping->offset, 1);
}

void describe_registers(Crash_text& text, const Crash_fault& fault)
{
#if defined(__x86_64__)
    const greg_t* r = fault.context->uc_mcontext.gregs;
    struct Named
    {
        const char* name;
        int index;
    };
    // Four rows of four registers, tab-separated, with each row ended by a newline after its
    // fourth entry.
    static const Named rows[4][4] = {
        {{"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX}},
        {{"RSI", REG_RSI}, {"RDI", REG_RDI}, {"RBP", REG_RBP}, {"RSP", REG_RSP}},
        {{"R8 ", REG_R8}, {"R9 ", REG_R9}, {"R10", REG_R10}, {"R11", REG_R11}},
        {{"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14}, {"R15", REG_R15}},
    };
    for (const auto& row : rows)
        for (int i = 0; i < 4; ++i)
            text.add(row[i].name).add(" ").add_hex(uint64_t(r[row[i].index]), 16).add(i == 3 ? "\n" : "\t");
    // CSGSFS packs three 16-bit selectors: CS in bits 0-15, GS in 16-31 and FS in 32-47.
    const uint64_t segments = uint64_t(r[REG_CSGSFS]);
    text.add("CS:RIP ").add_hex(segments & 0xFFFF, 4).add(":").add_hex(uint64_t(r[REG_RIP]), 16);
    text.add("\tEFLAGS ").add_hex(uint64_t(r[REG_EFL]), 8);
    text.add("\tGS ").add_hex(segments >> 16 & 0xFFFF, 4).add("\t\tFS ").add_hex(segments >> 32 & 0xFFFF, 4);
    text.add("\n");
#elif defined(__aarch64__)
    const mcontext_t& m = fault.context->uc_mcontext;
    for (int i = 0; i < 31; ++i)
    {
        // Single-digit names get an extra space so the columns line up. X30 is the 31st register
        // and ends its line with a tab, which the leading newline below closes.
        text.add("X").add_decimal(i).add(i < 10 ? "  " : " ").add_hex(m.regs[i], 16).add(i % 4 == 3 ? "\n" : "\t");
    }
    text.add("\nSP  ").add_hex(m.sp, 16).add("\tPC  ").add_hex(m.pc, 16).add("\tPSTATE ").add_hex(m.pstate, 8);
    text.add("\tESR ").add_hex(syndrome(fault), 8).add("\n");
#else
    text.add("(registers of this processor are not described)\n");
#endif
}

} // namespace

const char* crash_signal_name(int signal)
{
    switch (signal)
    {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    // SIGABRT has a name here but none in crash_exception_name, which gives it "unknown
    // exception".
    default: return "SIGNAL";
    }
}

uint64_t crash_fault_pc(const Crash_fault& fault)
{
#if defined(__x86_64__)
    return static_cast<uint64_t>(fault.context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return fault.context->uc_mcontext.pc;
#else
    return 0;
#endif
}

const char* crash_exception_name(const Crash_fault& fault)
{
    const int code = fault.info->si_code;
    switch (fault.signal)
    {
    case SIGSEGV:
        // SIGSEGV is split by the fault's distance from the stack pointer, not by si_code.
        return is_stack_overflow(fault) ? "STACK_OVERFLOW" : "ACCESS_VIOLATION";
    case SIGBUS:
        return code == BUS_ADRALN ? "DATATYPE_MISALIGNMENT" : "IN_PAGE_ERROR";
    case SIGFPE:
        switch (code)
        {
        case FPE_INTDIV: return "INT_DIVIDE_BY_ZERO";
        case FPE_INTOVF: return "INT_OVERFLOW";
        case FPE_FLTDIV: return "FLT_DIVIDE_BY_ZERO";
        case FPE_FLTOVF: return "FLT_OVERFLOW";
        case FPE_FLTUND: return "FLT_UNDERFLOW";
        case FPE_FLTRES: return "FLT_INEXACT_RESULT";
        case FPE_FLTINV: return "FLT_INVALID_OPERATION";
        // FPE_FLTSUB is a subscript out of range, hence the array-bounds name.
        case FPE_FLTSUB: return "ARRAY_BOUNDS_EXCEEDED";
        default: return "unknown exception";
        }
    case SIGILL:
        return code == ILL_PRVOPC || code == ILL_PRVREG ? "PRIV_INSTRUCTION" : "ILLEGAL_INSTRUCTION";
    case SIGTRAP:
        return code == TRAP_TRACE ? "SINGLE_STEP" : "BREAKPOINT";
    default:
        return "unknown exception";
    }
}

void crash_describe(Crash_text& text, const Crash_fault& fault, const char* cause, const Crash_maps& maps)
{
    const uint64_t pc = crash_fault_pc(fault);
    text.add("Exception: ").add(crash_signal_name(fault.signal)).add(" ").add(crash_exception_name(fault));
    text.add(" ").add_hex(pc, 16).add("\n");
    if (cause && *cause)
        text.add(cause).add("\n");
    // Only these two signals carry a data address worth reporting; the others would print the
    // instruction address again.
    if (fault.signal == SIGSEGV || fault.signal == SIGBUS)
        text.add(was_write(fault) ? "write" : "read")
            .add(" operation on address ")
            .add_hex(fault_address(fault), 16)
            .add(" failed\n");

    text.add("Fault address: ").add_hex(pc, 16);
    if (const Crash_mapping* mapping = maps.find(pc))
        text.add("\toffset: ").add_hex(pc - mapping->start + mapping->offset, 8).add("\tmodule: ").add(
            *mapping->path ? mapping->path : "[anonymous]");
    else
        text.add("\toffset: ?\tmodule: ?");
    text.add("\n");
    describe_registers(text, fault);

    // The unwinder (libgcc's, loaded when the handler was installed) goes
    // through the signal frame; the frames above the fault are the handler's.
    const int count = backtrace(g_frames, k_most_frames);
    // backtrace starts inside the handler; printing starts at the frame equal to the fault pc. If
    // no frame matches, first stays 0 and the handler's frames are printed too.
    int first = 0;
    for (int i = 0; i < count; ++i)
        if (reinterpret_cast<uint64_t>(g_frames[i]) == pc)
        {
            first = i;
            break;
        }
    text.add("Raw frames:\n");
    // Frames are numbered from 1 at the first printed frame, whatever its index in g_frames.
    for (int i = first, number = 1; i < count; ++i, ++number)
    {
        const uint64_t address = reinterpret_cast<uint64_t>(g_frames[i]);
        text.add_decimal(number).add("\t0x").add_hex(address, 16).add("\t");
        describe_location(text, address, maps);
        text.add("\n");
    }
}
