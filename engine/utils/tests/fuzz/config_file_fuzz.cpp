// Feeds arbitrary bytes to the settings and manifest parser. Besides not
// crashing or leaking, whatever it accepted must survive a write and a read:
// the same sections in the same order, and every value that holds no
// backslash unchanged (a backslash before "n" or a closing quote cannot be
// written back, a limit of the format).

#include "config/config_file.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every malformed line is logged; the console copy would only slow the search.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Config_file config;
    config.read_buffer(std::string(reinterpret_cast<const char*>(data), size));

    Config_file copy;
    copy.read_buffer(config.write_buffer());
    const Stringvec sections = config.get_sections();
    if (copy.get_sections() != sections)
        __builtin_trap();

    for (const std::string& section : sections)
    {
        for (const std::string& key : config.get_keys_of_section(section))
        {
            const std::string address = section + "." + key;
            const std::string value = config.get_value(address);
            config.get_value_int(address);
            config.get_value_float(address);
            config.get_value_bool(address);
            if (value.find('\\') == std::string::npos && copy.get_value(address) != value)
                __builtin_trap();
        }
    }
    return 0;
}
