#pragma once

#include <gtest/gtest.h>

#include "byte_difference.hpp"

namespace qlm::fixture {

// EXPECT_TRUE(same_bytes(a, b)) fails naming the first differing byte, its record and field.
inline ::testing::AssertionResult same_bytes(const Bytes& actual, const Bytes& expected) {
    const std::string difference = first_difference(actual, expected);
    if (difference.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << difference;
}

// EXPECT_TRUE(same_bytes_as_either(a, one, other)): a file that may hold either of two whole
// contents (a run cut off before or after its rename); else how it differs from each.
inline ::testing::AssertionResult same_bytes_as_either(const Bytes& actual, const Bytes& one,
                                                       const Bytes& other) {
    if (actual == one || actual == other) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "against the first: " << first_difference(actual, one)
           << "; against the second: " << first_difference(actual, other);
}

}  // namespace qlm::fixture
