#include "kovra_transport.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <type_traits>

#include "https_xml_client.h"

namespace kovra_transport {

std::shared_ptr<IHttpsXmlClient> make_https_xml_client() {
  if constexpr (std::is_base_of<boost::enable_shared_from_this<HttpsXmlClient>, HttpsXmlClient>::value) {
    // The transport takes boost shared ownership of itself for every
    // exchange: own it through boost, and let the interface's pointer hold
    // that ownership.
    boost::shared_ptr<HttpsXmlClient> owner = boost::make_shared<HttpsXmlClient>();
    HttpsXmlClient* raw = owner.get();
    return std::shared_ptr<IHttpsXmlClient>(raw, [owner](IHttpsXmlClient*) mutable { owner.reset(); });
  } else {
    return std::make_shared<HttpsXmlClient>();
  }
}

}  // namespace kovra_transport
