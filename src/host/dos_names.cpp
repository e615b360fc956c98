/*
 * Gives the names of a host directory their DOS 8.3 form and finds an entry again from either
 * form, with ASCII case ignored. A DosNameIndex starts from a plain list of names and derives the
 * rest on demand: the first lookup by name fills one map, while sorting and aliases wait until
 * entries() is called or a name containing "~" is not found directly. Aliases are numbered in
 * sorted order, so they depend on which names are present and not on the order the host reported
 * them. The free functions below supply the matching, ordering and alias rules that the index and
 * the file system share.
 */
#include "host/dos_names.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace host {

namespace {

// Characters DOS accepts in a short name besides letters and digits; bytes above 127 pass
// too, as code-page letters did.
bool is_short_name_char(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 128)
        return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("$%'-_@~`!(){}^#&").find(c) != std::string_view::npos;
}

// Only the latest "*" is remembered. On a mismatch it takes one more character and matching
// resumes just behind it: "*AB" on "AAB" first tries the star as empty, fails at the second A,
// then lets the star take one A and succeeds. A "?" takes exactly one byte, so "A?" does not match
// "A".
bool glob_matches(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || ascii_upper(pattern[p]) == ascii_upper(name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_name = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars, which may stand for nothing, can remain in the pattern.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Bytes compare as unsigned, as std::string's own ordering does.
int compare_bytes(std::string_view a, std::string_view b, bool any_case) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(any_case ? ascii_upper(a[i]) : a[i]);
        const auto y = static_cast<unsigned char>(any_case ? ascii_upper(b[i]) : b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper_case(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), ascii_upper);
    return result;
}

bool equal_any_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && compare_bytes(a, b, true) == 0;
}

// Splits at the first dot, so a second dot lands in the extension and is refused there, as it is
// not an allowed character. Lower case passes; a leading or trailing dot does not.
bool is_short_name(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3)
        return false;
    if (dot != std::string_view::npos && extension.empty())
        return false;
    return std::all_of(base.begin(), base.end(), is_short_name_char) &&
           std::all_of(extension.begin(), extension.end(), is_short_name_char);
}

// With tail 1, "my long song.vocx" becomes "MYLONG~1.VOC"; with tail 10 it becomes "MYLON~10.VOC",
// the base giving way to the longer number. Leading dots go first, so that ".profile" is not taken
// for a bare extension.
std::string short_alias(std::string_view long_name, int tail_number) {
    while (!long_name.empty() && long_name.front() == '.')
        long_name.remove_prefix(1);
    const std::size_t dot = long_name.rfind('.');
    auto clean = [](std::string_view part) {
        std::string result;
        for (const char c : part) {
            if (c == ' ' || c == '.')
                continue;
            result.push_back(is_short_name_char(c) ? ascii_upper(c) : '_');
        }
        return result;
    };
    std::string base = clean(long_name.substr(0, dot));
    std::string extension =
        dot == std::string_view::npos ? std::string{} : clean(long_name.substr(dot + 1));
    // A base of nothing but spaces or dots would otherwise leave the alias starting with its tail.
    if (base.empty())
        base = "_";
    const std::string tail = "~" + std::to_string(tail_number);
    base = base.substr(0, 8 - std::min<std::size_t>(tail.size(), 7));
    extension = extension.substr(0, 3);
    return base + tail + (extension.empty() ? "" : "." + extension);
}

