// The controller's address parser reads every form of the one table as the
// transport does: the scheme without "://", no default port, and nothing at
// all from what is not an address, whatever it read before.
#include <gtest/gtest.h>

#include <string>

#include "address_forms.h"
#include "uri.h"

namespace {

using test_support::AddressForm;

class UriForms : public ::testing::TestWithParam<AddressForm> {};

TEST_P(UriForms, ReadsAsTheTransportDoes) {
  const AddressForm& form = GetParam();
  Uri uri("https://earlier.example:8443");
  uri.parse(form.text);
  const std::string scheme = form.scheme;
  EXPECT_EQ(uri.protocol, scheme.substr(0, scheme.find(':')));
  EXPECT_EQ(uri.hostName, form.host);
  EXPECT_EQ(uri.port, form.port);
  const Uri copy(uri);
  EXPECT_EQ(copy.protocol + "|" + copy.hostName + "|" + copy.port, uri.protocol + "|" + uri.hostName + "|" + uri.port);
}

INSTANTIATE_TEST_SUITE_P(Rows, UriForms, ::testing::ValuesIn(test_support::address_forms()),
                         [](const ::testing::TestParamInfo<AddressForm>& info) { return std::string(info.param.name); });

TEST(Uri, DefaultIsEmpty) {
  const Uri uri;
  EXPECT_EQ("", uri.protocol + uri.hostName + uri.port);
}

}  // namespace
