#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <ftw.h>

// A fresh directory under $TMPDIR, removed with everything in it at the end
// of the test.
class Temp_dir
{
public:
    Temp_dir()
    {
        const char* tmpdir = std::getenv("TMPDIR");
        std::string pattern = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/engine-test-XXXXXX";
        if (!mkdtemp(&pattern[0]))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }

    ~Temp_dir()
    {
        nftw(m_path.c_str(), [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }

    Temp_dir(const Temp_dir&) = delete;
    Temp_dir& operator=(const Temp_dir&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};
