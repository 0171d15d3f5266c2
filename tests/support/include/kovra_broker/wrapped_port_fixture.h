// The start that the end-to-end tests of a wrapped port share: a Kovra broker
// double listening on the row's loopback address, and that address with the
// wrapped port (wrapped_port.h); a row on ::1 is skipped where there is no
// IPv6 loopback.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cert_factory.h"
#include "kovra_broker_double.h"
#include "loopback_tls_server.h"
#include "wrapped_port.h"

namespace test_support {

// Base is the test's own fixture; Row names the address listened on as
// `listen` ("127.0.0.1" or "::1"). A fixture that goes on in a SetUp of its
// own calls this one first and returns where it skipped or failed.
template <class Base, class Row>
class WrappedPortFixture : public Base, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    const std::string& listen = this->GetParam().listen;
    if (listen == "::1" && !ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback";
    m_listener = std::make_unique<KovraBrokerDouble>(KovraBrokerDouble::Mode::kKovra, CertKind::kServer, 0, listen);
    m_wrapped = wrapped_port_address(listen, m_listener->port());
  }

  // The listener goes before the fixture's own end, which may count the
  // threads left running.
  void TearDown() override {
    m_listener.reset();
    Base::TearDown();
  }

  std::unique_ptr<KovraBrokerDouble> m_listener;
  std::string m_wrapped;
};

}  // namespace test_support
