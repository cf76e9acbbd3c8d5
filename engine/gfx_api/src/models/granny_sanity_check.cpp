/*
 * Checks model and animation files for content problems and records each one as a numeric report
 * code with optional text parameters, which get_error reads back. load_granny_file clears earlier
 * reports, reads the file and stops at the first structural failure. Otherwise it checks each
 * group material's shader member, its first map and the .dds picture beside the model.
 * check_texture reads only the picture's header. load_granny_animation_file runs all of its checks
 * and reports every failure.
 */
#include "models/granny_sanity_check.h"

#include "core/assertion.h"
#include "core/log.h"
#include "models/model_file.h"
#include "models/model_material.h"
#include "pictures/dds_image.h"
#include "resources.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

const char* const k_module = "model_check";

bool can_open(const std::string& path)
{
    // This only tests whether the path opens for reading.
    std::ifstream file(path, std::ios::binary);
    return static_cast<bool>(file);
}

// The first `count` bytes of a resource, or of a file on disk when no
// resource has that id.
bool read_start(const std::string& path, size_t count, std::vector<uint8_t>& bytes)
{
    Resources* resources = Resources::find_instance();
    // A resource with that id takes precedence over a file on disk.
    if (resources && resources->has_resource(path))
    {
        std::unique_ptr<Resource> resource = resources->get_resource(path);
        if (!resource)
            return false;
        bytes.resize(count);
        // The buffer is shrunk to what was actually read, so a short resource gives fewer bytes
        // than asked.
        bytes.resize(resource->read(bytes.data(), count));
        return true;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.resize(count);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    // The same holds on disk: gcount is the number of bytes that arrived.
    bytes.resize(static_cast<size_t>(file.gcount()));
    return true;
}

uint32_t read_u32(const uint8_t* p)
{
    uint32_t value;
    // memcpy avoids an unaligned read; the value is in host byte order.
    std::memcpy(&value, p, 4);
    return value;
}

} // namespace

std::string Granny_sanity_check_report::get_error_param(int index) const
{
    // An out-of-range index is logged and gives an empty string.
    if (!DATA_CHECK(index >= 0 && index < get_error_param_count()))
        return std::string();
    return m_params[index];
}

void Granny_sanity_check::add_report(int32_t code, const std::vector<std::string>& params)
{
    Granny_sanity_check_report report(code);
    for (const std::string& param : params)
        report.add_error_param(param);
    m_reports.push_back(std::move(report));
}

Granny_sanity_check_report* Granny_sanity_check::get_error(int index) const
{
    if (!DATA_CHECK(index >= 0 && index < get_error_count()))
        return nullptr;
    // Returns a heap copy that the caller owns and must delete; a bad index gives null.
    return new Granny_sanity_check_report(m_reports[index]);
}

bool Granny_sanity_check::load_granny_file(const std::string& path)
{
    // Reports from an earlier call are dropped first.
    clear_errors();
    if (!can_open(path))
    {
        // Codes 1, 2, 4 and 5 (cannot open, unreadable, no mesh node, no mesh) each end the check
        // at once.
        add_report(1);
        return false;
    }
    std::string error;
    const std::unique_ptr<Model_file> file = Model_file::read_path(path, error);
    if (!file)
    {
        LOG_WARN(k_module, "%s: %s", path.c_str(), error.c_str());
        add_report(2);
        return false;
    }
    if (file->summary.mesh_node_count == 0)
    {
        add_report(4);
        return false;
    }
    if (file->summary.mesh_count == 0)
    {
        add_report(5);
        return false;
    }
    bool result = true;
    // A bare file name has its pictures beside it, not at the root.
    const std::string folder = model_folder(path);
    for (const std::vector<int>& groups : file->summary.mesh_triangle_materials)
    {
        // Each entry lists one mesh's group materials. An empty list reports 17, and checking
        // moves on to the next mesh.
        if (groups.empty())
        {
            add_report(17);
            result = false;
            continue;
        }
        for (int material : groups)
        {
            // An index outside the material list gives null, which is reported like a missing
            // shader member.
            const Model_material* m =
                material >= 0 && material < static_cast<int>(file->materials.size()) ? &file->materials[material]
                                                                                      : nullptr;
            // A missing material or "Shader Name" member (6), like a missing first map (7), ends
            // the whole check at once.
            if (!m || !m->extras.find_member("Shader Name"))
            {
                add_report(6);
                return false;
            }
            const std::string file_name = file->get_first_map_file_name(material);
            if (file_name.empty())
            {
                add_report(7);
                return false;
            }
            // The picture is looked for as the folder, a slash, the map's bare_file_name and
            // ".dds"; an empty folder gives no slash.
            const std::string texture = (folder.empty() ? "" : folder + "/") + bare_file_name(file_name) + ".dds";
            if (!can_open(texture))
            {
                // A missing picture reports 8 with its path, and checking goes on.
                add_report(8, {texture});
                result = false;
            }
            else
                result = check_texture(texture) && result;
        }
    }
    return result;
}

