// The start that the tests run as another account share: skipped where such
// runs cannot be made here, else an open folder (open_folder.h) made for the
// test as m_top, below which it lays out what the accounts reach.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "as_account.h"
#include "open_folder.h"

namespace test_support {

// Base is the fixture's gtest base (::testing::Test, or TestWithParam<Row>).
// A fixture that goes on in a SetUp of its own calls this one first and
// returns where it skipped or failed (IsSkipped(), HasFatalFailure()).
template <class Base = ::testing::Test>
class AccountFixture : public Base {
 protected:
  void SetUp() override {
    const std::string why_not = why_no_account_runs();
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    ASSERT_EQ(m_folder.error(), "");
    m_top = m_folder.path();
  }
  OpenFolder m_folder;
  std::string m_top;
};

}  // namespace test_support
