/* Configuration files: settings and manifests. */
%{
#include "config/config_file.h"
%}

%refusing_constructor(Config_file)

/* Scripts pick the stored form by trying int, float, string and then bool;
 * a script boolean is taken by the int form and stored as "1" or "0". The
 * character-pointer form is the engine's convenience for literals. */
%ignore Config_file::set_value(const std::string&, const char*);
/* 141: after SWIG_TYPECHECK_STRING. */
%typemap(typecheck, precedence=141) bool value {
  $1 = PyBool_Check($input) ? 1 : 0;
}

%include "config/config_file.h"
