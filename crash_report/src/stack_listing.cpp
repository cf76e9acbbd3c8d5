/*
 * Turns program counters into readable frame lines with elfutils' libdwfl, in two ways.
 * list_thread_stacks attaches libdwfl to a live process whose threads the caller has already
 * stopped, unwinds each thread through take_frame into a Walk, and formats each frame with
 * describe_frame. symbolise_raw_frames needs no process: it parses "module+0xoffset" lines out of
 * a report, loads each module file offline, turns the file offset into an address through the
 * program headers, and formats it with describe_frame too. Both build the search path and
 * callbacks the same way and end the Dwfl through Dwfl_closer.
 */
#include "stack_listing.h"

#include "process_maps.h"

#include <elfutils/libdwfl.h>
#include <gelf.h>

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <map>
#include <memory>
#include <sstream>

namespace {

// A stack overflow's thread has many thousands of frames; the first ones
// tell what happened.
constexpr int k_most_frames = 200;

std::string demangled(const char* name)
{
    int status = 0;
    // __cxa_demangle returns malloc'ed text, or null with a nonzero status for a name that is not
    // mangled (a C name like "main"). That name is then kept as given, and freeing null does
    // nothing.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && readable ? readable : name;
    std::free(readable);
    return result;
}

std::string base_name(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// "<n>\t0x<pc>\t<module>!<symbol>()+0x<displacement> from <file>\tat <source>:<line>"
std::string describe_frame(Dwfl_Module* module, uint64_t pc, uint64_t lookup, int number)
{
    std::ostringstream line;
    line << number << '\t' << hex(pc) << '\t';
    if (!module)
    {
        // Without a module the pc itself takes the place of the module offset, as in "?!+0x7f12".
        line << "?!+" << hex(pc) << '\n';
        return line.str();
    }
    Dwarf_Addr bias = 0;
    dwfl_module_getelf(module, &bias);
    Dwarf_Addr start = 0;
    const char* main_file = nullptr;
    const char* name = dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, &main_file, nullptr);
    // Prefers the module's main file path, then its module name, then "?".
    const std::string path = main_file ? main_file : name ? name : "?";
    line << base_name(path) << '!';
    GElf_Off displacement = 0;
    GElf_Sym symbol{};
    // The symbol is found at `lookup`, which may be pc - 1. Adding pc - lookup back makes the
    // shown offset relative to pc: a symbol at 0x1000 with pc 0x1010 and lookup 0x100f gives 0xf +
    // 1 = 0x10. Without a symbol, the offset is taken from the module's start.
    if (const char* function = dwfl_module_addrinfo(module, lookup, &displacement, &symbol, nullptr, nullptr, nullptr))
        line << demangled(function) << "()+" << hex(displacement + (pc - lookup));
    else
        line << '+' << hex(pc - start);
    line << " from " << path;
    // The source line is looked up at `lookup`, so a return address reports the line of its call.
    if (Dwfl_Line* source = dwfl_module_getsrc(module, lookup))
    {
        int number_in_file = 0;
        if (const char* file = dwfl_lineinfo(source, nullptr, &number_in_file, nullptr, nullptr, nullptr))
            line << "\tat " << file << ':' << number_in_file;
    }
    line << '\n';
    return line.str();
}

// pc is the unwound address; lookup is the address used for the symbol and the line.
struct Frame
{
    uint64_t pc;
    uint64_t lookup;
};

struct Walk
{
    std::vector<Frame> frames;
};

// The callback of dwfl_getthread_frames. `activation` is true when the pc is where execution was
// interrupted rather than a return address. Returning DWARF_CB_ABORT once the 200th frame is
// stored ends the walk there.
int take_frame(Dwfl_Frame* state, void* argument)
{
    auto* walk = static_cast<Walk*>(argument);
    Dwarf_Addr pc = 0;
    bool activation = false;
    // If a pc cannot be read the walk ends, and the frames taken so far stay.
    if (!dwfl_frame_pc(state, &pc, &activation))
        return DWARF_CB_ABORT;
    // A return address points after the call; its line is the call's.
    walk->frames.push_back(Frame{pc, activation ? pc : pc - 1});
    return walk->frames.size() >= size_t(k_most_frames) ? DWARF_CB_ABORT : DWARF_CB_OK;
}

struct Dwfl_closer
{
    void operator()(Dwfl* dwfl) const { dwfl_end(dwfl); }
};

// Offline, ELF files are found by build ID and sections get offline addresses, for modules loaded
// from a path. Live, the ELF files are found through /proc and no section_address hook is set.
Dwfl_Callbacks callbacks(char** debug_path, bool offline)
{
    Dwfl_Callbacks result{};
    result.find_elf = offline ? dwfl_build_id_find_elf : dwfl_linux_proc_find_elf;
    result.find_debuginfo = dwfl_standard_find_debuginfo;
    result.section_address = offline ? dwfl_offline_section_address : nullptr;
    result.debuginfo_path = debug_path;
    return result;
}

// libdw's search path: the given folders, then its usual places.
std::string search_path(const std::string& debug_path)
{
    // "/opt/dbg" becomes "/opt/dbg:.debug:/usr/lib/debug"; an empty path gives
    // ":.debug:/usr/lib/debug".
    return debug_path.empty() ? std::string(":.debug:/usr/lib/debug") : debug_path + ":.debug:/usr/lib/debug";
}

} // namespace

