// Text with a fixed maximum length: assigning a longer value keeps its first characters,
// as the old program's length-limited strings did. Text is bytes, not Unicode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

template <std::size_t Max> class ShortString {
public:
    static constexpr std::size_t MaxLength = Max;

    ShortString() = default;
    ShortString(std::string_view text) { assign(text); } // NOLINT: implicit by design
    ShortString(const char *text) { assign(text); }      // NOLINT
    ShortString &operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    ShortString &operator=(const char *text) {
        assign(text);
        return *this;
    }
    void assign(std::string_view text) { text_.assign(text.substr(0, Max)); }
    void clear() { text_.clear(); }

    const std::string &str() const { return text_; }
    std::string_view view() const { return text_; }
    operator std::string_view() const { return text_; } // NOLINT
    std::size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    char back() const { return text_.back(); }
    char operator[](std::size_t i) const { return text_[i]; }

    friend bool operator==(const ShortString &a, std::string_view b) { return a.view() == b; }

private:
    std::string text_;
};

template <std::size_t Max> std::string operator+(const ShortString<Max> &a, std::string_view b) {
    return a.str() + std::string(b);
}
template <std::size_t Max> std::string operator+(std::string_view a, const ShortString<Max> &b) {
    return std::string(a) + b.str();
}

template <std::size_t A, std::size_t B>
std::string operator+(const ShortString<A> &a, const ShortString<B> &b) {
    return a.str() + b.str();
}

} // namespace base
