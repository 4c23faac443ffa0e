#pragma once
// Result of a storage call: a value, or an error that says why there is none.
//
// A missing file is its own kind (ErrorKind::Missing), so a caller can tell "nothing stored yet"
// from a damaged file (Damaged), a failed system call (Io) or a request that was refused before
// anything was touched (Refused: a path outside the documents folder, an id out of range).
// Nothing in the storage layer throws; every failure comes back through this type.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lurvando {

enum class ErrorKind { Missing, Damaged, Io, Refused };

struct Error {
    ErrorKind kind = ErrorKind::Io;
    std::string message;  // for the log
    std::string reason;   // for the user, in the interface's words, when the failing call knows them
};

inline Error withReason(Error error, std::string reason) {
    error.reason = std::move(reason);
    return error;
}

inline Error missingError(std::string message) { return {ErrorKind::Missing, std::move(message), {}}; }
inline Error damagedError(std::string message) { return {ErrorKind::Damaged, std::move(message), {}}; }
inline Error ioError(std::string message) { return {ErrorKind::Io, std::move(message), {}}; }
inline Error refusedError(std::string message) { return {ErrorKind::Refused, std::move(message), {}}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // True when the call failed only because the file does not exist.
    bool missing() const { return !ok() && error().kind == ErrorKind::Missing; }

    // Precondition: ok().
    const T& value() const& { return std::get<0>(v_); }
    T& value() & { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    // Precondition: !ok().
    const Error& error() const { return std::get<1>(v_); }

    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    bool missing() const { return error_ && error_->kind == ErrorKind::Missing; }
    // Precondition: !ok().
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

}  // namespace lurvando