std::string list_thread_stacks(pid_t pid, const std::vector<pid_t>& threads, pid_t crashed, uint64_t fault_pc,
                               const std::string& debug_path)
{
    std::string path_text = search_path(debug_path);
    // libdwfl takes the path as a char**. path_text is declared before dwfl, so it is destroyed
    // after dwfl and outlives it.
    char* path = &path_text[0];
    const Dwfl_Callbacks hooks = callbacks(&path, false);
    std::unique_ptr<Dwfl, Dwfl_closer> dwfl(dwfl_begin(&hooks));
    if (!dwfl)
        return "(the stacks cannot be read: " + std::string(dwfl_errmsg(-1)) + ")\n";
    // The modules must be reported from /proc, and reporting ended, before the threads can be
    // attached and unwound.
    dwfl_linux_proc_report(dwfl.get(), pid);
    dwfl_report_end(dwfl.get(), nullptr, nullptr);
    // Passing true tells libdwfl that the threads are already stopped and traced by this process,
    // so it does not seize them itself.
    if (dwfl_linux_proc_attach(dwfl.get(), pid, true) != 0)
        return "(the stacks cannot be read: " + std::string(dwfl_errmsg(-1)) + ")\n";

    // The crashed thread comes first, then the others in the given order, with the crashed thread
    // left out so it is not listed twice.
    std::vector<pid_t> order{crashed};
    for (pid_t tid : threads)
        if (tid != crashed)
            order.push_back(tid);
    std::string listing;
    for (pid_t tid : order)
    {
        // comm ends in a newline, which is stripped before the name goes into the header.
        std::string name = read_proc_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/comm");
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        listing += "Thread " + std::to_string(tid) + " (" + name + ")" + (tid == crashed ? ", crashed" : "") + ":\n";
        Walk walk;
        dwfl_getthread_frames(dwfl.get(), tid, take_frame, &walk);
        size_t first = 0;
        // The crashed thread's walk starts inside the crash handler. Frames before the one whose
        // pc equals fault_pc are skipped; if none matches, first stays 0 and every frame is
        // listed.
        if (tid == crashed && fault_pc)
            for (size_t i = 0; i < walk.frames.size(); ++i)
                if (walk.frames[i].pc == fault_pc)
                {
                    first = i;
                    break;
                }
        int number = 1;
        for (size_t i = first; i < walk.frames.size(); ++i)
        {
            // The faulting frame itself was interrupted, not called.
            const Frame& frame = walk.frames[i];
            // The first listed frame of the crashed thread is the faulting instruction itself, so
            // it is looked up at its own pc and not at pc - 1.
            const uint64_t lookup = i == first && tid == crashed ? frame.pc : frame.lookup;
            listing += describe_frame(dwfl_addrmodule(dwfl.get(), lookup), frame.pc, lookup, number++);
        }
        // Reaching the cap means the walk was cut at 200 frames; "..." marks that.
        if (walk.frames.size() >= size_t(k_most_frames))
            listing += "...\n";
        if (walk.frames.empty())
            listing += "(no frames)\n";
    }
    return listing;
}

