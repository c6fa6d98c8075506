// Tables of cases as parameterised tests: each row is a test of its own,
// named by the row's `name` (letters, digits and underscores only).
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// The name generator of INSTANTIATE_TEST_SUITE_P for rows with a `name`.
struct RowName {
  template <class Row>
  std::string operator()(const testing::TestParamInfo<Row>& info) const {
    return info.param.name;
  }
};

}  // namespace testsupport
