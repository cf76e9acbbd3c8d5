/*
 * Tests how Region_trigger reports characters entering and leaving rectangular regions. Each test
 * adds regions, then calls check with the full list of subjects, each given as an address, a name
 * and a position. It then compares the Change records that a Recorder listener collected. The
 * fixture registers the recorder in SetUp and removes it in TearDown. take() empties the recorder,
 * so each expectation sees only the events raised since the previous take.
 */
#include "triggers/region_trigger.h"
#include "triggers/region_trigger_event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Change
{
    int region;
    std::string object;
    bool enter;

    // Needed so that EXPECT_EQ can compare whole vectors of changes.
    bool operator==(const Change& o) const { return region == o.region && object == o.object && enter == o.enter; }
};

// Lets gtest print a failing vector readably, e.g. "enter 0 keeper".
std::ostream& operator<<(std::ostream& out, const Change& c)
{
    return out << (c.enter ? "enter " : "leave ") << c.region << " " << c.object;
}

class Recorder : public Event_listener
{
public:
    void handle_event(Event& event) override
    {
        // ASSERT_EQ in a void function returns only from handle_event, so the static_cast below
        // runs only for region trigger events.
        ASSERT_EQ(event.get_type(), "region_trigger");
        auto& change = static_cast<Region_trigger_event&>(event);
        changes.push_back({change.get_region_identifier(), change.get_object_identifier(), change.is_enter_event()});
    }
    std::vector<Change> take()
    {
        std::vector<Change> result;
        // Swapping with an empty vector hands over the records and leaves the recorder empty for
        // the next step.
        result.swap(changes);
        return result;
    }
    std::vector<Change> changes;
};

// Characters stand for themselves by address.
int keeper_object, fox_object;

// A subject is identified by the address of keeper_object or fox_object together with its name, so
// a position alone never makes a new character.
Region_trigger::Subject keeper(float x, float y)
{
    return {&keeper_object, "keeper", x, y};
}
Region_trigger::Subject fox(float x, float y)
{
    return {&fox_object, "fox", x, y};
}

class Region_triggers : public ::testing::Test
{
protected:
    void SetUp() override { trigger.add_event_listener("region_trigger", &recorder); }
    void TearDown() override { trigger.remove_event_listener("region_trigger", &recorder); }

    Region_trigger trigger;
    Recorder recorder;
};

} // namespace

TEST_F(Region_triggers, IdentifiersCountFromZero)
{
    EXPECT_EQ(trigger.add_region(0, 0, 1, 1), 0);
    EXPECT_EQ(trigger.add_region(0, 0, 1, 1), 1);
    EXPECT_EQ(trigger.add_region(5, 5, 6, 6), 2);
}

// Regions are half-open: the point (0,0) is inside the region (0,0)-(10,10), while (10,5) and
// (-0.001,5) are outside.
TEST_F(Region_triggers, LowerEdgesAreInsideUpperEdgesOutside)
{
    struct Case
    {
        float x, y;
        bool inside;
    };
    const Case cases[] = {
        {0, 5, true},      {5, 0, true},   {0, 0, true},      {9.999f, 9.999f, true},
        {10, 5, false},    {5, 10, false}, {-0.001f, 5, false}, {5, -0.001f, false},
        {10, 10, false},
    };
    for (const Case& c : cases)
    {
        // A fresh trigger for each case means that a character left inside by an earlier case
        // cannot suppress this case's enter event.
        Region_trigger probe;
        Recorder seen;
        probe.add_event_listener("region_trigger", &seen);
        probe.add_region(0, 0, 10, 10);
        probe.check({keeper(c.x, c.y)});
        EXPECT_EQ(seen.changes.size(), c.inside ? 1u : 0u) << c.x << ", " << c.y;
        probe.remove_event_listener("region_trigger", &seen);
    }
}

TEST_F(Region_triggers, CrossingEntersOnceAndLeavesOnce)
{
    trigger.add_region(0, 0, 10, 10);
    // 0.5 is exact in float, so x hits 0 and 10 exactly: the enter comes at x=0 and the leave at
    // x=10, and the 31 checks in between add nothing.
    for (float x = -5; x <= 15; x += 0.5f)
        trigger.check({keeper(x, 5)});
    EXPECT_EQ(recorder.take(), (std::vector<Change>{{0, "keeper", true}, {0, "keeper", false}}));
}

