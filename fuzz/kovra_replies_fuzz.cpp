// Feeds arbitrary broker reply bodies, parsed as the transport parses them,
// through every Kovra reply reader. A reader must report (never crash, never
// read outside the document) whatever the broker sends; the invariants below
// are those the clients rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "https_xml_client_http.h"
#include "kovra_replies.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The transport caps size and nesting before it parses; a few KiB keep the
  // parser's own recursion shallow here.
  if (size > 4096) return 0;
  IHttpsXmlClient::PostResult post =
      https_xml::parse_xml_reply(std::string(reinterpret_cast<const char*>(data), size));
  if (post.error) return 0;

  kovra_replies::Result failure;
  const kovra_replies::Node* response = kovra_replies::response_node(post, failure);
  if (!response) {
    Check(failure.is_error && !failure.is_partial);
    return 0;
  }

  std::string locale;
  kovra_replies::Result hello = kovra_replies::hello(response, locale);
  Check(!hello.is_partial);

  kovra_replies::AuthReading method = kovra_replies::authentication_method(response);
  Check(method.result.is_error == (method.auth.value == ConnectionBrokerClient::AuthResult::Value_Unspecified));
  Check(method.result.is_error ? method.auth.windows_domains.empty() : true);

  kovra_replies::AuthReading password = kovra_replies::password_authentication(response, "user", "domain");
  Check(password.result.is_error == (password.auth.value == ConnectionBrokerClient::AuthResult::Value_Unspecified));

  std::vector<ConnectionBrokerClient::DesktopInfo> desktops;
  kovra_replies::Result listing = kovra_replies::resource_list(response, desktops);
  Check(!listing.is_partial);
  for (const auto& d : desktops) {
    Check(d.icons.size() == d.icon_sizes.size());
    Check(!d.protocols.empty());
  }

  ConnectionBrokerClient::DesktopConnectionResult target;
  kovra_replies::Result allocation = kovra_replies::allocation(response, target);
  if (allocation.is_error) Check(target.address.empty() && target.port.empty() && target.session_id.empty());
  return 0;
}
