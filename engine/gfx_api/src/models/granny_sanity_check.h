#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One violation found by a model check: a code and its text parameters.
//  1 the model file cannot be opened          10 the picture's format is not
//  2 it cannot be read as a model                A8R8G8B8, DXT1 or DXT5
//  3 it has no file information               11 the picture is over 2048
//  4 no node of its scene has a mesh          12 a side is no power of two
//  5 it holds no mesh                         13 an animation file has no clip
//  6 a material lacks "Shader Name"           14 ... has a mesh node
//  7 its first map names no file              15 ... has a skin
//  8 the picture file is missing              16 ... has a mesh
//  9 the picture is not a DDS file            17 a mesh has no triangles
//                                             18 a clip keys an unnamed node
class Granny_sanity_check_report
{
public:
    Granny_sanity_check_report() = default;
    explicit Granny_sanity_check_report(int32_t error_code) : m_error_code(error_code) {}
    virtual ~Granny_sanity_check_report() = default;

    int32_t get_error_code() const { return m_error_code; }
    int get_error_param_count() const { return static_cast<int>(m_params.size()); }
    // Refused (logged, empty) for an index outside the parameters.
    std::string get_error_param(int index) const;
    void add_error_param(const std::string& param) { m_params.push_back(param); }

private:
    int32_t m_error_code = 0;
    std::vector<std::string> m_params;
};

// Checks model and animation files against what the engine's model loader
// and animation trees rely on, collecting every violation as a report. Used
// by content scripts and `model_check`; the engine itself never calls it.
class Granny_sanity_check
{
public:
    Granny_sanity_check() = default;
    virtual ~Granny_sanity_check() = default;

    // The model check of a file on disk (pictures beside it, as
    // "<folder>/<name>.dds"); starts a new report list. True when nothing
    // was found.
    bool load_granny_file(const std::string& path);
    // The animation check of a resource (a file on disk when no resource has
    // that id); adds to the report list.
    bool load_granny_animation_file(const std::string& path);
    int get_error_count() const { return static_cast<int>(m_reports.size()); }
    // A copy of the report; refused (logged, null) for an index outside the
    // list.
    Granny_sanity_check_report* get_error(int index) const;
    void clear_errors() { m_reports.clear(); }

    const std::vector<Granny_sanity_check_report>& get_reports() const { return m_reports; }

private:
    void add_report(int32_t code, const std::vector<std::string>& params = {});
    bool check_texture(const std::string& path);

    std::vector<Granny_sanity_check_report> m_reports;
};