TEST_F(Region_triggers, OverlappingRegionsReportInTheirOrderThenTheCharacters)
{
    trigger.add_region(0, 0, 10, 10);
    trigger.add_region(5, 0, 15, 10);
    trigger.check({keeper(-1, 5), fox(-2, 5)});
    trigger.check({keeper(7, 5), fox(8, 5)});
    // Events are grouped by region in creation order, and by list order within a region.
    EXPECT_EQ(recorder.take(), (std::vector<Change>{{0, "keeper", true},
                                                    {0, "fox", true},
                                                    {1, "keeper", true},
                                                    {1, "fox", true}}));
    // At x=12 the keeper leaves region 0 but stays in region 1 (5..15), and the fox at 8 stays in
    // both, so exactly one event is expected.
    trigger.check({keeper(12, 5), fox(8, 5)});
    EXPECT_EQ(recorder.take(), (std::vector<Change>{{0, "keeper", false}}));
}

TEST_F(Region_triggers, ARegionAddedUnderAStandingCharacterEntersAtTheNextUpdate)
{
    // A check with no regions yet records the keeper as standing outside everything.
    trigger.check({keeper(3, 3)});
    trigger.add_region(0, 0, 10, 10);
    // Adding a region raises nothing by itself; only the next check compares.
    EXPECT_TRUE(recorder.changes.empty());
    trigger.check({keeper(3, 3)});
    EXPECT_EQ(recorder.take(), (std::vector<Change>{{0, "keeper", true}}));
    trigger.check({keeper(3, 3)});
    EXPECT_TRUE(recorder.changes.empty());
}

TEST_F(Region_triggers, AReorderedListGivesNoEvents)
{
    trigger.add_region(0, 0, 10, 10);
    trigger.check({keeper(1, 1), fox(20, 20)});
    recorder.take();
    // The same characters in the other order: nobody moved.
    trigger.check({fox(20, 20), keeper(1, 1)});
    EXPECT_TRUE(recorder.changes.empty());
    trigger.check({fox(2, 2), keeper(1, 1)});
    EXPECT_EQ(recorder.take(), (std::vector<Change>{{0, "fox", true}}));
}

TEST_F(Region_triggers, CharactersGoneFromTheListAreForgotten)
{
    trigger.add_region(0, 0, 10, 10);
    trigger.check({keeper(1, 1), fox(2, 2)});
    recorder.take();
    // A dropped character gets no leave event; its state is simply discarded.
    trigger.check({fox(2, 2)});
    EXPECT_TRUE(recorder.changes.empty());
    // Back in the scene, inside: a new arrival.
    trigger.check({fox(2, 2), keeper(1, 1)});
    EXPECT_EQ(recorder.take(), (std::vector<Change>{{0, "keeper", true}}));
    // Another character in the keeper's place (same address, new identity).
    trigger.check({fox(2, 2), {&keeper_object, "gull", 1, 1}});
    EXPECT_EQ(recorder.take(), (std::vector<Change>{{0, "gull", true}}));
}

// The first check raises one event, so the adder adds exactly one region, with id 1. That region
// is reported only at the following check.
TEST_F(Region_triggers, RegionsAddedByAHandlerWaitForTheNextUpdate)
{
    class Adder : public Event_listener
    {
    public:
        explicit Adder(Region_trigger& trigger) : m_trigger(trigger) {}
        void handle_event(Event&) override { m_trigger.add_region(0, 0, 10, 10); }

    private:
        Region_trigger& m_trigger;
    } adder(trigger);
    trigger.add_event_listener("region_trigger", &adder);
    trigger.add_region(0, 0, 10, 10);
    trigger.check({keeper(1, 1)});
    EXPECT_EQ(recorder.take(), (std::vector<Change>{{0, "keeper", true}}));
    trigger.remove_event_listener("region_trigger", &adder);
    trigger.check({keeper(1, 1)});
    EXPECT_EQ(recorder.take(), (std::vector<Change>{{1, "keeper", true}}));
}

// A handler may end the trigger (a script dropping it once the door was
// reached); the update stops there instead of reading freed regions.
TEST(Region_trigger_lifetime, AHandlerThatDestroysTheTriggerEndsTheUpdate)
{
    // The destroyer owns the trigger and frees it on the first event. Two regions and two
    // characters would otherwise give four enter events.
    class Destroyer : public Event_listener
    {
    public:
        void handle_event(Event&) override
        {
            ++calls;
            trigger.reset();
        }
        std::unique_ptr<Region_trigger> trigger = std::make_unique<Region_trigger>();
        int calls = 0;
    } destroyer;
    // A raw pointer is taken because the destroyer's unique_ptr is reset during the check. The
    // listener is never removed, since the trigger no longer exists.
    Region_trigger* trigger = destroyer.trigger.get();
    trigger->add_event_listener("region_trigger", &destroyer);
    trigger->add_region(0, 0, 10, 10);
    trigger->add_region(0, 0, 10, 10);
    trigger->check({keeper(1, 1), fox(2, 2)});
    EXPECT_EQ(destroyer.calls, 1);
    EXPECT_EQ(destroyer.trigger, nullptr);
}