bool Granny_sanity_check::check_texture(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // A failed read leaves the bytes empty, which is then reported as 9 below.
    read_start(path, k_dds_header_bytes, bytes);
    if (bytes.size() < 4 || read_u32(bytes.data()) != 0x20534444u)
    {
        add_report(9, {path});
        return false;
    }
    // A header cut short or of another size cannot say its format.
    if (bytes.size() < k_dds_header_bytes || read_u32(bytes.data() + 4) != k_dds_description_size)
    {
        LOG_WARN(k_module, "%s: the DDS header is %s", path.c_str(),
                 bytes.size() < k_dds_header_bytes ? "cut short" : "not 124 bytes long");
        add_report(10, {path});
        return false;
    }
    const Dds_header header = read_dds_header(bytes.data());
    const Dds_pixel_format_block& format = header.pixel_format;
    // Two kinds of format pass: a 32-bit one with exactly these channel masks and flag bits, or
    // one of two four-character codes with its flag. Anything else reports 10.
    const bool argb = (format.flags & 0x40) && (format.flags & 0x1) && format.bits == 32 &&
                      format.red_mask == 0x00FF0000u && format.green_mask == 0x0000FF00u &&
                      format.blue_mask == 0x000000FFu && format.alpha_mask == 0xFF000000u;
    const bool dxt = (format.flags & 0x4) && (format.fourcc == 0x31545844u || format.fourcc == 0x35545844u);
    if (!argb && !dxt)
    {
        add_report(10, {path});
        return false;
    }
    bool ok = true;
    // Oversize reports 11, but the power-of-two check still runs.
    if (header.width > 2048 || header.height > 2048)
    {
        add_report(11, {path});
        ok = false;
    }
    int powers = 0;
    // Counts how many of width and height equal one of 1, 2, ... 2048. Each can match at most one,
    // so 2 means both are powers of two: 512 x 256 gives 2, while 300 x 256 gives 1 and reports
    // 12. A width of 4096 reports both 11 and 12.
    for (int i = 0; i < 12; ++i)
        powers += (header.width == (1u << i)) + (header.height == (1u << i));
    if (powers != 2)
    {
        add_report(12, {path});
        ok = false;
    }
    return ok;
}

bool Granny_sanity_check::load_granny_animation_file(const std::string& path)
{
    std::string error;
    Resources* resources = Resources::find_instance();
    // A resource with that id is read if there is one, otherwise the file on disk.
    const std::unique_ptr<Model_file> file = resources && resources->has_resource(path)
                                                 ? Model_file::read_resource(path, error)
                                                 : Model_file::read_path(path, error);
    if (!file)
    {
        LOG_WARN(k_module, "%s: %s", path.c_str(), error.c_str());
        // Reports already held are kept; this call only adds to them.
        add_report(2, {path});
        return false;
    }
    bool result = true;
    // Each failed check adds its code with the path and clears result, but checking goes on. A
    // file with a mesh and no clips reports at least 13 and 16.
    auto check = [&](bool passed, int32_t code) {
        if (!passed)
        {
            add_report(code, {path});
            result = false;
        }
    };
    check(!file->clips.empty(), 13);
    check(file->summary.mesh_node_count == 0, 14);
    check(file->summary.skin_count == 0, 15);
    check(file->summary.mesh_count == 0, 16);
    check(!file->summary.channel_on_unnamed_node, 18);
    return result;
}
