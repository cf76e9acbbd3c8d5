#pragma once

#include <string>
#include <vector>

// One member of a model file's extended data (a glTF object's "extras"):
// numbers (one, or an array), a text, or anything else.
struct Extended_member
{
    enum Type
    {
        REAL,
        STRING,
        OTHER
    };

    std::string name;
    Type type = OTHER;
    // 0 for a single number, else the length of the array.
    int array_width = 0;
    std::vector<float> reals;
    std::string text;
};

// The extended data of one object of a model file, members in name order.
class Extended_data
{
public:
    // The member of that name, or null.
    const Extended_member* find_member(const std::string& name) const;
    const std::vector<Extended_member>& get_members() const { return m_members; }
    void add_member(Extended_member member) { m_members.push_back(std::move(member)); }

private:
    std::vector<Extended_member> m_members;
};
