#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qlm {

// What went wrong, in words a player can read in a status line.
struct Error {
    std::string reason;
    // Set when a replace failed only after the new content was already in place.
    bool replaced = false;
};

// A value or the reason it could not be had; the core reports failures this way instead of
// throwing across layers.
template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : data_(std::move(value)) {}
    Result(Error error) : data_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(data_); }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<T>(data_); }
    const T& value() const& { return std::get<T>(data_); }
    T&& value() && { return std::get<T>(std::move(data_)); }
    const Error& error() const { return std::get<Error>(data_); }

  private:
    std::variant<T, Error> data_;
};

struct Done {};
using Status = Result<Done>;

inline Status success() {
    return Done{};
}

}  // namespace qlm
