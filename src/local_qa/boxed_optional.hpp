#pragma once
// BoxedOptional<T>: an optional value kept on the heap. It reads and writes like
// std::optional<T>, but takes one pointer's room when unset, where std::optional<T> takes
// all of T's. A finding has many fields that are almost never set; boxing them keeps the
// record small, and a large document's findings are hundreds of thousands of records that
// are moved into one list and written out.
#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace sorvantide::local_qa {

template <typename T>
class BoxedOptional {
 public:
  using value_type = T;

  BoxedOptional() = default;
  BoxedOptional(std::nullopt_t) {}  // NOLINT: converts as std::nullopt does for std::optional
  template <typename U = T>
    requires(std::constructible_from<T, U &&> && !std::same_as<std::remove_cvref_t<U>, BoxedOptional> &&
             !std::same_as<std::remove_cvref_t<U>, std::nullopt_t>)
  BoxedOptional(U&& value)  // NOLINT: converts as a value does for std::optional
      : value_(std::make_unique<T>(std::forward<U>(value))) {}
  BoxedOptional(const BoxedOptional& other) : value_(other ? std::make_unique<T>(*other) : nullptr) {}
  BoxedOptional(BoxedOptional&&) noexcept = default;
  ~BoxedOptional() = default;

  BoxedOptional& operator=(const BoxedOptional& other) {
    if (this != &other) value_ = other ? std::make_unique<T>(*other) : nullptr;
    return *this;
  }
  BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
  BoxedOptional& operator=(std::nullopt_t) {
    value_.reset();
    return *this;
  }
  template <typename U = T>
    requires(std::constructible_from<T, U &&> && !std::same_as<std::remove_cvref_t<U>, BoxedOptional> &&
             !std::same_as<std::remove_cvref_t<U>, std::nullopt_t>)
  BoxedOptional& operator=(U&& value) {
    if (value_) *value_ = std::forward<U>(value);
    else value_ = std::make_unique<T>(std::forward<U>(value));
    return *this;
  }

  template <typename... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() { value_.reset(); }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  T& value() {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  const T& value() const {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  template <typename U>
  T value_or(U&& fallback) const {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }

  friend bool operator==(const BoxedOptional& a, const BoxedOptional& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
  }
  friend bool operator==(const BoxedOptional& a, std::nullopt_t) { return !a; }
  template <typename U>
    requires(!std::same_as<U, BoxedOptional> && !std::same_as<U, std::nullopt_t> && std::equality_comparable_with<T, U>)
  friend bool operator==(const BoxedOptional& a, const U& b) {
    return a && *a == b;
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace sorvantide::local_qa
