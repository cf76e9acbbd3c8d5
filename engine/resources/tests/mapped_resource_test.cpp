// The resource contract, checked on both resource kinds: files below a
// directory and resources of an archive.

#include "archive_provider.h"
#include "archive_writer.h"
#include "resource_test_support.h"
#include "temp_dir.h"

#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Hides which provider kind serves the files, so each contract test runs unchanged against both
// kinds.
class Resource_source
{
public:
    virtual ~Resource_source() = default;
    virtual std::unique_ptr<Resource> open(const std::string& id) = 0;
};

class Directory_source : public Resource_source
{
public:
    explicit Directory_source(const std::string& folder) : m_provider(folder) {}
    std::unique_ptr<Resource> open(const std::string& id) override { return m_provider.get_resource(id); }

private:
    Filesystem_provider m_provider;
};

class Archive_source : public Resource_source
{
public:
    // Members are built in declaration order. The working directory moves to the folder's parent
    // first, the registry is set up next, and only then does the archive open "packed" relative to
    // that directory. Destruction runs in reverse: the archive closes before the registry is
    // released and the directory is restored.
    Archive_source(const std::string& folder) : m_cwd(folder + "/.."), m_archive("packed", "")
    {
        EXPECT_TRUE(m_archive.is_open());
    }
    std::unique_ptr<Resource> open(const std::string& id) override { return m_archive.get_resource(id); }

private:
    Working_directory m_cwd;
    Registry m_registry;
    Archive_provider m_archive;
};

// Names a parameter value for the test output and builds that kind's source from the folder of
// test files.
struct Kind
{
    const char* name;
    std::function<std::unique_ptr<Resource_source>(const std::string& folder)> make;
};

const Kind k_kinds[] = {
    {"directory", [](const std::string& folder) { return std::make_unique<Directory_source>(folder); }},
    {"archive",
     [](const std::string& folder) -> std::unique_ptr<Resource_source> {
         // Packs the folder into "packed" in its parent, the same path Archive_source opens,
         // before the source is constructed.
         Pack_options options;
         options.archive = folder + "/../packed";
         options.directory = folder;
         const Pack_result packed = pack_archive(options);
         EXPECT_TRUE(packed.ok) << packed.error;
         return std::make_unique<Archive_source>(folder);
     }},
};

class Resource_contract : public ::testing::TestWithParam<Kind>
{
protected:
    void SetUp() override
    {
        // The files are written before the source is made because the archive kind packs the
        // folder's contents at that point.
        write_bytes(m_dir.path() + "/files/ten", "0123456789");
        write_bytes(m_dir.path() + "/files/empty", "");
        m_source = GetParam().make(m_dir.path() + "/files");
    }

    Temp_dir m_dir;
    std::unique_ptr<Resource_source> m_source;
};

// The byte at the current position, without moving it for the next step.
char peek(Resource& resource)
{
    char byte = '\0';
    // The zero seek sets the end flag from the position. The read moves one byte ahead, and the
    // back seek restores the position and sets the flag again, so the caller sees the state the
    // previous step left.
    EXPECT_EQ(resource.seek(0, Resource::RES_SEEK_CUR), 0);
    EXPECT_EQ(resource.read(&byte, 1), 1u);
    resource.seek(-1, Resource::RES_SEEK_CUR);
    return byte;
}

} // namespace

