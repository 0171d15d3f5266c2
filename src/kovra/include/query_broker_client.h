// The broker-type probe: finds out whether an address names a Kovra broker or
// a Brivane broker (or, when the caller says so, checks that a host accepts
// direct connections) before any broker client exists.
//
// Each try runs on a new transport without certificate verification. The
// automatic sequence posts a minimal document to the Kovra path, then to the
// Brivane path, and repeats the pair with longer time-outs; the first path
// that yields a parsed reply names the kind. The transport's connect time-out
// stays armed after the connection is made, so it bounds the whole try.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/noncopyable.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "i_https_xml_client.h"
#include "i_update.h"

class QueryBrokerClient : private boost::noncopyable,
                          public std::enable_shared_from_this<QueryBrokerClient>,
                          public iUpdate {
 public:
  // Both the kind being tried and the outcome reported.
  enum BROKER_TYPE {
    BROKER_TYPE_CONNECTION_ERROR = -2,  // a try failed for a reason other than its time-out
    BROKER_TYPE_UNDETERMINED = -1,      // every try ran out without an answer
    BROKER_TYPE_KOVRA = 0,              // "/kovra-broker/xml"
    BROKER_TYPE_BRIVANE = 1,            // "/broker/xml"
    BROKER_TYPE_NONE = 2,               // passed through between rounds; never reported
    BROKER_TYPE_HARDHOST = 3,           // a host spoken to directly on port "4172"
  };

  using QueryHandler = std::function<void(BROKER_TYPE)>;
  using TransportPtr = std::shared_ptr<IHttpsXmlClient>;
  using TransportFactory = std::function<TransportPtr()>;

  // Connect time-outs of the successive rounds, in units (one second unless a
  // test shortens the unit); 0 ends the table.
  static const int try_connect_timeouts[5];

  // type -1 runs the automatic sequence; 0, 1 or 3 checks that kind alone.
  QueryBrokerClient(std::string url, BROKER_TYPE type);
  // The same over transports made by the factory (one per try).
  QueryBrokerClient(std::string url, BROKER_TYPE type, TransportFactory factory);
  virtual ~QueryBrokerClient();

  void update() override;
  virtual void disconnect_from_broker();

  // Starts the first try and returns at once; the handler runs exactly once,
  // later, from inside update().
  void get_broker_type(QueryHandler handler);

  // Test seam: the length of one time-out unit (default one second). Log lines
  // keep naming the table's figures.
  void set_timeout_unit(const boost::posix_time::time_duration& unit) { m_timeout_unit = unit; }

 private:
  void try_next();
  void renew_https_xml_client();
  void handle_connect(IHttpsXmlClient::Result result);
  void handle_post_resp(IHttpsXmlClient::PostResult result);
  void set_broker_type(BROKER_TYPE type);

  TransportPtr m_transport;
  QueryHandler m_handler;
  BROKER_TYPE m_type;
  std::string m_url;
  const int* m_timeout_pos;
  bool m_fixed;

  TransportFactory m_factory;
  boost::posix_time::time_duration m_timeout_unit;
  // Completions of an earlier try, or any after the report, are dropped: a
  // late time-out must never start another try or a second report.
  unsigned m_try = 0;
  bool m_reported = false;
};

QueryBrokerClient::BROKER_TYPE& operator++(QueryBrokerClient::BROKER_TYPE& type, int);
