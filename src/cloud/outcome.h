/*
 * Holds either a value or an error in a std::variant: index 0 is the value, index 1 the error, and
 * ok() reports which one is held. The void specialisation holds std::monostate as its success.
 * [[nodiscard]] makes the compiler warn when a result is dropped unchecked.
 */
#pragma once
// The result of a cloud request: its value or an error of a type that the
// caller handles by kind (ApiError, TokenError, HttpError).
#include <utility>
#include <variant>

namespace ruvo::cloud {

template <class T, class E>
class [[nodiscard]] Outcome {
public:
    Outcome(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Outcome(E error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // std::get throws std::bad_variant_access when the other alternative is held, so check ok()
    // first. The && overload moves the value out, as in std::move(result).value().
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Outcome<void, E> {
public:
    // Default construction is the success.
    Outcome() : v_(std::in_place_index<0>) {}
    Outcome(E error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<std::monostate, E> v_;
};

}  // namespace ruvo::cloud
