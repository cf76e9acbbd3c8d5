/*
 * Reads the cameras of a glTF scene file, from disk or else from the resource store, without
 * decoding its images. The node tree is walked from the default scene's roots (or, with no scenes,
 * from every node that no node lists as a child), multiplying each node's transform into its
 * parent's. Every perspective camera met becomes a Granny_camera_data with engine-frame look and
 * up vectors, a position and planes in centimetres, and a horizontal angle derived from aspect
 * ratio and vertical field of view. Cameras are appended to the reader's list, so a second load
 * keeps the first file's cameras, and the reader owns them.
 */
#include "scene/granny_camera_reader.h"

#include "core/log.h"
#include "core/system_info.h"
#include "resources.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace {

const char* const k_module = "camera_reader";
// glTF lengths are metres; positions and planes are scaled to centimetres, so 1.5 becomes 150.
constexpr double k_cm_per_m = 100.0;

// Column-major, as glTF stores node matrices.
using Matrix4d = std::array<double, 16>;

// Column-major product a x b for column vectors: element (row, column) sums a(row, k) b(k,
// column), so multiply(parent, local) applies the local transform first.
Matrix4d multiply(const Matrix4d& a, const Matrix4d& b)
{
    Matrix4d result{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            result[column * 4 + row] = sum;
        }
    return result;
}

// The node's transform: its matrix, else translation x rotation x scale.
Matrix4d local_transform(const tinygltf::Node& node)
{
    Matrix4d m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (node.matrix.size() == 16)
    {
        std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
        return m;
    }
    // Missing parts default to the identity quaternion (0, 0, 0, 1), unit scale and, below, no
    // translation.
    double x = 0, y = 0, z = 0, w = 1;
    if (node.rotation.size() == 4)
        x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
    double sx = 1, sy = 1, sz = 1;
    if (node.scale.size() == 3)
        sx = node.scale[0], sy = node.scale[1], sz = node.scale[2];
    const double rotation[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
        {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
        {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)},
    };
    const double scale[3] = {sx, sy, sz};
    // Scaling each column by its axis scale gives rotation x scale in column-major order: scale
    // (2, 1, 1) doubles m[0..2].
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m[column * 4 + row] = rotation[row][column] * scale[column];
    if (node.translation.size() == 3)
        m[12] = node.translation[0], m[13] = node.translation[1], m[14] = node.translation[2];
    return m;
}

// A glTF direction (y up) in the engine's frame (z up).
Vector3 engine_direction(double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0)
        return Vector3();
    // Swaps y and z after normalising: the glTF up (0, 1, 0) becomes (0, 0, 1).
    return Vector3(float(x / length), float(z / length), float(y / length));
}

bool skip_images(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*)
{
    // Reports every image as loaded without reading it, so no texture is decoded.
    return true;
}

class Camera_collector
{
public:
    Camera_collector(const tinygltf::Model& model, std::vector<std::unique_ptr<Granny_camera_data>>& cameras)
        : m_model(model), m_cameras(cameras)
    {
    }

    void visit(int index, const Matrix4d& parent)
    {
        // A node reached twice would be a cycle or a shared child: both are
        // invalid glTF, and each camera counts once.
        if (index < 0 || size_t(index) >= m_model.nodes.size() || !m_visited.insert(index).second)
            return;
        const tinygltf::Node& node = m_model.nodes[size_t(index)];
        // global = parent x local, passed down so the children inherit it.
        const Matrix4d global = multiply(parent, local_transform(node));
        // A camera index outside the model's cameras is ignored, but the node's children are still
        // visited.
        if (node.camera >= 0 && size_t(node.camera) < m_model.cameras.size())
            add(node, m_model.cameras[size_t(node.camera)], global);
        for (int child : node.children)
            visit(child, global);
    }

private:
    void add(const tinygltf::Node& node, const tinygltf::Camera& camera, const Matrix4d& m)
    {
        const tinygltf::PerspectiveCamera& p = camera.perspective;
        // The negated comparisons also turn away NaN; the aspect ratio is needed to derive the
        // horizontal angle, and zfar to set the back plane.
        if (camera.type != "perspective" || !(p.aspectRatio > 0.0) || !(p.zfar > 0.0))
        {
            LOG_INFO(k_module, "camera node \"%s\" skipped: not perspective with aspect ratio and far plane",
                     node.name.c_str());
            return;
        }
        auto data = std::make_unique<Granny_camera_data>();
        data->name = !node.name.empty() ? node.name : camera.name;
        // A glTF camera looks along its local -z with +y up, taken here from the world matrix's
        // third and second columns; normalising removes any scale.
        data->look_vector = engine_direction(-m[8], -m[9], -m[10]);
        data->up_vector = engine_direction(m[4], m[5], m[6]);
        // The fourth column, in centimetres with y and z swapped: translation (1, 2, 3) becomes
        // (100, 300, 200).
        data->camera_pos =
            Vector3(float(m[12] * k_cm_per_m), float(m[14] * k_cm_per_m), float(m[13] * k_cm_per_m));
        // Widens the vertical field by the aspect ratio: yfov 90 degrees and aspect 2 give 2
        // atan(2 tan 45 degrees) = 2 atan 2, about 126.9 degrees.
        data->horizontal_viewing_angle = float(2.0 * std::atan(p.aspectRatio * std::tan(p.yfov / 2.0)));
        data->frontplane_z = float(p.znear * k_cm_per_m);
        data->backplane_z = float(p.zfar * k_cm_per_m);
        m_cameras.push_back(std::move(data));
    }

