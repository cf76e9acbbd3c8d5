/* The embedded user interface as a whole. */
%{
#include "embed/xul_embed.h"
%}

%nodefaultctor Xul_embed;
%nodefaultdtor Xul_embed;
class Xul_embed
{
public:
    static Xul_embed* get_instance();
    bool init();
    void release();
    Window_manager* get_window_manager() const;
    std::string get_profile_directory() const;
    void reload_texts();
};
