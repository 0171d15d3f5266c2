/*
 * Works out which kind of broker a URL is by trying the kinds in turn with growing time-outs. Each
 * try builds a fresh transport and connects. A connect time-out moves on to the next try, and any
 * other connect failure reports a connection error. HARDHOST is reported on connect alone, while
 * the other kinds post a probe to their path: a parsed reply reports that kind, and a failed post
 * moves on. Completions hold the object weakly and are dropped unless they belong to the current
 * try and nothing has been reported yet, so the object must be owned by a std::shared_ptr before
 * get_broker_type is called.
 */
#include "query_broker_client.h"

#include <utility>

#include "kovra_requests.h"
#include "https_xml_client.h"
#include "zorv_event.h"

namespace {

const int kLogCategory = 134;

const char kKovraPath[] = "/kovra-broker/xml";
const char kBrivanePath[] = "/broker/xml";

}  // namespace

// Seconds per try, multiplied by m_timeout_unit; the 0 ends the list and means give up.
const int QueryBrokerClient::try_connect_timeouts[5] = {1, 5, 10, 20, 0};

// Advances to the next enumerator and returns the new value, not the old one; callers ignore the
// result.
QueryBrokerClient::BROKER_TYPE& operator++(QueryBrokerClient::BROKER_TYPE& type, int) {
  mZORV_EVENT_LOG_MESSAGE(kLogCategory, 3, 0, "ENTRY: %s %d",
                          "QueryBrokerClient::BROKER_TYPE &operator++(QueryBrokerClient::BROKER_TYPE &, int)",
                          static_cast<int>(type));
  type = static_cast<QueryBrokerClient::BROKER_TYPE>(static_cast<int>(type) + 1);
  return type;
}

// An empty factory is replaced in the other constructor by one that makes an HttpsXmlClient.
QueryBrokerClient::QueryBrokerClient(std::string url, BROKER_TYPE type)
    : QueryBrokerClient(std::move(url), type, TransportFactory()) {}

// A type given up front, anything but UNDETERMINED, is fixed: only that type is tried.
QueryBrokerClient::QueryBrokerClient(std::string url, BROKER_TYPE type, TransportFactory factory)
    : m_type(type),
      m_url(std::move(url)),
      m_timeout_pos(try_connect_timeouts),
      m_fixed(type != BROKER_TYPE_UNDETERMINED),
      m_factory(factory ? std::move(factory) : TransportFactory([] { return TransportPtr(std::make_shared<HttpsXmlClient>()); })),
      m_timeout_unit(boost::posix_time::seconds(1)) {
  mZORV_EVENT_LOG_MESSAGE(kLogCategory, 3, 0, "ENTRY: %s",
                          "QueryBrokerClient::QueryBrokerClient(std::string, BROKER_TYPE)");
  m_transport = m_factory();
}

QueryBrokerClient::~QueryBrokerClient() {
  mZORV_EVENT_LOG_MESSAGE(kLogCategory, 3, 0, "ENTRY: %s", "virtual QueryBrokerClient::~QueryBrokerClient()");
}

void QueryBrokerClient::update() {
  // The transport may be replaced by a completion that runs inside its own
  // update; the local copy keeps it alive until that call has returned.
  TransportPtr transport = m_transport;
  transport->update(false);
}

void QueryBrokerClient::disconnect_from_broker() { m_transport->disconnect(); }

// The handler is kept for set_broker_type; the first try starts at once.
void QueryBrokerClient::get_broker_type(QueryHandler handler) {
  mZORV_EVENT_LOG_MESSAGE(kLogCategory, 3, 0, "ENTRY: %s", "void QueryBrokerClient::get_broker_type(QueryHandler)");
  m_handler = std::move(handler);
  try_next();
}

