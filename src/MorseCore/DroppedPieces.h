#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrune {

// One step of the path to a JSON value: a member's key or an array element's position.
using CodingKey = std::variant<std::string, std::size_t>;

// The names of the entries a lossy read skipped, so that a store can tell that a file was only
// partly understood (and keep a backup before rewriting it). The caller owns one collector per
// decoding pass and every nested reader appends to it; names are never removed. Not thread-safe.
class DroppedPieces {
public:
    // Where a decoder's user information carries the collector.
    static constexpr std::string_view key = "com.vantorel.kestrune.droppedPieces";

    // Keys and positions in decimal, then the extra strings, joined with ".": "tape.marks.3".
    static std::string name(std::span<const CodingKey> codingPath,
                            std::span<const std::string> extra = {});

    void append(std::string name) { m_names.push_back(std::move(name)); }

    const std::vector<std::string>& names() const { return m_names; }
    std::size_t count() const { return m_names.size(); }

private:
    std::vector<std::string> m_names;
};

} // namespace kestrune
