#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

#include "savegame_fixture.hpp"

// A comparison of two savegames that says where they first differ: the byte's position, and in
// the party block (the last 3504 bytes) its record and the field at its offset, as the golden
// pair's README lays them out, with both values. A dump of two 4,000-byte files says nothing.
// same_bytes.hpp turns it into a GoogleTest assertion.
namespace qlm::fixture {

// The field of a party record at offset o, in the README's words.
inline std::string field_at(std::size_t o) {
    constexpr std::size_t kPairs[] = {24, 28, 40, 44, 48, 52, 56, 60};
    if (o < 7) {
        return "the name, byte " + std::to_string(o);
    }
    for (std::size_t j = 0; j < 8; ++j) {
        if (o >= kPairs[j] && o < kPairs[j] + 4) {
            const std::size_t in = o - kPairs[j];
            return "refill pair " + std::to_string(j) + ", " +
                   (in < 2 ? "current value" : "maximum") + (in % 2 == 0 ? " low" : " high") +
                   " byte";
        }
    }
    if (o >= 358 && o < 368) {
        return "the cleared run (358-367), byte " + std::to_string(o - 358);
    }
    if (o == 357 || o == 368) {
        return o == 357 ? "the byte before the cleared run (358-367)"
                        : "the byte after the cleared run (358-367)";
    }
    return "not a field the refresh writes";
}

inline std::string hex(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

// Empty where the two are the same; else where and how they differ.
inline std::string first_difference(const Bytes& actual, const Bytes& expected) {
    constexpr std::size_t kBlock = 3504;
    constexpr std::size_t kRecord = 584;
    std::size_t first = 0;
    std::size_t differing = 0;
    const std::size_t common = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (actual[i] != expected[i]) {
            first = differing == 0 ? i : first;
            ++differing;
        }
    }
    if (differing == 0 && actual.size() == expected.size()) {
        return {};
    }
    std::string text;
    if (actual.size() != expected.size()) {
        text += std::to_string(actual.size()) + " bytes where " + std::to_string(expected.size()) +
                " were expected; ";
    }
    if (differing == 0) {
        return text + "the first " + std::to_string(common) + " bytes are the same";
    }
    text += std::to_string(differing) + " byte(s) differ; the first is byte " +
            std::to_string(first) + ": " + hex(actual[first]) + " where " + hex(expected[first]) +
            " was expected";
    if (expected.size() >= kBlock && first >= expected.size() - kBlock) {
        const std::size_t in_block = first - (expected.size() - kBlock);
        text += ", in party record " + std::to_string(in_block / kRecord) + " at offset " +
                std::to_string(in_block % kRecord) + " (" + field_at(in_block % kRecord) + ")";
    } else {
        text += ", before the party block";
    }
    return text;
}

}  // namespace qlm::fixture
