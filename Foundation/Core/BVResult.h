// BVResult<T>: what an operation made, or the error that kept it from making it. It reads like
// an optional (`if (result)`, `*result`, `result->`), and `error()` says why there is no value.
// Returned by value and never to be dropped unread; asking a failed result for its value, or a
// successful one for its error, is a programming error (std::bad_variant_access).
#pragma once

#include <utility>
#include <variant>

#include "Foundation/Core/BVError.h"

template <class T>
class [[nodiscard]] BVResult {
public:
    BVResult(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    BVResult(BVError error) : storage_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return storage_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& operator*() & { return std::get<0>(storage_); }
    const T& operator*() const& { return std::get<0>(storage_); }
    T&& operator*() && { return std::get<0>(std::move(storage_)); }
    T* operator->() { return &std::get<0>(storage_); }
    const T* operator->() const { return &std::get<0>(storage_); }

    const BVError& error() const { return std::get<1>(storage_); }

private:
    std::variant<T, BVError> storage_;
};