// The result runs parallel to the input, which build_entries relies on. Real short names are
// reserved before any alias is made: next to a real "MYLONG~1.VOC", "my long song.voc" gets
// "MYLONG~2.VOC" wherever it stands in the list.
std::vector<std::string> dos_names_for(const std::vector<std::string> &names) {
    std::unordered_set<std::string> taken;
    for (const std::string &name : names)
        if (is_short_name(name))
            taken.insert(upper_case(name));
    // Every alias of a name is made of the first six characters of its base and three of its
    // extension, so names that share those try the same aliases in the same order. Each
    // alias tried stays taken, so the next such name may start where the last one ended:
    // the same aliases as trying from 1 every time, without the quadratic walk.
    std::unordered_map<std::string, int> next_tail;
    std::vector<std::string> shown;
    shown.reserve(names.size());
    for (const std::string &name : names) {
        if (is_short_name(name)) {
            shown.push_back(name);
            continue;
        }
        int &tail = next_tail.try_emplace(short_alias(name, 1), 1).first->second;
        std::string alias;
        for (;; ++tail) {
            alias = short_alias(name, tail);
            if (taken.insert(alias).second)
                break;
        }
        ++tail;
        shown.push_back(std::move(alias));
    }
    return shown;
}

bool has_wildcards(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

bool matches_pattern(std::string_view pattern, std::string_view name) {
    if (glob_matches(pattern, name))
        return true;
    // As in DOS, "*.*" also takes names without a dot: for "README" the ".*" is cut off and "*" is
    // matched.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return glob_matches(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

// Names equal but for case fall back to byte order, so "SONG" precedes "song" and the order does
// not hang on the input.
bool comes_before_in_listing(std::string_view a, std::string_view b) {
    const int any_case = compare_bytes(a, b, true);
    return any_case != 0 ? any_case < 0 : compare_bytes(a, b, false) < 0;
}

// Folds case exactly as equal_any_case does; names equal there must hash alike.
std::size_t AnyCaseHash::operator()(std::string_view name) const {
    std::size_t hash = 14695981039346656037ull; // FNV-1a
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(ascii_upper(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

DosNameIndex::DosNameIndex(std::vector<std::string> real_names)
    : real_names_(std::move(real_names)) {}

const std::vector<DosNameIndex::Entry> &DosNameIndex::entries() const {
    build_entries();
    return entries_;
}

void DosNameIndex::build_entries() const {
    if (entries_built_)
        return;
    entries_built_ = true;
    // Sorting on names put in upper case once costs far less than comparing case by case.
    std::vector<std::pair<std::string, const std::string *>> keyed;
    keyed.reserve(real_names_.size());
    for (const std::string &name : real_names_)
        keyed.emplace_back(upper_case(name), &name);
    // The same order as comes_before_in_listing, with the folding done beforehand.
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : *a.second < *b.second;
    });
    std::vector<std::string> sorted;
    sorted.reserve(keyed.size());
    for (const auto &key : keyed)
        sorted.push_back(*key.second);
    std::vector<std::string> shown = dos_names_for(sorted);
    entries_.reserve(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        entries_.push_back(Entry{std::move(sorted[i]), std::move(shown[i])});
    by_alias_.reserve(entries_.size());
    // Names shown as they are need no entry here, since find meets them by their real name first.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].dos_name != entries_[i].real_name)
            by_alias_.try_emplace(entries_[i].dos_name, i);
}

// Real names win over aliases. The pointer returned points into the index itself, so it is good
// only as long as the index is kept unchanged.
const std::string *DosNameIndex::find(std::string_view dos_name) const {
    if (!names_mapped_) {
        names_mapped_ = true;
        by_name_.reserve(real_names_.size());
        for (std::size_t i = 0; i < real_names_.size(); ++i) {
            // The first in listing order wins, as a search from the top would find it.
            const auto [it, added] = by_name_.try_emplace(real_names_[i], i);
            if (!added && comes_before_in_listing(real_names_[i], real_names_[it->second]))
                it->second = i;
        }
    }
    if (const auto it = by_name_.find(dos_name); it != by_name_.end())
        return &real_names_[it->second];
    if (dos_name.find('~') == std::string_view::npos)
        return nullptr; // every alias has one
    build_entries();
    // Aliases are stored in upper case, so the name asked for must be folded to match.
    if (const auto it = by_alias_.find(upper_case(dos_name)); it != by_alias_.end())
        return &entries_[it->second].real_name;
    return nullptr;
}

} // namespace host