void QueryBrokerClient::try_next() {
  mZORV_EVENT_LOG_MESSAGE(kLogCategory, 3, 0, "ENTRY: %s", "void QueryBrokerClient::try_next()");
  // Traced from the start: the first call moves from 1 to 5 and then on to 20, the last nonzero
  // entry; the second call reaches 0 and reports UNDETERMINED.
  if (m_fixed) {
    // One try only, with the longest time-out; the second call gives up.
    ++m_timeout_pos;
    if (*m_timeout_pos == 0) {
      set_broker_type(BROKER_TYPE_UNDETERMINED);
      return;
    }
    while (*(m_timeout_pos + 1) != 0) ++m_timeout_pos;
  } else {
    // Each kind between UNDETERMINED and BRIVANE is tried at the current time-out. After BRIVANE
    // the time-out steps 1, 5, 10, 20, and once it reaches 0, UNDETERMINED is reported.
    m_type++;
    if (m_type > BROKER_TYPE_BRIVANE) {
      ++m_timeout_pos;
      if (*m_timeout_pos == 0) {
        mZORV_EVENT_LOG_MESSAGE(kLogCategory, 2, 0, "Cannot determine connection type.  Abort connection.");
        set_broker_type(BROKER_TYPE_UNDETERMINED);
        return;
      }
      mZORV_EVENT_LOG_MESSAGE(kLogCategory, 2, 0,
                              "Cannot determine connection type.  Try longer timeout %d sec per protocol...",
                              *m_timeout_pos);
      m_type = BROKER_TYPE_UNDETERMINED;
      m_type++;
    }
  }

  // A new transport per try keeps a late completion of an earlier connection from acting on this
  // one.
  renew_https_xml_client();

  // The completions hold the probe weakly: an owner may let go of it at any
  // time (after a report, or with a try in flight) and it is freed then.
  std::weak_ptr<QueryBrokerClient> weak = shared_from_this();
  // Bumping m_try makes every completion of earlier tries fall through its check.
  const unsigned this_try = ++m_try;
  m_transport->connect(
      m_url, Security::kNoVerification,
      [weak, this_try](IHttpsXmlClient::Result result) {
        const std::shared_ptr<QueryBrokerClient> self = weak.lock();
        if (self && this_try == self->m_try && !self->m_reported) self->handle_connect(result);
      },
      m_timeout_unit * *m_timeout_pos, m_type == BROKER_TYPE_HARDHOST ? "4172" : "443");
}

void QueryBrokerClient::renew_https_xml_client() {
  mZORV_EVENT_LOG_MESSAGE(kLogCategory, 3, 0, "ENTRY: %s", "void QueryBrokerClient::renew_https_xml_client()");
  m_transport = m_factory();
}

void QueryBrokerClient::handle_connect(IHttpsXmlClient::Result result) {
  const char* signature = "void QueryBrokerClient::handle_connect(IHttpsXmlClient::Result)";
  mZORV_EVENT_LOG_MESSAGE(kLogCategory, 3, 0, "ENTRY: %s, Result.value   = %d,", signature, result.value);
  mZORV_EVENT_LOG_MESSAGE(kLogCategory, 3, 0, "       %s, Result.err_msg = %s", signature, result.err_msg.c_str());
  mZORV_EVENT_LOG_MESSAGE(kLogCategory, 3, 0, "       %s, Result.typ_msg = %s", signature, result.typ_msg.c_str());

  // Only a connection reaches the probe; HARDHOST is reported here without posting, and other
  // types post nothing.
  if (result.value == IHttpsXmlClient::Result::kConnected) {
    std::weak_ptr<QueryBrokerClient> weak = shared_from_this();
    const unsigned this_try = m_try;
    IHttpsXmlClient::HttpPostHandler on_reply = [weak, this_try](IHttpsXmlClient::PostResult reply) {
      const std::shared_ptr<QueryBrokerClient> self = weak.lock();
      if (self && this_try == self->m_try && !self->m_reported) self->handle_post_resp(reply);
    };
    switch (m_type) {
      case BROKER_TYPE_KOVRA:
        m_transport->http_post_with_xml_path(kKovraPath, kovra_requests::probe(), on_reply);
        break;
      case BROKER_TYPE_BRIVANE:
        m_transport->http_post_with_xml_path(kBrivanePath, kovra_requests::probe(), on_reply);
        break;
      case BROKER_TYPE_HARDHOST:
        set_broker_type(BROKER_TYPE_HARDHOST);
        break;
      default:
        break;
    }
  } else if (result.value == IHttpsXmlClient::Result::kTimedOut) {
    disconnect_from_broker();
    try_next();
  } else {
    disconnect_from_broker();
    set_broker_type(BROKER_TYPE_CONNECTION_ERROR);
  }
}

// A failed post or an unparsable reply counts like a time-out and moves to the next try.
void QueryBrokerClient::handle_post_resp(IHttpsXmlClient::PostResult result) {
  mZORV_EVENT_LOG_MESSAGE(kLogCategory, 3, 0, "ENTRY: %s",
                          "void QueryBrokerClient::handle_post_resp(IHttpsXmlClient::PostResult)");
  if (result.error) {
    mZORV_EVENT_LOG_MESSAGE(kLogCategory, 3, 0, "%s: '%s'. '%s'", "handle_post_resp", result.context.c_str(),
                            result.detail.c_str());
    try_next();
    return;
  }
  // Any parsed reply names the kind, whatever it says.
  set_broker_type(m_type);
}

// m_reported is set before the handler runs, so any completion that arrives during or after the
// call is dropped.
void QueryBrokerClient::set_broker_type(BROKER_TYPE type) {
  mZORV_EVENT_LOG_MESSAGE(kLogCategory, 3, 0, "ENTRY: %s %d", "void QueryBrokerClient::set_broker_type(BROKER_TYPE)",
                          static_cast<int>(type));
  m_reported = true;
  if (m_handler) m_handler(type);
}
