// The launcher's decision and its memory of a passed OpenGL probe.

#include "gl_probe_cache.h"
#include "launch_checks.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <utime.h>

namespace {

// Answers each check from fixed flags and counts probes and remembered passes, so a case can
// assert which steps the decision reached.
class Scripted_steps : public Launch_steps
{
public:
    Scripted_steps(bool processor, bool remembered, bool probe)
        : m_processor(processor), m_remembered(remembered), m_probe(probe)
    {
    }
    bool processor_supported() override { return m_processor; }
    bool remembered_pass() override { return m_remembered; }
    Gl_probe_result probe_gl() override
    {
        ++probes;
        Gl_probe_result result;
        result.passed = m_probe;
        // A failed scripted probe carries a problem, which decide_launch copies into the
        // decision's detail.
        result.problem = m_probe ? "" : "no 3.3 context";
        return result;
    }
    void remember_pass(const Gl_probe_result&) override { ++remembered; }

    int probes = 0;
    int remembered = 0;

private:
    bool m_processor, m_remembered, m_probe;
};

// The temporary stream is flushed and closed at the end of the statement, so the content is on
// disk before the next check reads it.
void write(const std::string& path, const std::string& content)
{
    std::ofstream(path) << content;
}

} // namespace

TEST(Launch_decision, follows_the_processor_the_remembered_pass_and_the_probe)
{
    struct Case
    {
        bool processor, remembered, probe;
        bool start;
        const char* message;
        int probes, remembered_passes;
    };
    // Each row holds the processor, remembered and probe answers, then the expected start,
    // message, probe count and remembered passes; the first two rows show an unsupported processor
    // ends the decision before memory or probe is asked, so both counts stay zero.
    const Case cases[] = {
        {false, false, false, false, k_processor_message, 0, 0},
        {false, true, true, false, k_processor_message, 0, 0},
        {true, true, false, true, "", 0, 0},  // a remembered pass: no probe
        {true, false, true, true, "", 1, 1},  // probed, passed, remembered
        {true, false, false, false, k_gl_message, 1, 0},
    };
    for (const Case& c : cases)
    {
        Scripted_steps steps(c.processor, c.remembered, c.probe);
        const Launch_decision decision = decide_launch(steps);
        SCOPED_TRACE(testing::Message() << c.processor << c.remembered << c.probe);
        EXPECT_EQ(decision.start, c.start);
        EXPECT_EQ(decision.message, c.message);
        EXPECT_EQ(steps.probes, c.probes);
        EXPECT_EQ(steps.remembered, c.remembered_passes);
        if (!c.start)
        {
            // The caption follows the check that failed: with a supported processor only the
            // OpenGL probe can have failed.
            EXPECT_EQ(decision.caption, c.processor ? k_gl_caption : k_processor_caption);
        }
    }
    // The texts themselves are pinned as well, since the player reads them.
    EXPECT_STREQ(k_processor_message, "Processor doesn't support SSE2. SSE2 support required.");
    EXPECT_STREQ(k_gl_message, "OpenGL 3.3 required.");
}

TEST(Launch_decision, the_debug_path_puts_the_installations_folder_first)
{
    EXPECT_EQ(debug_search_path("/opt/game", nullptr), "/opt/game/lib/debug");
    EXPECT_EQ(debug_search_path("/opt/game", ""), "/opt/game/lib/debug");
    EXPECT_EQ(debug_search_path("/opt/game", "/srv/symbols"), "/opt/game/lib/debug:/srv/symbols");
}

TEST(Gl_probe_cache, a_pass_holds_until_the_environment_or_a_library_changes)
{
    Temp_dir folder;
    const std::string library = folder.path() + "/libGL_fake.so";
    write(library, "driver");
    Gl_probe_result probe;
    probe.passed = true;
    // The second library never exists, so its stamp stays empty; a remembered missing file still
    // matches as long as it stays missing.
    probe.libraries = {library, folder.path() + "/gone.so"};
    Gl_probe_cache cache(folder.path() + "/cache/gl-probe");
    // Cleared first, so the remembered environment does not depend on the shell the test runs in.
    unsetenv("MESA_GL_VERSION_OVERRIDE");

    EXPECT_FALSE(cache.holds_pass()) << "nothing remembered yet";
    ASSERT_TRUE(cache.remember(probe));
    EXPECT_TRUE(cache.holds_pass());

    // A variable that picks the driver changes, and changes back.
    setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);
    EXPECT_FALSE(cache.holds_pass());
    unsetenv("MESA_GL_VERSION_OVERRIDE");
    EXPECT_TRUE(cache.holds_pass());
    // Unrelated variables do not count.
    setenv("ENGINE_UNRELATED_SETTING", "1", 1);
    EXPECT_TRUE(cache.holds_pass());
    unsetenv("ENGINE_UNRELATED_SETTING");

    // The library is replaced: a new change time, then a new size.
    utimbuf earlier{1000000000, 1000000000};
    // Setting the times back alters the file's stamp although its content is unchanged, and that
    // must end the pass.
    ASSERT_EQ(utime(library.c_str(), &earlier), 0);
    EXPECT_FALSE(cache.holds_pass());
    ASSERT_TRUE(cache.remember(probe));
    EXPECT_TRUE(cache.holds_pass());
    // The times are set back to the remembered instant afterwards, so the new size is the change
    // under test.
    write(library, "a newer driver");
    utime(library.c_str(), &earlier);
    EXPECT_FALSE(cache.holds_pass());

    // A damaged file is no pass.
    write(folder.path() + "/cache/gl-probe", "garbage\n");
    // Content that is not a remembered pass reads as no pass rather than an error.
    EXPECT_FALSE(cache.holds_pass());
}
