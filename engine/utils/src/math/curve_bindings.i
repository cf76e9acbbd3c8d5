/* Catmull-Rom curves over floats and vectors. set_knots takes script lists
 * (or tuples) of values and of parameters. Only the public operations are
 * declared here; the header's value layout is none of the scripts' business. */
%{
#include "math/curve.h"
%}

%template() std::vector<float>;
%template() std::vector<Vector3>;

template <typename T>
class Curve
{
public:
    void set_knot_count(unsigned count);
    bool set_knot(unsigned index, const T& value, float t);
    bool set_knots(unsigned count, const std::vector<T>& values, const std::vector<float>& t_values);
    unsigned get_knot_count() const;
    T get_knot_interpolant(unsigned index) const;
    float get_knot_t(unsigned index) const;
    bool set_loop(float start, float end);
    T get_curve(float t);
};

%template(Curve_float) Curve<float>;
%template(Curve_vector3) Curve<Vector3>;