std::string symbolise_raw_frames(const std::string& report, const std::string& debug_path)
{
    std::string path_text = search_path(debug_path);
    char* path = &path_text[0];
    const Dwfl_Callbacks hooks = callbacks(&path, true);
    std::unique_ptr<Dwfl, Dwfl_closer> dwfl(dwfl_begin(&hooks));
    // Without a "Raw frames:" section there is nothing to symbolise.
    const size_t raw = report.find("Raw frames:\n");
    if (!dwfl || raw == std::string::npos)
        return "(no raw frames)\n";

    struct Raw_frame
    {
        std::string text;
        std::string module;
        uint64_t offset = 0;
    };
    std::vector<Raw_frame> frames;
    std::map<std::string, Dwfl_Module*> modules;
    // The 12 characters skipped are "Raw frames:\n".
    std::istringstream lines(report.substr(raw + 12));
    std::string line;
    // The numbered frame lines end at the first empty line or the first line that does not start
    // with a digit.
    while (std::getline(lines, line) && !line.empty() && line[0] >= '0' && line[0] <= '9')
    {
        Raw_frame frame;
        // For "3\t0x7f12\t/usr/bin/game+0x1a2b" the module is "/usr/bin/game", the offset 0x1a2b,
        // and the text "/usr/bin/game+0x1a2b". Only absolute module paths are loaded, each one
        // once, and a null result is also kept in the map.
        const size_t tab = line.rfind('\t');
        const size_t plus = line.rfind("+0x");
        frame.text = tab == std::string::npos ? line : line.substr(tab + 1);
        if (tab != std::string::npos && plus != std::string::npos && plus > tab)
        {
            frame.module = line.substr(tab + 1, plus - tab - 1);
            frame.offset = std::strtoull(line.c_str() + plus + 3, nullptr, 16);
            if (!frame.module.empty() && frame.module[0] == '/' && !modules.count(frame.module))
                modules[frame.module] =
                    dwfl_report_offline(dwfl.get(), frame.module.c_str(), frame.module.c_str(), -1);
        }
        frames.push_back(frame);
    }
    dwfl_report_end(dwfl.get(), nullptr, nullptr);

    std::string listing;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const int number = int(i) + 1;
        const Raw_frame& frame = frames[i];
        // A return address: the call lies before it.
        const uint64_t offset = i > 0 && frame.offset ? frame.offset - 1 : frame.offset;
        const auto found = modules.find(frame.module);
        Dwfl_Module* module = found == modules.end() ? nullptr : found->second;
        GElf_Addr bias = 0;
        Elf* elf = module ? dwfl_module_getelf(module, &bias) : nullptr;
        uint64_t address = 0;
        size_t headers = 0;
        // The file offset is placed in the PT_LOAD segment whose file range holds it. With
        // p_offset 0x1000, p_vaddr 0x401000, offset 0x1a2a and bias 0, the address is 0x401a2a; if
        // several segments match, the last one wins.
        if (elf && elf_getphdrnum(elf, &headers) == 0)
            for (size_t h = 0; h < headers; ++h)
            {
                GElf_Phdr header{};
                if (gelf_getphdr(elf, int(h), &header) && header.p_type == PT_LOAD && offset >= header.p_offset &&
                    offset < header.p_offset + header.p_filesz)
                    address = offset - header.p_offset + header.p_vaddr + bias;
            }
        // An offset that no segment holds, or a module that did not load, leaves the frame's raw
        // text as it was.
        if (!address)
            listing += std::to_string(number) + "\t" + frame.text + "\n";
        else
            listing += describe_frame(module, address + (i > 0 ? 1 : 0), address, number);
    }
    return listing;
}
