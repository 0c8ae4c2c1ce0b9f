/*
 * Holds null, bool, signed or unsigned 64-bit integer, double, string, data, date, array or
 * dictionary in storage_, with arrays and dictionaries behind shared pointers to const. Accessors
 * convert between compatible kinds or return the caller's fallback; array, dictionary and key
 * lookups return references to shared static empties or to a null value, so a chain of lookups
 * needs no checks. Equality and hashing treat integers by numeric value whatever their signedness.
 */
#include "Foundation/Core/BVValue.h"

#include <cmath>
#include <functional>
#include <sstream>

#include "Foundation/Core/BVNumberConversion.h"

BVDate BVDate::now() {
    using namespace std::chrono;
    // Seconds since 1970 as a double, keeping fractions of a second.
    return BVDate{duration<double>(system_clock::now().time_since_epoch()).count()};
}

namespace {
const BVValue& nullValue() {
    static const BVValue v;
    return v;
}
const BVArray& emptyArray() {
    static const BVArray a;
    return a;
}
const BVDictionary& emptyDictionary() {
    static const BVDictionary d;
    return d;
}
}  // namespace

bool BVValue::boolValue(bool fallback) const {
    if (auto b = std::get_if<bool>(&storage_)) return *b;
    // Any nonzero number is true, so 0.5 gives true.
    if (isNumber()) return doubleValue() != 0;
    if (auto s = std::get_if<std::string>(&storage_)) {
        // Matching is exact: "yes" or "True" get the fallback.
        if (*s == "YES" || *s == "true" || *s == "1") return true;
        if (*s == "NO" || *s == "false" || *s == "0") return false;
    }
    return fallback;
}

int64_t BVValue::int64Value(int64_t fallback) const {
    if (auto v = std::get_if<int64_t>(&storage_)) return *v;
    // Values above 2^63-1 wrap to negative, matching how property lists give back stored negative
    // numbers.
    if (auto v = std::get_if<uint64_t>(&storage_)) return int64_t(*v);
    if (auto v = std::get_if<double>(&storage_)) return BVInt64FromDouble(*v).value_or(fallback);
    if (auto v = std::get_if<bool>(&storage_)) return *v ? 1 : 0;
    return fallback;
}

uint64_t BVValue::uint64Value(uint64_t fallback) const {
    if (auto v = std::get_if<uint64_t>(&storage_)) return *v;
    // A negative value wraps to a large unsigned one: -1 gives 2^64-1.
    if (auto v = std::get_if<int64_t>(&storage_)) return uint64_t(*v);
    // Zero and every negative double give 0; otherwise BVUInt64FromDouble decides, with the
    // fallback when it yields none.
    if (auto v = std::get_if<double>(&storage_)) return *v <= 0 ? 0 : BVUInt64FromDouble(*v).value_or(fallback);
    if (auto v = std::get_if<bool>(&storage_)) return *v ? 1 : 0;
    return fallback;
}

double BVValue::doubleValue(double fallback) const {
    if (auto v = std::get_if<double>(&storage_)) return *v;
    if (auto v = std::get_if<int64_t>(&storage_)) return double(*v);
    // Integers beyond 2^53 may round to the nearest representable double.
    if (auto v = std::get_if<uint64_t>(&storage_)) return double(*v);
    if (auto v = std::get_if<bool>(&storage_)) return *v ? 1 : 0;
    return fallback;
}

std::string BVValue::stringValue(const std::string& fallback) const {
    // No conversion: a number gives the fallback, not its text.
    if (auto s = std::get_if<std::string>(&storage_)) return *s;
    return fallback;
}

const BVData* BVValue::dataValue() const { return std::get_if<BVData>(&storage_); }

std::optional<BVDate> BVValue::dateValue() const {
    if (auto d = std::get_if<BVDate>(&storage_)) return *d;
    return std::nullopt;
}

const BVArray& BVValue::arrayValue() const {
    // The reference points into the array this value shares, and stays valid while this value or a
    // copy of it holds that array.
    if (auto a = std::get_if<std::shared_ptr<const BVArray>>(&storage_)) return **a;
    return emptyArray();
}

const BVDictionary& BVValue::dictionaryValue() const {
    if (auto d = std::get_if<std::shared_ptr<const BVDictionary>>(&storage_)) return **d;
    return emptyDictionary();
}

