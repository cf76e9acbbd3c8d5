#pragma once

#include "memory_provider.h"

#include <gtest/gtest.h>
#include <string>

// Tests of script code share one interpreter per test program, started with
// the resource importer installed and a registry that outlives the tests.
// Each test serves its resources from its own Memory_provider; modules that
// came from resources are forgotten after each test.
class Script_test : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // str() of the expression's value in __main__.
    static std::string eval(const std::string& expression);

    Memory_provider m_files;
};
