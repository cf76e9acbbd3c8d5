/* System layer, string functions and the log entry point. */
%{
#include "core/log.h"
#include "core/system_info.h"
%}

%include "core/system_info.h"

Stringvec string_split(const std::string& text, char separator);
std::string strip_whitespace(const std::string& text);

void log_message(const std::string& module, const std::string& severity, const std::string& file,
                 int line, const std::string& message);
