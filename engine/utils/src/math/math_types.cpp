/*
 * Implements the engine's geometry helpers for row vectors: a point is transformed as (x, y, z, 1)
 * x M, and a product of matrices applies its left factor first. The Vector3 members forward to the
 * free vector_ functions. A matrix is reached either field by field (_11 to _44) or through
 * at(row, column), which indexes the same sixteen floats row by row. Inversion has a general
 * cofactor form and a cheaper affine form. Both return false and leave the output untouched when
 * the determinant is exactly zero. The angle helpers work in radians in the x/y ground plane.
 */
#include "math/math_types.h"

#include "core/assertion.h"

#include <algorithm>
#include <cmath>

namespace {

// 2 pi rounded to single precision, as headings are kept.
constexpr float k_two_pi = 6.2831855f;
// Used only by the degree conversions; headings wrap with k_two_pi instead.
constexpr float k_pi = 3.14159265358979f;

// The 3x3 determinant of rows (a, b, c).
float determinant3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2, float c3)
{
    // Expansion along the first row; matrix_determinant and both inverses build on it.
    return a1 * (b2 * c3 - b3 * c2) - a2 * (b1 * c3 - b3 * c1) + a3 * (b1 * c2 - b2 * c1);
}

} // namespace

void Vector3::transform(const Matrix& m)
{
    const Vector4 result = vector_transform(*this, m);
    // With w = 0 the raw components are kept instead of dividing by zero. Example: a result of (2,
    // 4, 6, 2) gives (1, 2, 3).
    const float divisor = result.w != 0.0f ? result.w : 1.0f;
    x = result.x / divisor;
    y = result.y / divisor;
    z = result.z / divisor;
}

void Vector3::normalize()
{
    *this = vector_normalize(*this);
}

float Vector3::dot(const Vector3& other) const
{
    return vector_dot_product(*this, other);
}

Vector3 Vector3::cross(const Vector3& other) const
{
    return vector_cross_product(*this, other);
}

Matrix::Matrix()
    : Matrix(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f)
{
}

Matrix::Matrix(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
               float m32, float m33, float m34, float m41, float m42, float m43, float m44)
    : _11(m11), _12(m12), _13(m13), _14(m14), _21(m21), _22(m22), _23(m23), _24(m24), _31(m31), _32(m32),
      _33(m33), _34(m34), _41(m41), _42(m42), _43(m43), _44(m44)
{
}

Vector3 Matrix::translation() const
{
    return Vector3(_41, _42, _43);
}

Vector3 Matrix::front_vector() const
{
    return Vector3(_11, _12, _13);
}

Vector3 Matrix::right_vector() const
{
    return Vector3(_21, _22, _23);
}

Vector3 Matrix::up_vector() const
{
    return Vector3(_31, _32, _33);
}

bool Matrix::operator==(const Matrix& other) const
{
    // Walks the sixteen floats as one row-by-row run from _11, the layout at() also uses. The
    // comparison is exact, so matrices that differ only by rounding are unequal.
    for (int i = 0; i < 16; ++i)
        if ((&_11)[i] != (&other._11)[i])
            return false;
    return true;
}

float vector_dot_product(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector3 vector_cross_product(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector4 vector_transform(const Vector3& v, const Matrix& m)
{
    return vector_transform(Vector4(v.x, v.y, v.z, 1.0f), m);
}

Vector4 vector_transform(const Vector4& v, const Matrix& m)
{
    return Vector4(v.x * m._11 + v.y * m._21 + v.z * m._31 + v.w * m._41,
                   v.x * m._12 + v.y * m._22 + v.z * m._32 + v.w * m._42,
                   v.x * m._13 + v.y * m._23 + v.z * m._33 + v.w * m._43,
                   v.x * m._14 + v.y * m._24 + v.z * m._34 + v.w * m._44);
}

Vector3 vector_multiply(const Vector3& v, float factor)
{
    return v * factor;
}

Vector3 vector_substract(const Vector3& a, const Vector3& b)
{
    return a - b;
}

float vector_length(const Vector3& v)
{
    return std::sqrt(vector_dot_product(v, v));
}

Vector3 vector_normalize(const Vector3& v)
{
    const float length = vector_length(v);
    // Multiplies by the reciprocal, and returns a zero-length vector unchanged instead of dividing
    // by zero. Example: (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0).
    return length > 0.0f ? v * (1.0f / length) : v;
}

Matrix matrix_identity()
{
    return Matrix();
}

Matrix matrix_multiply(const Matrix& a, const Matrix& b)
{
    // Starts as the identity, but the loops overwrite all sixteen elements. Element (row, column)
    // is row `row` of a times column `column` of b, so a row vector times the product equals
    // applying a, then b.
    Matrix product;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            product.at(row, column) = a.at(row, 0) * b.at(0, column) + a.at(row, 1) * b.at(1, column) +
                                      a.at(row, 2) * b.at(2, column) + a.at(row, 3) * b.at(3, column);
    return product;
}

float matrix_determinant(const Matrix& m)
{
    // Laplace expansion across row 1 with signs + - + -. Each 3x3 is the minor left when row 1 and
    // that element's column are struck out.
    return m._11 * determinant3(m._22, m._23, m._24, m._32, m._33, m._34, m._42, m._43, m._44) -
           m._12 * determinant3(m._21, m._23, m._24, m._31, m._33, m._34, m._41, m._43, m._44) +
           m._13 * determinant3(m._21, m._22, m._24, m._31, m._32, m._34, m._41, m._42, m._44) -
           m._14 * determinant3(m._21, m._22, m._23, m._31, m._32, m._33, m._41, m._42, m._43);
}

bool matrix_invert(const Matrix& m, Matrix& inverse)
{
    // Cofactor of element (row, column): the signed determinant of the 3x3
    // matrix left when that row and column are struck out.
    auto cofactor = [&m](int row, int column) {
        // Gathers the nine remaining elements in row-by-row order, so consecutive triples form the
        // minor's rows.
        float minor[9];
        int n = 0;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (r != row && c != column)
                    minor[n++] = m.at(r, c);
        const float value = determinant3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6],
                                         minor[7], minor[8]);
        // Sign (-1)^(row + column): (0, 1) and (1, 0) are negated, (1, 1) is not.
        return (row + column) % 2 ? -value : value;
    };

    float cofactors[4][4];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            cofactors[row][column] = cofactor(row, column);

    // Expansion along row 1, reusing cofactors already computed instead of calling
    // matrix_determinant.
    const float determinant = m._11 * cofactors[0][0] + m._12 * cofactors[0][1] + m._13 * cofactors[0][2] +
                              m._14 * cofactors[0][3];
    // Only an exactly zero determinant is refused; near-singular matrices pass and give very large
    // entries.
    if (!DATA_CHECK(determinant != 0.0f))
        return false;

    // The inverse is the transposed cofactor matrix over the determinant.
    const float scale = 1.0f / determinant;
    // Every cofactor was taken from m before the first write here, so m and inverse may be the
    // same object. Reading cofactors[column][row] does the transposition.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            inverse.at(row, column) = cofactors[column][row] * scale;
    return true;
}

