#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>

namespace kestrune {

// Any generator that draws 64-bit words through `next()`.
template <typename Generator>
concept WordGenerator = std::copy_constructible<Generator> && requires(Generator& generator) {
    { generator.next() } -> std::convertible_to<std::uint64_t>;
};

// The operating system's generator: not repeatable, for sessions that need no seed.
struct SystemGenerator {
    std::uint64_t next();
};

// One concrete type for whatever generator drives a session, so that a session value has one
// type and a seeded generator makes it repeatable. A value: a copy carries a copy of the wrapped
// generator's state and draws the same words from there on, independently of the original. Also
// a standard uniform random bit generator; the draws of RandomDraws.h use only next(). One owner
// at a time.
class AnyGenerator {
public:
    using result_type = std::uint64_t;

    // The copy test goes first: WordGenerator<AnyGenerator> asks whether AnyGenerator copies,
    // which looks at this constructor again, and Clang refuses that loop.
    template <typename Generator>
    requires(!std::same_as<std::remove_cvref_t<Generator>, AnyGenerator> &&
             WordGenerator<Generator>) explicit AnyGenerator(Generator base)
        : m_base([generator = std::move(base)]() mutable -> std::uint64_t {
            return generator.next();
        }) {}

    // Moving copies, so that a generator moved from still draws rather than throwing.
    AnyGenerator(const AnyGenerator&) = default;
    AnyGenerator& operator=(const AnyGenerator&) = default;

    // The next word of the wrapped generator, advancing it in place.
    std::uint64_t next() { return m_base(); }

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type operator()() { return next(); }

private:
    std::function<std::uint64_t()> m_base;
};

} // namespace kestrune
