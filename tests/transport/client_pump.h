// Drives an HttpsXmlClient from the test thread the way the pre-session run
// loop does: update(false) until something happened (pump_until from
// eventually.h), and collects what its handlers report.
#pragma once

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "eventually.h"
#include "https_xml_client.h"
#include "security_modes.h"

namespace transport_test {

// Polls until done() or the time-out; true when done.
inline bool pump_until(HttpsXmlClient& client, const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  return test_support::pump_until(done, timeout, [&] { client.update(false); });
}

// Polls for a while regardless, to see whether anything late arrives.
inline void pump_for(HttpsXmlClient& client, std::chrono::milliseconds duration) {
  test_support::pump_for(duration, [&] { client.update(false); });
}

// Collects every connect result.
struct ConnectResults {
  std::shared_ptr<std::vector<IHttpsXmlClient::Result>> results =
      std::make_shared<std::vector<IHttpsXmlClient::Result>>();
  IHttpsXmlClient::ConnectionHandler handler() const {
    auto r = results;
    return [r](IHttpsXmlClient::Result result) { r->push_back(result); };
  }
  std::size_t size() const { return results->size(); }
  const IHttpsXmlClient::Result& operator[](std::size_t i) const { return (*results)[i]; }
};

// Collects every post result.
struct PostResults {
  std::shared_ptr<std::vector<IHttpsXmlClient::PostResult>> results =
      std::make_shared<std::vector<IHttpsXmlClient::PostResult>>();
  IHttpsXmlClient::HttpPostHandler handler() const {
    auto r = results;
    return [r](IHttpsXmlClient::PostResult result) { r->push_back(result); };
  }
  std::size_t size() const { return results->size(); }
  const IHttpsXmlClient::PostResult& operator[](std::size_t i) const { return (*results)[i]; }
};

// Connects once, without a time-out, and gives the one result; polls a
// little longer so that a second result would be seen.
inline IHttpsXmlClient::Result connect_once(HttpsXmlClient& client, const std::string& url, Security::Modes mode) {
  ConnectResults results;
  client.connect(url, mode, results.handler(), boost::posix_time::not_a_date_time, "443");
  EXPECT_TRUE(pump_until(client, [&] { return results.size() > 0; }));
  pump_for(client, std::chrono::milliseconds(20));
  EXPECT_EQ(results.size(), 1u);
  return results.size() > 0 ? results[0] : IHttpsXmlClient::Result();
}

}  // namespace transport_test
