/*
 * Runs one interpreter for the whole test program through a gtest global environment, and lends
 * each test's Memory_provider to the resource registry while that test runs. The registry is made
 * before the interpreter starts and released after it ends.
 */
#include "script_fixture.h"

#include "resources.h"
#include "script/python_embedder.h"
#include "script/script_lock.h"

namespace {

class Interpreter_environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Resources::init_instance(true);
        Python_embedder::initialize();
        Python_embedder::setup_sys_path();
    }

    void TearDown() override
    {
        Python_embedder::finalize();
        Resources::release();
    }
};

const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new Interpreter_environment);

} // namespace

void Script_test::SetUp()
{
    Resources::get_instance()->add_resource_provider(&m_files);
}

void Script_test::TearDown()
{
    // Modules whose __file__ starts with resimporter: were imported from this test's provider;
    // dropping them makes the next test import its own copies instead of reusing stale ones.
    Python_embedder::run_string("import sys\n"
                                "for name, module in list(sys.modules.items()):\n"
                                "    if str(getattr(module, '__file__', '')).startswith('resimporter:'):\n"
                                "        del sys.modules[name]\n");
    Resources::get_instance()->remove_resource_provider(&m_files);
}

std::string Script_test::eval(const std::string& expression)
{
    Script_lock lock;
    Script_ref value(Python_embedder::run_expression(expression));
    // Any failure along the way, no value or no text, ends as the "<no value>" string rather than
    // a crash.
    Script_ref text(value ? PyObject_Str(value.get()) : nullptr);
    const char* utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
    return utf8 ? utf8 : "<no value>";
}
