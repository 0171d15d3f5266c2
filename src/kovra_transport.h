// A new HttpsXmlClient, owned the way it needs to be for the pending
// operations that keep it alive, behind the interface's shared pointer.
#pragma once

#include <memory>

#include "i_https_xml_client.h"

namespace kovra_transport {

std::shared_ptr<IHttpsXmlClient> make_https_xml_client();

}  // namespace kovra_transport