TEST_P(Resource_contract, ten_bytes_seek_and_read_in_sequence)
{
    std::unique_ptr<Resource> ten = m_source->open("ten");
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->get_size(), 10);
    EXPECT_FALSE(ten->eof());
    ASSERT_TRUE(ten->get_data());
    EXPECT_EQ(std::memcmp(ten->get_data(), "0123456789", 10), 0);

    // Each step runs on the state the previous one left.
    struct Step
    {
        const char* what;
        bool is_seek;
        int64_t offset; // seek offset or read count
        int origin;
        int64_t result;
        bool eof;
        const char* bytes_read;
        int64_t position_after;
    };
    const int64_t k_max = std::numeric_limits<int64_t>::max();
    // Origins 0, 1 and 2 seek from the start, the current position and the end. A seek stops at
    // the end and returns how far past it was asked to go: seeking to 12 returns 2 and leaves the
    // position at 10. Both huge seeks return k_max - 10: from position 0 the target is k_max, and
    // from the end 10 + k_max saturates to k_max.
    const Step steps[] = {
        {"seek to 4", true, 4, 0, 0, false, "", 4},
        {"read past the end", false, 100, 0, 6, true, "456789", 10},
        {"seek 2 beyond the end", true, 12, 0, 2, true, "", 10},
        {"read at the end", false, 5, 0, 0, true, "", 10},
        {"seek 3 back from the end", true, -3, 2, 0, false, "", 7},
        {"read one byte", false, 1, 0, 1, true, "7", 8},
        {"seek onto the end", true, 0, 2, 0, true, "", 10},
        {"seek back relative", true, -4, 1, 0, false, "", 6},
        {"unknown origin keeps the position", true, 3, 7, 0, false, "", 6},
        {"seek before the start clamps", true, -5, 0, 0, false, "", 0},
        {"relative seek before the start clamps", true, -20, 1, 0, false, "", 0},
        {"huge relative seek", true, k_max, 1, k_max - 10, true, "", 10},
        {"huge seek from the end saturates", true, k_max, 2, k_max - 10, true, "", 10},
        {"most negative seek clamps", true, std::numeric_limits<int64_t>::min(), 1, 0, false, "", 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.is_seek)
        {
            EXPECT_EQ(ten->seek(step.offset, step.origin), step.result);
        }
        else
        {
            char buffer[128] = {};
            EXPECT_EQ(ten->read(buffer, static_cast<size_t>(step.offset)), static_cast<size_t>(step.result));
            EXPECT_EQ(std::string(buffer, static_cast<size_t>(step.result)), step.bytes_read);
        }
        EXPECT_EQ(ten->eof(), step.eof);
        // Every seek and read sets or clears the end flag itself, so probing
        // the position cannot change what the next step sees.
        if (step.position_after < 10)
        {
            EXPECT_EQ(peek(*ten), "0123456789"[step.position_after]);
        }
        else
        {
            // At the end there is no byte to peek, so the zero seek must report no overshoot and
            // set the end flag from the position.
            EXPECT_EQ(ten->seek(0, Resource::RES_SEEK_CUR), 0);
            EXPECT_TRUE(ten->eof());
        }
    }
}

TEST_P(Resource_contract, any_read_sets_the_end_flag)
{
    std::unique_ptr<Resource> ten = m_source->open("ten");
    ASSERT_TRUE(ten);
    char byte = '\0';
    EXPECT_EQ(ten->read(&byte, 1), 1u);
    EXPECT_EQ(byte, '0');
    // Any read sets the flag, even one that stops well short of the end; a seek to a position
    // before the end clears it.
    EXPECT_TRUE(ten->eof());
    EXPECT_EQ(ten->seek(0, Resource::RES_SEEK_CUR), 0);
    EXPECT_FALSE(ten->eof());
}

TEST_P(Resource_contract, empty_resource_has_no_data)
{
    std::unique_ptr<Resource> empty = m_source->open("empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->get_size(), 0);
    // An empty resource has no data pointer. A read returns 0 and sets the flag, a seek to 0 keeps
    // the flag because 0 is the end, and a seek to 3 reports an overshoot of 3.
    EXPECT_EQ(empty->get_data(), nullptr);
    EXPECT_FALSE(empty->eof());
    char byte = 'x';
    EXPECT_EQ(empty->read(&byte, 1), 0u);
    EXPECT_TRUE(empty->eof());
    EXPECT_EQ(empty->seek(0, Resource::RES_SEEK_SET), 0);
    EXPECT_TRUE(empty->eof());
    EXPECT_EQ(empty->seek(3, Resource::RES_SEEK_SET), 3);
}

TEST_P(Resource_contract, data_stays_valid_for_the_resource_life)
{
    std::unique_ptr<Resource> ten = m_source->open("ten");
    ASSERT_TRUE(ten);
    // The pointer is the same whichever argument get_data gets, and it does not move when a read
    // advances the position.
    const void* data = ten->get_data(false);
    EXPECT_EQ(ten->get_data(true), data);
    char buffer[10];
    ten->read(buffer, sizeof buffer);
    EXPECT_EQ(ten->get_data(), data);
    EXPECT_EQ(std::memcmp(data, "0123456789", 10), 0);
}

// Runs every contract test once per kind, naming each run after the Kind's name.
INSTANTIATE_TEST_SUITE_P(Both_kinds, Resource_contract, ::testing::ValuesIn(k_kinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });
