#pragma once

// The engine's small value types for geometry. The world's ground plane is
// x/y and z points up. Matrices are used with row vectors: a point p is
// transformed as p x M, so in a placement matrix the rows 1-3 are the
// object's axes and row 4 its position.

struct Matrix;

struct Vector3
{
    float x;
    float y;
    float z;

    Vector3(float x = 0.0f, float y = 0.0f, float z = 0.0f) : x(x), y(y), z(z) {}

    // Transforms this point in place: (x, y, z, 1) x m, divided by the
    // resulting w unless that is 0.
    void transform(const Matrix& m);
    // Scales this vector in place to unit length; the zero vector stays zero.
    void normalize();
    float dot(const Vector3& other) const;
    Vector3 cross(const Vector3& other) const;

    Vector3 operator+(const Vector3& other) const { return Vector3(x + other.x, y + other.y, z + other.z); }
    Vector3 operator-(const Vector3& other) const { return Vector3(x - other.x, y - other.y, z - other.z); }
    Vector3 operator*(float factor) const { return Vector3(x * factor, y * factor, z * factor); }
    bool operator==(const Vector3& other) const { return x == other.x && y == other.y && z == other.z; }
    bool operator!=(const Vector3& other) const { return !(*this == other); }
};

struct Vector4
{
    float x;
    float y;
    float z;
    float w;

    Vector4(float x = 0.0f, float y = 0.0f, float z = 0.0f, float w = 0.0f) : x(x), y(y), z(z), w(w) {}

    bool operator==(const Vector4& other) const
    {
        return x == other.x && y == other.y && z == other.z && w == other.w;
    }
    bool operator!=(const Vector4& other) const { return !(*this == other); }
};

// 4x4 single-precision matrix stored row by row; a new one is the identity.
struct Matrix
{
    float _11, _12, _13, _14;
    float _21, _22, _23, _24;
    float _31, _32, _33, _34;
    float _41, _42, _43, _44;

    Matrix();
    Matrix(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
           float m32, float m33, float m34, float m41, float m42, float m43, float m44);

    // Row 4: where the transform puts the origin.
    Vector3 translation() const;
    // Row 1: the direction a placed object faces (a model's heading is taken from it).
    Vector3 front_vector() const;
    // Row 2: the object's right-hand side.
    Vector3 right_vector() const;
    // Row 3: the object's up axis.
    Vector3 up_vector() const;

    float& at(int row, int column) { return (&_11)[row * 4 + column]; }
    float at(int row, int column) const { return (&_11)[row * 4 + column]; }

    bool operator==(const Matrix& other) const;
    bool operator!=(const Matrix& other) const { return !(*this == other); }
};

float vector_dot_product(const Vector3& a, const Vector3& b);
Vector3 vector_cross_product(const Vector3& a, const Vector3& b);
// (v.x, v.y, v.z, 1) x m as a four-component result, without division by w.
Vector4 vector_transform(const Vector3& v, const Matrix& m);
// v x m for a four-component row vector.
Vector4 vector_transform(const Vector4& v, const Matrix& m);
Vector3 vector_multiply(const Vector3& v, float factor);
Vector3 vector_substract(const Vector3& a, const Vector3& b);
float vector_length(const Vector3& v);
// The vector scaled to unit length; the zero vector stays zero.
Vector3 vector_normalize(const Vector3& v);

Matrix matrix_identity();
// a x b: applying the result is applying a first, then b.
Matrix matrix_multiply(const Matrix& a, const Matrix& b);
float matrix_determinant(const Matrix& m);
// The general inverse by cofactors and determinant. A singular matrix is
// refused: false, and `inverse` is left as it was.
bool matrix_invert(const Matrix& m, Matrix& inverse);
// The inverse of an affine transform, whose last column is taken to be
// (0, 0, 0, 1): the upper 3x3 part is inverted and the translation carried
// along, cheaper and more precise than the general inverse. A singular 3x3
// part is refused like in matrix_invert.
bool matrix_invert_h(const Matrix& m, Matrix& inverse);

float to_radian(float degrees);
float to_degree(float radians);

// The heading from (x0, y0) to (x1, y1) in the ground plane: the angle from
// the x axis towards the y axis, in [0, 2 pi); 0 for equal points.
float get_dir(float x0, float y0, float x1, float y1);

// The position turned by `angle` radians about the vertical axis through
// `center`, in the direction of increasing heading; z stays as it is.
Vector3 calc_rotated_pos(const Vector3& position, const Vector3& center, float angle);
