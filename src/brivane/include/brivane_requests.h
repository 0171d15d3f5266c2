// The request texts of the Brivane broker's XML interface, byte for byte.
// Every request is the XML declaration, a <broker> element with the request's
// version and one element per line, each line ended by CR LF. Values that come
// from the user go through the escaper (the client's html_encode); the fixed
// values are written as they are.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brivane {

using Escaper = std::function<std::string(const std::string&)>;

// The envelope around body lines: declaration, <broker version="...">, the
// lines, </broker>, each followed by CR LF.
std::string envelope(const std::string& version, const std::vector<std::string>& body_lines);

// Locale, configuration and logout.
std::string set_locale_request(const std::string& locale, const Escaper& escape);
std::string get_configuration_request();
std::string do_logout_request();

// The authentication screens; one do-submit-authentication request each.
std::string password_authentication_request(const std::string& user_name,
                                            const std::string& password,
                                            const std::string& domain, const Escaper& escape);
std::string securid_authentication_request(const std::string& user_name,
                                           const std::string& passcode, const Escaper& escape);
std::string securid_token_code_request(const std::string& token_code, const Escaper& escape);
std::string securid_pinchange_request(const std::string& pin1, const std::string& pin2,
                                      const Escaper& escape);
std::string securid_wait_request();
std::string accept_disclaimer_request(bool accepted);
std::string new_password_request(const std::string& old_password,
                                 const std::string& new_password,
                                 const std::string& new_password_again, const Escaper& escape);
std::string certificate_confirmation_request(bool accepted);

// Desktops.
std::string tunnel_connection_request();
std::string desktops_request();
std::string desktop_connection_request(const std::string& desktop_id, const std::string& tzid,
                                       const Escaper& escape);

}  // namespace brivane
