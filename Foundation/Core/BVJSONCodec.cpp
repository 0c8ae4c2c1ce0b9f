/*
 * Converts between JSON text and BVValue using nlohmann-json. Decoding runs nlohmann's SAX parser
 * into ValueBuilder, which gets one callback per token and assembles containers on its own stack.
 * A depth overflow, a parse error or a thrown exception each end in an empty optional plus an
 * error. Encoding first maps a BVValue to an nlohmann json tree through toJSON, then dumps that
 * tree as text.
 */
#include "Foundation/Core/BVJSONCodec.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "Foundation/Core/BVBase64.h"

using nlohmann::json;

namespace {

// Builds the BVValue while nlohmann's parser reads the text (its parser keeps its own stack), with
// an explicit stack of open containers that refuses nesting beyond the cap: nothing recursive
// sees the document, whatever its comments or strings hold.
class ValueBuilder {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    bool null() { return add(BVValue()); }
    bool boolean(bool b) { return add(BVValue(b)); }
    bool number_integer(number_integer_t i) { return add(BVValue(int64_t(i))); }
    bool number_unsigned(number_unsigned_t u) {
        // Integers that fit int64 are stored as int64. Only values above INT64_MAX, such as
        // 9223372036854775808, stay uint64.
        return add(u <= uint64_t(INT64_MAX) ? BVValue(int64_t(u)) : BVValue(uint64_t(u)));
    }
    bool number_float(number_float_t d, const string_t&) { return add(BVValue(double(d))); }
    bool string(string_t& s) { return add(BVValue(std::move(s))); }
    bool binary(binary_t& b) { return add(BVValue(BVData{std::string(b.begin(), b.end())})); }
    bool start_object(std::size_t) { return open(true); }
    // The key waits in the innermost open object until its value arrives through add.
    bool key(string_t& k) {
        open_.back().key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        return false;
    }

    std::optional<BVValue>& result() { return result_; }
    BVError error() const {
        // Depth overflow is reported as TooLarge; every other failure is Malformed.
        return BVError::withDescription(BVJSONCodecErrorDomain, tooDeep_ ? BVJSONCodecErrorTooLarge : BVJSONCodecErrorMalformed,
                                        error_);
    }

private:
    struct Container {
        bool object;
        std::string key;
        BVArray array;
        BVDictionary entries;
    };

    // Places a finished value into the innermost open container, or makes it the result when none
    // is open. In an object, insert_or_assign means a key repeated in one object keeps its last
    // value.
    bool add(BVValue value) {
        if (open_.empty()) result_ = std::move(value);
        else if (open_.back().object) open_.back().entries.insert_or_assign(std::move(open_.back().key), std::move(value));
        else open_.back().array.push_back(std::move(value));
        return true;
    }
    bool open(bool object) {
        // With kMaximumDepth at 512, the 513th nested container is refused. Returning false makes
        // sax_parse stop and return false.
        if (open_.size() >= BVJSONCodec::kMaximumDepth) {
            error_ = "nesting deeper than " + std::to_string(BVJSONCodec::kMaximumDepth) + " levels";
            tooDeep_ = true;
            return false;
        }
        open_.push_back(Container{object, {}, {}, {}});
        return true;
    }
    bool close() {
        // The finished container is popped before add, so it lands in its parent, or becomes the
        // result if it was the outermost.
        Container done = std::move(open_.back());
        open_.pop_back();
        return add(done.object ? BVValue(std::move(done.entries)) : BVValue(std::move(done.array)));
    }

    std::vector<Container> open_;
    std::optional<BVValue> result_;
    std::string error_;
    bool tooDeep_ = false;
};

json toJSON(const BVValue& v) {
    struct Visitor {
        json operator()(const BVNull&) const { return nullptr; }
        json operator()(bool b) const { return b; }
        json operator()(int64_t i) const { return i; }
        json operator()(uint64_t u) const { return u; }
        json operator()(double d) const { return d; }
        json operator()(const std::string& s) const { return s; }
        json operator()(const BVData& d) const { return BVBase64::encode(d.bytes); }
        json operator()(const BVDate& d) const { return d.secondsSince1970; }
        json operator()(const std::shared_ptr<const BVArray>& a) const {
            json out = json::array();
            for (const auto& e : *a) out.push_back(toJSON(e));
            return out;
        }
        json operator()(const std::shared_ptr<const BVDictionary>& d) const {
            json out = json::object();
            for (const auto& [k, e] : *d) out[k] = toJSON(e);
            return out;
        }
    };
    return std::visit(Visitor{}, v.storage());
}

}  // namespace

namespace BVJSONCodec {

std::optional<BVValue> decode(const std::string& text, BVError* error, bool allowComments) {
    // The size cap is checked before any parsing starts.
    if (text.size() > kMaximumInputBytes) {
        BVSetError(error, BVError::withDescription(BVJSONCodecErrorDomain, BVJSONCodecErrorTooLarge,
                                                   "input larger than " + std::to_string(kMaximumInputBytes) + " bytes"));
        return std::nullopt;
    }
    try {
        ValueBuilder builder;
        // The true argument makes the parser reject anything after the top value; the last
        // argument lets it skip comments.
        if (!json::sax_parse(text, &builder, json::input_format_t::json, true, allowComments)) {
            BVSetError(error, builder.error());
            return std::nullopt;
        }
        return std::move(builder.result());
    } catch (const json::exception& e) {
        BVSetError(error, BVError::withDescription(BVJSONCodecErrorDomain, BVJSONCodecErrorMalformed, e.what()));
        return std::nullopt;
    }
}

std::string encode(const BVValue& value, int indent) {
    // An indent of -1 puts the whole text on one line.
    return toJSON(value).dump(indent, ' ', false, json::error_handler_t::replace);
}

}  // namespace BVJSONCodec