const BVValue& BVValue::operator[](const std::string& key) const {
    const auto& d = dictionaryValue();
    auto it = d.find(key);
    // A missing key, or a value that is not a dictionary, gives the shared null value, so
    // v["a"]["b"] works on any shape.
    return it == d.end() ? nullValue() : it->second;
}

bool BVValue::contains(const std::string& key) const { return dictionaryValue().count(key) > 0; }

bool BVValue::operator==(const BVValue& other) const {
    // Integers compare by value whatever their signedness, as property-list numbers do.
    if (isInteger() && other.isInteger()) {
        bool aNeg = std::holds_alternative<int64_t>(storage_) && std::get<int64_t>(storage_) < 0;
        bool bNeg = std::holds_alternative<int64_t>(other.storage_) && std::get<int64_t>(other.storage_) < 0;
        // Both sides go through uint64Value; the sign flags keep -1 and 2^64-1, which both read as
        // 18446744073709551615, apart.
        return aNeg == bNeg && uint64Value() == other.uint64Value();
    }
    // Otherwise kinds must match exactly, so the double 1.0 never equals the integer 1.
    if (storage_.index() != other.storage_.index()) return false;
    // Arrays and dictionaries compare their contents, not their pointers.
    if (isArray()) return arrayValue() == other.arrayValue();
    if (isDictionary()) return dictionaryValue() == other.dictionaryValue();
    return storage_ == other.storage_;
}

size_t BVValue::hash() const {
    struct Hasher {
        size_t operator()(const BVNull&) const { return 0x9e3779b9; }
        size_t operator()(bool b) const { return b ? 1 : 0; }
        // Hashes the unsigned bit pattern, so a signed and an unsigned integer that operator==
        // calls equal hash alike.
        size_t operator()(int64_t v) const { return std::hash<uint64_t>{}(uint64_t(v)); }
        size_t operator()(uint64_t v) const { return std::hash<uint64_t>{}(v); }
        size_t operator()(double v) const { return std::hash<double>{}(v); }
        size_t operator()(const std::string& s) const { return std::hash<std::string>{}(s); }
        size_t operator()(const BVData& d) const { return std::hash<std::string>{}(d.bytes) ^ 0x5bd1e995; }
        size_t operator()(const BVDate& d) const { return std::hash<double>{}(d.secondsSince1970); }
        size_t operator()(const std::shared_ptr<const BVArray>& a) const {
            size_t h = a->size();
            // Starts from the size and folds each element as h * 31 + hash, so order matters: (a,
            // b) and (b, a) usually hash differently.
            for (const auto& v : *a) h = h * 31 + v.hash();
            return h;
        }
        size_t operator()(const std::shared_ptr<const BVDictionary>& d) const {
            size_t h = d->size();
            for (const auto& [k, v] : *d) h = h * 31 + (std::hash<std::string>{}(k) ^ v.hash());
            return h;
        }
    };
    return std::visit(Hasher{}, storage_);
}

std::string BVValue::description() const {
    struct Describer {
        std::string operator()(const BVNull&) const { return "<null>"; }
        // Booleans print as 1 and 0.
        std::string operator()(bool b) const { return b ? "1" : "0"; }
        std::string operator()(int64_t v) const { return std::to_string(v); }
        std::string operator()(uint64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const {
            std::ostringstream o;
            o << v;
            return o.str();
        }
        std::string operator()(const std::string& s) const { return s; }
        // Data shows only its length, as in "<3 bytes>".
        std::string operator()(const BVData& d) const { return std::string(1, '<').append(std::to_string(d.bytes.size())).append(" bytes>"); }
        // Dates print as seconds since 1970, with the six decimals of std::to_string.
        std::string operator()(const BVDate& d) const { return std::to_string(d.secondsSince1970); }
        std::string operator()(const std::shared_ptr<const BVArray>& a) const {
            std::string out = "(";
            for (size_t i = 0; i < a->size(); ++i) {
                if (i) out += ", ";
                out += (*a)[i].description();
            }
            return out + ")";
        }
        std::string operator()(const std::shared_ptr<const BVDictionary>& d) const {
            std::string out = "{";
            bool first = true;
            for (const auto& [k, v] : *d) {
                if (!first) out += "; ";
                out.append(k).append(" = ").append(v.description());
                first = false;
            }
            return out + "}";
        }
    };
    return std::visit(Describer{}, storage_);
}
