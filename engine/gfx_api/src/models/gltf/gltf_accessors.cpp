/*
 * Reads glTF accessor data from a tinygltf model into flat float or integer arrays, and converts
 * glTF matrices, extras and node names into the engine's forms. read_doubles does the core work.
 * It checks the accessor against its buffer view and buffer, decodes each component to a double
 * with glTF normalisation, then overwrites the elements named by any sparse block. read_floats and
 * read_uints narrow that result. Every index, offset and length taken from the file is
 * range-checked before bytes are read, and a malformed file is reported through `error`.
 */
#include "models/gltf/gltf_reading.h"

#include <cstring>

namespace gltf_reading {

namespace {

// Accessors of more numbers are refused: no model of a game comes near, and
// a forged count must not make the reader allocate without bound.
constexpr size_t k_max_values = 1u << 24;

// Decodes one component at p by its glTF component type; an unknown type gives 0.
double component_value(const unsigned char* p, int type, bool normalized)
{
    switch (type)
    {
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
    {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return normalized ? p[0] / 255.0 : p[0];
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    {
        const double v = static_cast<int8_t>(p[0]);
        // Normalised signed values clamp at -1, so byte -128 gives -1 rather than -128 / 127 =
        // -1.008.
        return normalized ? std::max(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? v / 65535.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    {
        int16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? std::max(v / 32767.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default:
        return 0.0;
    }
}

// The bytes of a buffer view, checked against its buffer.
bool view_bytes(const tinygltf::Model& model, int view_index, const unsigned char*& data, size_t& length,
                size_t& stride, std::string& error)
{
    if (view_index < 0 || view_index >= static_cast<int>(model.bufferViews.size()))
    {
        error = "buffer view " + std::to_string(view_index) + " does not exist";
        return false;
    }
    const tinygltf::BufferView& view = model.bufferViews[view_index];
    if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size()))
    {
        error = "buffer view " + std::to_string(view_index) + " names no buffer";
        return false;
    }
    const std::vector<unsigned char>& buffer = model.buffers[view.buffer].data;
    // Offset and length are compared separately so their sum cannot overflow: the offset first,
    // then the length against what remains after it.
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
    {
        error = "buffer view " + std::to_string(view_index) + " lies outside its buffer";
        return false;
    }
    data = buffer.data() + view.byteOffset;
    length = view.byteLength;
    // A stride of 0 means tightly packed; read_doubles replaces it with the element size.
    stride = view.byteStride;
    return true;
}

// Element i of a run of elements of `element_size` bytes every `stride`
// bytes starting at `offset`, checked against `length`.
bool element_range(size_t offset, size_t stride, size_t element_size, size_t count, size_t length)
{
    // With no elements, only the start offset has to lie inside.
    if (count == 0)
        return offset <= length;
    if (offset > length)
        return false;
    // The last element starts at (count - 1) * stride, and dividing back detects an overflowed
    // product. For example, count 3, stride 12, element size 12 and offset 0 need a length of at
    // least 36.
    const size_t last = (count - 1) * stride;
    if (count - 1 != 0 && last / (count - 1) != stride)
        return false;
    return last <= length - offset && element_size <= length - offset - last;
}

// Reads an accessor as doubles, `components` per element.
bool read_doubles(const tinygltf::Model& model, int index, int components, std::vector<double>& out,
                  std::string& error)
{
    if (index < 0 || index >= static_cast<int>(model.accessors.size()))
    {
        error = "accessor " + std::to_string(index) + " does not exist";
        return false;
    }
    const tinygltf::Accessor& accessor = model.accessors[index];
    const int accessor_components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type));
    const int component_size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(accessor.componentType));
    // A component size of 0 or less means an unknown component type.
    if (accessor_components != components || component_size <= 0)
    {
        error = "accessor " + std::to_string(index) + " has " + std::to_string(accessor_components) +
                " components where " + std::to_string(components) + " are needed";
        return false;
    }
    // The limit is divided rather than the count multiplied, so the check cannot overflow; with 3
    // components at most 5592405 elements pass.
    if (accessor.count > k_max_values / static_cast<size_t>(components))
    {
        error = "accessor " + std::to_string(index) + " is too large";
        return false;
    }
    const size_t element_size = static_cast<size_t>(components) * component_size;
    // The output is zero-filled first, so an accessor without a buffer view reads as zeros that
    // sparse values may then replace.
    out.assign(accessor.count * components, 0.0);
    if (accessor.bufferView >= 0)
    {
        const unsigned char* data;
        size_t length, stride;
        if (!view_bytes(model, accessor.bufferView, data, length, stride, error))
            return false;
        if (stride == 0)
            stride = element_size;
        if (!element_range(accessor.byteOffset, stride, element_size, accessor.count, length))
        {
            error = "accessor " + std::to_string(index) + " lies outside its buffer view";
            return false;
        }
        for (size_t i = 0; i < accessor.count; ++i)
        {
            const unsigned char* element = data + accessor.byteOffset + i * stride;
            for (int c = 0; c < components; ++c)
                out[i * components + c] =
                    component_value(element + c * component_size, accessor.componentType, accessor.normalized);
        }
    }
    if (accessor.sparse.isSparse)
    {
        // A negative sparse count counts as 0, and the count may not exceed the accessor's
        // elements.
        const size_t count = static_cast<size_t>(std::max(accessor.sparse.count, 0));
        const int index_size =
            tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(accessor.sparse.indices.componentType));
        const unsigned char *indices, *values;
        size_t indices_length, values_length, unused_stride;
        // Sparse indices and values are read tightly packed, so their stride is their element size
        // and the views' own strides are ignored.
        if (index_size <= 0 || count > accessor.count ||
            !view_bytes(model, accessor.sparse.indices.bufferView, indices, indices_length, unused_stride, error) ||
            !view_bytes(model, accessor.sparse.values.bufferView, values, values_length, unused_stride, error) ||
            !element_range(static_cast<size_t>(std::max(accessor.sparse.indices.byteOffset, 0)), index_size,
                           index_size, count, indices_length) ||
            !element_range(static_cast<size_t>(std::max(accessor.sparse.values.byteOffset, 0)), element_size,
                           element_size, count, values_length))
        {
            // Keeps any message view_bytes already set.
            if (error.empty())
                error = "accessor " + std::to_string(index) + " has malformed sparse values";
            return false;
        }
        indices += accessor.sparse.indices.byteOffset;
        values += accessor.sparse.values.byteOffset;
        for (size_t i = 0; i < count; ++i)
        {
            const size_t target = static_cast<size_t>(
                component_value(indices + i * index_size, accessor.sparse.indices.componentType, false));
            // Each sparse index is checked because the file may name any element.
            if (target >= accessor.count)
            {
                error = "accessor " + std::to_string(index) + " has a sparse index out of range";
                return false;
            }
            for (int c = 0; c < components; ++c)
                out[target * components + c] = component_value(values + i * element_size + c * component_size,
                                                                accessor.componentType, accessor.normalized);
        }
    }
    return true;
}

} // namespace

