#pragma once

#include "core/string_utils.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A sectioned key/value text: the user's settings and the scene, sprite and
// routing manifests. Entries are addressed as "section.key"; names hold only
// a-z, 0-9 and "_". Comments and the order of sections and entries survive a
// read and a write.
//
//     # Window size
//     [graphics]
//     width=1024
//     title="Harbour at night"   # quoted: blanks, control bytes, "#" and '"'
//
// Reading reports each malformed line in the log (module "config_file") with
// its line number and goes on with the next line. The getters create what
// they read: a missing entry is added with an empty value, which converts to
// "", 0, 0.0 or false. A malformed address or conversion is logged and
// refused: the getters then yield those same defaults, everything else false.
class Config_file
{
public:
    Config_file() = default;
    // An empty object that then reads the resource (see read_resource).
    explicit Config_file(const std::string& resource_name);

    // Reads a file from disk and adds its sections. The name must not be a
    // resource id that the registry knows (such files are read with
    // read_resource). False (logged) when the file cannot be read.
    bool read_file(const std::string& config_filename);
    // Reads a resource from the registry and adds its sections. False
    // (logged) when there is no registry or it lacks the resource.
    bool read_resource(const std::string& resource_name);
    // Parses the text and adds its sections to those already held. True when
    // no line had to be reported.
    bool read_buffer(const std::string& text);

    std::string write_buffer() const;
    // Replaces the file with the text of write_buffer. The new text goes to a
    // temporary file beside it that is then renamed over the old one, so a
    // crash while saving leaves either the old or the new settings, never a
    // torn file. False (with a log entry) when the file cannot be written.
    bool write_file(const std::string& file_name) const;

    bool has_value(const std::string& section_key) const;
    std::string get_value(const std::string& section_key);
    // Decimal with optional sign and surrounding blanks; 0 when the value
    // does not start with a number; trailing text is logged and refused (0).
    int get_value_int(const std::string& section_key);
    // Decimal with optional fraction and exponent, no blanks; anything else
    // is logged and refused (0).
    float get_value_float(const std::string& section_key);
    // False for "false" in any case, the empty value and values starting
    // with the number 0; true for everything else.
    bool get_value_bool(const std::string& section_key);

    bool set_value(const std::string& section_key, const std::string& value);
    bool set_value(const std::string& section_key, const char* value);
    bool set_value(const std::string& section_key, int value);
    // Six significant digits, like a standard stream writes a float.
    bool set_value(const std::string& section_key, float value);
    bool set_value(const std::string& section_key, bool value);

    // The section names given to these are not checked.
    void set_comment_section(const std::string& section, const std::string& comment);
    bool set_comment_key(const std::string& section_key, const std::string& comment);
    bool delete_section(const std::string& section);
    bool delete_key(const std::string& section_key);
    // Creates the section when missing; its entry names in order.
    Stringvec get_keys_of_section(const std::string& section);
    // Section names in the order the sections were created.
    Stringvec get_sections() const;
    bool has_section(const std::string& section) const;

private:
    struct Entry
    {
        std::string name;
        std::string value;
        std::string comment;
    };

    struct Section
    {
        int32_t order = 0;
        std::string name;
        std::string comment;
        std::vector<Entry> entries;

        // The entry's position in `entries`, or -1.
        long position_of(std::string_view key) const;
        Entry& append(std::string_view key);
        void erase(size_t position);

    private:
        void rebuild_index();

        // Entry name -> position, kept only for sections too large to search
        // directly, so that big manifests still parse in linear time.
        std::unordered_map<std::string, size_t> m_index;
    };

    struct Parse_state
    {
        int line_number = 0;
        // The section that entry lines go to; null before the first header.
        Section* current = nullptr;
        // Comment lines wait here for the next section or entry.
        std::string pending_comment;
    };

    // Splits a checked "section.key" address; false (logged) when malformed.
    static bool split_address(const std::string& section_key, std::string& section, std::string& key);
    Section& create_section(const std::string& name);
    // The entry at the address, created when missing; null for a bad address.
    Entry* create_entry(const std::string& section_key);
    std::vector<const Section*> sections_in_order() const;
    bool parse(std::string_view text);
    // Each returns false for a reported (dropped) line.
    bool parse_line(std::string_view line, Parse_state& state);
    bool parse_section(std::string_view name, Parse_state& state);
    bool parse_entry(std::string_view content, Parse_state& state);

    // Ordered by name for lookup only; output follows Section::order.
    std::map<std::string, Section> m_sections;
    int32_t m_section_counter = 0;
};
