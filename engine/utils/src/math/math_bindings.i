/* The geometry value types and their free functions. Values are returned by
 * value, so scripts always own what they get. */
%{
#include "math/math_types.h"
%}

/* Element access by reference has no script form: scripts use the _11 ... _44
 * members. */
%ignore Matrix::at;

%include "math/math_types.h"