bool matrix_invert_h(const Matrix& m, Matrix& inverse)
{
    const float determinant = determinant3(m._11, m._12, m._13, m._21, m._22, m._23, m._31, m._32, m._33);
    if (!DATA_CHECK(determinant != 0.0f))
        return false;

    const float s = 1.0f / determinant;
    // Starts as the identity, so its last column stays (0, 0, 0, 1). It is built in a local, so
    // inverse may be m itself.
    Matrix result;
    // The 3x3 adjugate (transposed cofactors) times 1/determinant.
    result._11 = (m._22 * m._33 - m._23 * m._32) * s;
    result._12 = (m._13 * m._32 - m._12 * m._33) * s;
    result._13 = (m._12 * m._23 - m._13 * m._22) * s;
    result._21 = (m._23 * m._31 - m._21 * m._33) * s;
    result._22 = (m._11 * m._33 - m._13 * m._31) * s;
    result._23 = (m._13 * m._21 - m._11 * m._23) * s;
    result._31 = (m._21 * m._32 - m._22 * m._31) * s;
    result._32 = (m._12 * m._31 - m._11 * m._32) * s;
    result._33 = (m._11 * m._22 - m._12 * m._21) * s;
    // The origin moves back by the translation carried through the inverted axes.
    result._41 = -(m._41 * result._11 + m._42 * result._21 + m._43 * result._31);
    result._42 = -(m._41 * result._12 + m._42 * result._22 + m._43 * result._32);
    result._43 = -(m._41 * result._13 + m._42 * result._23 + m._43 * result._33);
    inverse = result;
    return true;
}

float to_radian(float degrees)
{
    // Example: 180 degrees gives k_pi.
    return degrees * (k_pi / 180.0f);
}

float to_degree(float radians)
{
    return radians * (180.0f / k_pi);
}

float get_dir(float x0, float y0, float x1, float y1)
{
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    // hypot avoids the overflow or underflow of squaring dx and dy. Equal points give heading 0
    // instead of a division by zero.
    const float distance = std::hypot(dx, dy);
    if (distance == 0.0f)
        return 0.0f;
    // Rounding can put the cosine a hair outside [-1, 1], where acos has no value.
    float angle = std::acos(std::clamp(dx / distance, -1.0f, 1.0f));
    // acos only yields [0, pi], so a point below the x axis mirrors the angle. Written as !(dy >=
    // 0) so that a NaN dy also takes this branch.
    if (!(dy >= 0.0f))
        angle = -angle;
    // Wraps into [0, 2 pi). Example: (0, 0) to (0, -1) gives acos(0) = pi/2, negated to -pi/2,
    // plus k_two_pi = 3 pi/2. The second loop turns a sum that rounds up to exactly k_two_pi into
    // 0.
    while (angle < 0.0f)
        angle += k_two_pi;
    while (angle >= k_two_pi)
        angle -= k_two_pi;
    return angle;
}

Vector3 calc_rotated_pos(const Vector3& position, const Vector3& center, float angle)
{
    // A 2-D rotation of the offset from center; positive angles turn x towards y, as get_dir
    // measures them. Example: (1, 0, 5) about the origin by pi/2 gives about (0, 1, 5).
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float dx = position.x - center.x;
    const float dy = position.y - center.y;
    return Vector3(center.x + c * dx - s * dy, center.y + s * dx + c * dy, position.z);
}
