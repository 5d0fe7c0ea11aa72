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

}  // namespace qlm::fixture
