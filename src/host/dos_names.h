// The naming rules of DOS applied to a host's names, with no disk in sight: which names DOS
// could hold, the 8.3 aliases of the others, wildcard matching, and the index of one
// directory's names through which a DOS name finds the host entry it stands for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace host {

char ascii_upper(char c);
std::string upper_case(std::string_view text);
bool equal_any_case(std::string_view a, std::string_view b);

// A name DOS could hold as it is: 1-8 characters, then optionally a dot and 1-3 more, none of
// them blanks, dots or characters DOS forbids. The case does not matter.
bool is_short_name(std::string_view name);

// The alias of a long name with the given tail number, in the DOS manner: THUNDE~1.VOC.
std::string short_alias(std::string_view long_name, int tail_number);

// The names a directory shows for its entries, given in listing order: short names as they
// are, every other name its alias with the lowest tail number no other entry uses.
std::vector<std::string> dos_names_for(const std::vector<std::string> &names);

// DOS wildcard match without regard to case: "*" any run of characters, "?" exactly one,
// and a pattern ending in ".*" also matches a name without a dot ("*.*" matches all).
bool matches_pattern(std::string_view pattern, std::string_view name);
bool has_wildcards(std::string_view pattern);

// The order in which a directory is listed: by name with case ignored, then by bytes. The
// host's own order is arbitrary, and the aliases must not change between two listings.
bool comes_before_in_listing(std::string_view a, std::string_view b);

// Hashing and comparing without regard to case, for maps keyed by names as DOS sees them.
struct AnyCaseHash {
    std::size_t operator()(std::string_view name) const;
};
struct AnyCaseEqual {
    bool operator()(std::string_view a, std::string_view b) const { return equal_any_case(a, b); }
};

// One directory's names: the lookup of a name typed in any case, or of an alias, and the
// entries in listing order with the names DOS shows for them. Only what is asked for is
// built: a name without "~" is never an alias, so looking it up needs no sorting and no
// aliases, which a directory of thousands of files would pay for at every start.
class DosNameIndex {
public:
    struct Entry {
        std::string real_name;
        std::string dos_name;
    };

    DosNameIndex() = default;
    explicit DosNameIndex(std::vector<std::string> real_names);
    DosNameIndex(const DosNameIndex &) = delete;
    DosNameIndex &operator=(const DosNameIndex &) = delete;
    DosNameIndex(DosNameIndex &&) = default;
    DosNameIndex &operator=(DosNameIndex &&) = default;

    // The names as the host listed them.
    const std::vector<std::string> &real_names() const { return real_names_; }
    const std::vector<Entry> &entries() const;
    // The real name that a DOS name stands for: the entry of that name in any case (the first
    // in listing order when several differ only in case), else the entry of that alias;
    // nullptr when there is none.
    const std::string *find(std::string_view dos_name) const;

private:
    void build_entries() const;

    std::vector<std::string> real_names_; // in the host's order
    mutable std::unordered_map<std::string_view, std::size_t, AnyCaseHash, AnyCaseEqual>
        by_name_; // into real_names_
    mutable bool names_mapped_ = false;
    mutable std::vector<Entry> entries_;
    mutable std::unordered_map<std::string_view, std::size_t> by_alias_; // into entries_
    mutable bool entries_built_ = false;
};

} // namespace host