    const tinygltf::Model& m_model;
    std::vector<std::unique_ptr<Granny_camera_data>>& m_cameras;
    std::set<int> m_visited;
};

// The file's bytes and the folder of its external parts.
bool read_bytes(const std::string& file_name, std::string& bytes, std::string& folder)
{
    if (System_info::file_exists(file_name))
    {
        bytes = System_info::read_file(file_name);
        // External parts are looked up beside the file: "data/a.gltf" gives folder "data", and a
        // bare name gives an empty folder.
        const size_t slash = file_name.rfind('/');
        folder = slash == std::string::npos ? std::string() : file_name.substr(0, slash);
        // An empty file counts as unreadable.
        return !bytes.empty();
    }
    // Otherwise the resource store is asked; the folder is then left as the caller passed it.
    Resources* resources = Resources::find_instance();
    if (!resources || !resources->has_resource(file_name))
        return false;
    std::unique_ptr<Resource> resource = resources->get_resource(file_name);
    const char* data = resource ? static_cast<const char*>(resource->get_data()) : nullptr;
    if (!data)
        return false;
    bytes.assign(data, size_t(resource->get_size()));
    return true;
}

} // namespace

Granny_camera_reader::Granny_camera_reader() = default;

Granny_camera_reader::~Granny_camera_reader() = default;

bool Granny_camera_reader::load_cameras_from_file(const std::string& file_name)
{
    std::string bytes, folder;
    if (!read_bytes(file_name, bytes, folder))
    {
        LOG_WARN(k_module, "no cameras read: %s cannot be read", file_name.c_str());
        return false;
    }
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(skip_images, nullptr);
    tinygltf::Model model;
    std::string error, warning;
    // Binary glTF starts with the magic "glTF"; anything else is parsed as JSON text.
    const bool binary = bytes.compare(0, 4, "glTF") == 0;
    const bool loaded =
        binary ? loader.LoadBinaryFromMemory(&model, &error, &warning,
                                             reinterpret_cast<const unsigned char*>(bytes.data()),
                                             static_cast<unsigned>(bytes.size()), folder)
               : loader.LoadASCIIFromString(&model, &error, &warning, bytes.data(),
                                            static_cast<unsigned>(bytes.size()), folder);
    if (!loaded)
    {
        LOG_WARN(k_module, "no cameras read: %s is not a readable glTF file (%s)", file_name.c_str(), error.c_str());
        return false;
    }

    Camera_collector collector(model, m_cameras);
    const Matrix4d identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The default scene when it names an existing one, else scene 0.
    const size_t scene = model.defaultScene >= 0 && size_t(model.defaultScene) < model.scenes.size()
                             ? size_t(model.defaultScene)
                             : 0;
    // True even when the scene holds no camera; false comes only from a file that cannot be read
    // or parsed.
    if (scene < model.scenes.size())
    {
        for (int node : model.scenes[scene].nodes)
            collector.visit(node, identity);
        return true;
    }
    // Without scenes, every node that is no other's child is a root.
    std::set<int> children;
    for (const tinygltf::Node& node : model.nodes)
        children.insert(node.children.begin(), node.children.end());
    for (size_t node = 0; node < model.nodes.size(); ++node)
        if (!children.count(int(node)))
            collector.visit(int(node), identity);
    return true;
}

Granny_camera_data* Granny_camera_reader::get_camera_data(int index) const
{
    // The returned pointer stays owned by the reader.
    if (index < 0 || index >= get_number_of_cameras())
        return nullptr;
    return m_cameras[size_t(index)].get();
}