bool read_floats(const tinygltf::Model& model, int accessor, int components, std::vector<float>& out,
                 std::string& error)
{
    std::vector<double> values;
    if (!read_doubles(model, accessor, components, values, error))
        return false;
    out.assign(values.begin(), values.end());
    return true;
}

bool read_uints(const tinygltf::Model& model, int accessor, int components, std::vector<uint32_t>& out,
                std::string& error)
{
    std::vector<double> values;
    if (!read_doubles(model, accessor, components, values, error))
        return false;
    // Integer types are decoded first, and the result is refused when the accessor holds floats or
    // normalised values.
    const int type = model.accessors[accessor].componentType;
    if (type == TINYGLTF_COMPONENT_TYPE_FLOAT || model.accessors[accessor].normalized)
    {
        error = "accessor " + std::to_string(accessor) + " does not hold integers";
        return false;
    }
    out.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        out[i] = values[i] < 0.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(values[i]);
    return true;
}

Matrix to_model_matrix(const double* m)
{
    // Column-vector glTF matrix G (element (r, c) at m[c * 4 + r]); the
    // model-space matrix is A G A^-1 with A = 100 P, P the axis permutation,
    // written as rows: row i = column i of the linear part, row 3 the
    // translation.
    auto g = [&](int r, int c) { return m[c * 4 + r]; };
    // Axis k of model space is glTF axis perm[k].
    const int perm[3] = {2, 0, 1};
    Matrix result;
    // Example: result(0, 0) = g(2, 2), since model x is glTF z. The factor 100 of A cancels in
    // this linear part, so only the axes are permuted here.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            result.at(i, j) = static_cast<float>(g(perm[j], perm[i]));
    // The translation is converted as a point, unlike the linear part above.
    const Vector3 t = to_model_point(g(0, 3), g(1, 3), g(2, 3));
    result._41 = t.x, result._42 = t.y, result._43 = t.z;
    // Rows hold the basis vectors and translation, so the last column is (0, 0, 0, 1).
    result._14 = result._24 = result._34 = 0.0f;
    result._44 = 1.0f;
    return result;
}

// Extras that are not an object give empty data. A number becomes REAL with array_width 0, and a
// string becomes STRING. A non-empty all-number array becomes REAL with array_width set to its
// length. Anything else, including arrays with a non-number, becomes OTHER with no reals.
Extended_data read_extras(const tinygltf::Value& extras)
{
    Extended_data data;
    if (!extras.IsObject())
        return data;
    for (const std::string& key : extras.Keys())
    {
        const tinygltf::Value& value = extras.Get(key);
        Extended_member member;
        member.name = key;
        if (value.IsNumber())
        {
            member.type = Extended_member::REAL;
            member.reals.push_back(static_cast<float>(value.GetNumberAsDouble()));
        }
        else if (value.IsString())
        {
            member.type = Extended_member::STRING;
            member.text = value.Get<std::string>();
        }
        else if (value.IsArray() && value.ArrayLen() > 0)
        {
            member.type = Extended_member::REAL;
            for (size_t i = 0; i < value.ArrayLen(); ++i)
            {
                if (!value.Get(static_cast<int>(i)).IsNumber())
                {
                    member.type = Extended_member::OTHER;
                    member.reals.clear();
                    break;
                }
                member.reals.push_back(static_cast<float>(value.Get(static_cast<int>(i)).GetNumberAsDouble()));
            }
            member.array_width = member.type == Extended_member::REAL ? static_cast<int>(member.reals.size()) : 0;
        }
        data.add_member(std::move(member));
    }
    return data;
}

std::string node_name(const tinygltf::Model& model, int node)
{
    const std::string& name = model.nodes[node].name;
    // An unnamed node gets "node" plus its index, for example "node7".
    return name.empty() ? "node" + std::to_string(node) : name;
}

} // namespace gltf_reading
