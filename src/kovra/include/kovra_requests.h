// The request documents of the Kovra broker protocol, byte for byte. Every
// line ends with CR LF and nothing else separates the lines.
//
// The builders insert their values as given: a caller escapes every value
// that comes from the user or the broker (ConnectionBrokerClient::html_encode)
// before handing it over, so that no value can change a request's structure.
#pragma once

#include <string>

namespace kovra_requests {

// The envelope that surrounds every request body.
std::string envelope_prefix();
std::string envelope_suffix();

std::string hello(const std::string& product_name, const std::string& product_version,
                  const std::string& platform, const std::string& locale);
std::string get_authentication_method();
std::string authenticate_password(const std::string& user_name, const std::string& password,
                                  const std::string& domain);
std::string get_resource_list();
std::string allocate_resource(const std::string& resource_id, const std::string& time_zone_windows);
std::string bye();

// The minimal document the broker-type probe posts to both broker paths.
std::string probe();

}  // namespace kovra_requests
