/*
 * Checks a JSON text, and optionally builds its document, in one pass of the library's event
 * reader. Both public functions go through Read, which wraps an event receiver in DepthLimited:
 * NoDocument when only validity matters, the library's own builder when a tree is wanted.
 * DepthLimited counts the open levels as events pass through and ends the read by returning false.
 */
#include "documents/pure/json_text.h"

#include <cstring>

namespace VxTolvar {
namespace portable {
namespace {

using json = nlohmann::json;

// The events of the library's reader when only the syntax matters.
struct NoDocument {
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
};

// Passes the reader's events on to `Inner` (the library's own document builder, or nothing),
// counting the levels: the first level too deep ends the read as a syntax error would.
template <typename Inner>
class DepthLimited {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    explicit DepthLimited(Inner& inner) : inner_(inner) {}

    bool null() { return inner_.null(); }
    bool boolean(bool value) { return inner_.boolean(value); }
    bool number_integer(number_integer_t value) { return inner_.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return inner_.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) { return inner_.number_float(value, text); }
    bool string(string_t& value) { return inner_.string(value); }
    bool binary(binary_t& value) { return inner_.binary(value); }
    bool start_object(std::size_t size) { return Open() && inner_.start_object(size); }
    bool key(string_t& value) { return inner_.key(value); }
    bool end_object() { return --depth_, inner_.end_object(); }
    bool start_array(std::size_t size) { return Open() && inner_.start_array(size); }
    bool end_array() { return --depth_, inner_.end_array(); }
    // Not passed on to the inner receiver, so its own error state stays unset; the failure reaches
    // the caller as the false result of sax_parse. A number too large for a double, such as 1e999,
    // also ends here.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    std::size_t deepest() const { return deepest_; }

private:
    // Runs before the inner receiver sees the new level: level 512 is still passed on, level 513
    // is not. For [[1],{}] the depth goes 1, 2, 1, 2, 1, 0 and the deepest stays 2.
    bool Open() {
        if (++depth_ > kMaxJsonDepth) return false;
        if (depth_ > deepest_) deepest_ = depth_;
        return true;
    }

    Inner& inner_;
    std::size_t depth_ = 0;
    std::size_t deepest_ = 0;
};

template <typename Inner>
bool Read(const char* text, std::size_t length, Inner& inner, std::size_t* depth) {
    if (!text || length == 0 || std::memchr(text, '\0', length)) return false;
    DepthLimited<Inner> events(inner);
    // sax_parse is strict by default, so anything but white space after the first value fails: "1
    // 2" is refused.
    if (!json::sax_parse(text, text + length, &events)) return false;
    // Written only after a complete read, so a refused text leaves the caller's value as it was.
    if (depth) *depth = events.deepest();
    return true;
}

}  // namespace

bool IsValidJsonText(const char* text, std::size_t length) {
    NoDocument nothing;
    return Read(text, length, nothing, nullptr);
}

bool ParseJsonText(const char* text, std::size_t length, json& out, std::size_t* depth) {
    // The same builder json::parse uses, so the tree is the one it would give.
    nlohmann::detail::json_sax_dom_parser<json> builder(out, false);
    return Read(text, length, builder, depth) && !builder.is_errored();
}

}  // namespace portable
}  // namespace VxTolvar
