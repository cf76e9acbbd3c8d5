/* The content tools' sprite conversion, for scripts that make game data. */
%{
#include "tools/sprite_tool.h"
%}

%include "tools/sprite_tool.h"
