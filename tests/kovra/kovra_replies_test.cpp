// Reading the Kovra broker's replies: one table per reply, one row per case.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kovra_replies.h"
#include "reply_support.h"

namespace {

using kovra_replies::Node;
using kovra_replies::Result;
using Value = ConnectionBrokerClient::AuthResult::Value;
using kovra_test::reply;
using kovra_test::response;

// Turns a case's name into the std::string that gtest uses as the test name suffix. Every case
// name here uses only letters, digits and underscores, so gtest accepts it as a parameter name.
std::string name_of(const char* n) { return n; }

// ---------------------------------------------------------------- envelope and error reply

struct EnvelopeCase {
  // Row label, printed by PrintTo and used as the generated test name.
  const char* name;
  // The post outcome handed to response_node. It may be a failed request or a reply document.
  IHttpsXmlClient::PostResult post;
  // True when response_node must return a node; the step and reason fields then stay empty and are
  // not checked.
  bool has_response;
  // Expected failure.context when no node comes back.
  std::string step;
  // Expected failure.detail when no node comes back.
  std::string reason;
};

// gtest looks this overload up by argument-dependent lookup and prints only the row name in
// failure messages, not a byte dump of the whole struct.
void PrintTo(const EnvelopeCase& c, std::ostream* os) { *os << c.name; }

class EnvelopeTest : public ::testing::TestWithParam<EnvelopeCase> {};

// Two outcomes are checked. If a node is returned, failure must not be marked as an error. If not,
// failure must be a full (never partial) error whose context and detail match the row.
TEST_P(EnvelopeTest, ReportsOrReturnsResponse) {
  const EnvelopeCase& c = GetParam();
  Result failure;
  // response_node reports problems only through the failure out-parameter; a null return is what
  // signals that the caller must stop.
  const Node* node = kovra_replies::response_node(c.post, failure);
  EXPECT_EQ(node != nullptr, c.has_response);
  if (c.has_response) {
    EXPECT_FALSE(failure.is_error);
    return;
  }
  EXPECT_TRUE(failure.is_error);
  EXPECT_FALSE(failure.is_partial);
  EXPECT_EQ(failure.context, c.step);
  EXPECT_EQ(failure.detail, c.reason);
}

// Error reply with all four parts but no err-detail, so the expected detail ends right after the
// detected-by sentence.
const char kFullError[] =
    "<error-resp><result><result-id>BROKER_BUSY</result-id><result-str>Try later</result-str></result>"
    "<detected-by>broker</detected-by></error-resp>";

// A failed post passes its own strings through: the first constructor argument becomes detail and
// the second becomes context. The reply rows are given whole documents. An empty document and a
// root with no child element fail at different points, and the root's own name is not checked.
// error-resp is matched exactly: "Error-resp" and "error-resp2" come back as ordinary response
// nodes. err-detail text is unescaped ("a &amp; b" becomes "a & b"). An empty err-detail still
// adds "Detail: ". Each missing required part of the error reply has its own message.
INSTANTIATE_TEST_SUITE_P(
    Replies, EnvelopeTest,
    ::testing::Values(
        EnvelopeCase{"failed_post", IHttpsXmlClient::PostResult("https request error", "communicating with connection server"),
                     false, "communicating with connection server", "https request error"},
        EnvelopeCase{"empty_document", reply(""), false, "parsing response envelope",
                     "bad XML reply - missing broker_node"},
        EnvelopeCase{"root_without_children", reply("<kovra-broker/>"), false, "parsing response envelope",
                     "bad XML reply - missing response type node"},
        EnvelopeCase{"root_name_not_checked", reply("<anything><hello-resp/></anything>"), true, "", ""},
        EnvelopeCase{"error_reply_complete", response(kFullError), false, "protocol error",
                     "BROKER_BUSY(Try later) occured.  Detected by 'broker'."},
        EnvelopeCase{"error_reply_with_detail",
                     response("<error-resp><result><result-id>X</result-id><result-str>why</result-str></result>"
                              "<detected-by>agent</detected-by><err-detail>a &amp; b</err-detail></error-resp>"),
                     false, "protocol error", "X(why) occured.  Detected by 'agent'. Detail: a & b"},
        EnvelopeCase{"error_reply_with_empty_detail",
                     response("<error-resp><result><result-id>X</result-id><result-str>why</result-str></result>"
                              "<detected-by>agent</detected-by><err-detail/></error-resp>"),
                     false, "protocol error", "X(why) occured.  Detected by 'agent'. Detail: "},
        EnvelopeCase{"error_reply_without_result", response("<error-resp><detected-by>b</detected-by></error-resp>"),
                     false, "parsing error response", "could not find result tag"},
        EnvelopeCase{"error_reply_without_result_id",
                     response("<error-resp><result><result-str>s</result-str></result>"
                              "<detected-by>b</detected-by></error-resp>"),
                     false, "parsing error response", "could not find result-id tag"},
        EnvelopeCase{"error_reply_without_result_str",
                     response("<error-resp><result><result-id>i</result-id></result>"
                              "<detected-by>b</detected-by></error-resp>"),
                     false, "parsing error response", "could not find result-str tag"},
        EnvelopeCase{"error_reply_without_detected_by",
                     response("<error-resp><result><result-id>i</result-id><result-str>s</result-str></result>"
                              "</error-resp>"),
                     false, "parsing error response", "could not find detected-by tag"},
        EnvelopeCase{"near_name_is_not_an_error_reply", response("<Error-resp/>"), true, "", ""},
        EnvelopeCase{"error_reply_suffix_is_not_an_error_reply", response("<error-resp2/>"), true, "", ""}),
    [](const ::testing::TestParamInfo<EnvelopeCase>& info) { return name_of(info.param.name); });

// ---------------------------------------------------------------- hello

struct HelloCase {
  const char* name;
  // The XML placed inside broker-info; the test supplies the hello-resp, brokers-info and
  // broker-info wrappers around it.
  std::string broker_info;  // the children of broker-info
  std::string reason;       // empty: success
  // Locale expected on success. On failure rows it is empty and ignored, because the test instead
  // checks that the out-parameter was left alone.
  std::string locale;
};

void PrintTo(const HelloCase& c, std::ostream* os) { *os << c.name; }

class HelloTest : public ::testing::TestWithParam<HelloCase> {};

// A failed hello must report the context "parsing hello response" and must not write to the locale
// out-parameter.
TEST_P(HelloTest, ReadsBrokerDescriptionInSiblingOrder) {
  const HelloCase& c = GetParam();
  IHttpsXmlClient::PostResult post =
      response("<hello-resp><brokers-info><broker-info>" + c.broker_info + "</broker-info></brokers-info></hello-resp>");
  Result failure;
  const Node* node = kovra_replies::response_node(post, failure);
  // ASSERT rather than EXPECT, because hello would otherwise be called with a null node.
  ASSERT_NE(node, nullptr);
  // Sentinel value: if it is still present after a failed read, hello did not write locale on the
  // error path.
  std::string locale = "untouched";
  Result r = kovra_replies::hello(node, locale);
  if (c.reason.empty()) {
    EXPECT_FALSE(r.is_error);
    EXPECT_EQ(locale, c.locale);
  } else {
    EXPECT_TRUE(r.is_error);
    EXPECT_FALSE(r.is_partial);
    EXPECT_EQ(r.context, "parsing hello response");
    EXPECT_EQ(r.detail, c.reason);
    EXPECT_EQ(locale, "untouched");
  }
}

// These six fragments are the required broker-info children. Tables combine them with cat in
// different orders, because the reader searches for them in sequence.
const char kPn[] = "<product-name>KB</product-name>";
const char kPv[] = "<product-version>2</product-version>";
const char kPl[] = "<platform>linux</platform>";
const char kLo[] = "<locale>en_US</locale>";
const char kIp[] = "<ip-address>10.0.0.1</ip-address>";
const char kHo[] = "<hostname>b1</hostname>";

// Joins the fragments in the given order, so a row's XML shows exactly the sibling order under
// test.
std::string cat(std::initializer_list<const char*> parts) {
  std::string out;
  for (const char* p : parts) out += p;
  return out;
}

// Each child is searched for only among the siblings after an earlier match, so order matters.
// version_before_name fails on product-version, locale_before_platform fails on locale, and
// hostname_before_name fails on hostname. platform_before_version still succeeds. Unknown elements
// in between are skipped, and the locale text is copied with its case unchanged ("DE_DE").
INSTANTIATE_TEST_SUITE_P(
    Replies, HelloTest,
    ::testing::Values(
        HelloCase{"all_in_order", cat({kPn, kPv, kPl, kLo, kIp, kHo}), "", "en_US"},
        HelloCase{"locale_in_capitals", cat({kPn, kPv, kPl, "<locale>DE_DE</locale>", kIp, kHo}), "", "DE_DE"},
        HelloCase{"other_elements_between", cat({"<x/>", kPn, "<y/>", kPv, kPl, "<z/>", kLo, kIp, kHo}), "", "en_US"},
        HelloCase{"platform_before_version", cat({kPn, kPl, kPv, kLo, kIp, kHo}), "", "en_US"},
        HelloCase{"no_product_name", cat({kPv, kPl, kLo, kIp, kHo}), "could not find product-name tag", ""},
        HelloCase{"version_before_name", cat({kPv, kPn, kPl, kLo, kIp, kHo}), "could not find product-version tag", ""},
        HelloCase{"no_platform", cat({kPn, kPv, kLo, kIp, kHo}), "could not find platform tag", ""},
        HelloCase{"no_locale", cat({kPn, kPv, kPl, kIp, kHo}), "could not find locale tag", ""},
        HelloCase{"locale_before_platform", cat({kPn, kPv, kLo, kPl, kIp, kHo}), "could not find locale tag", ""},
        HelloCase{"no_ip_address", cat({kPn, kPv, kPl, kLo, kHo}), "could not find ip-address tag", ""},
        HelloCase{"no_hostname", cat({kPn, kPv, kPl, kLo, kIp}), "could not find hostname tag", ""},
        HelloCase{"hostname_before_name", cat({kHo, kPn, kPv, kPl, kLo, kIp}), "could not find hostname tag", ""}),
    [](const ::testing::TestParamInfo<HelloCase>& info) { return name_of(info.param.name); });

// Missing wrapper elements get their own messages. response_node still returns a node here because
// hello-resp is present, so failure is not checked.
TEST(HelloEnvelope, MissingBrokersInfoAndBrokerInfo) {
  Result failure;
  std::string locale;
  IHttpsXmlClient::PostResult no_brokers = response("<hello-resp><x/></hello-resp>");
  Result r = kovra_replies::hello(kovra_replies::response_node(no_brokers, failure), locale);
  EXPECT_EQ(r.detail, "could not find brokers-info tag");
  IHttpsXmlClient::PostResult no_broker = response("<hello-resp><brokers-info/></hello-resp>");
  r = kovra_replies::hello(kovra_replies::response_node(no_broker, failure), locale);
  EXPECT_EQ(r.detail, "could not find broker-info tag");
}

// ---------------------------------------------------------------- authentication method

struct MethodCase {
  const char* name;
  // Placed inside get-authentication-method-resp by the test.
  std::string children;  // of the response element
  bool is_error;
  std::string step;
  std::string reason;
  // Expected auth.value as an int. In these rows every error gives 0, a no-login method gives 1
  // and the password method gives 2.
  int value;
  // Expected windows_domains, in reply order.
  std::vector<std::string> domains;
};

void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }

class AuthenticationMethodTest : public ::testing::TestWithParam<MethodCase> {};

// The result and auth parts of AuthReading are checked together on every row, so an error must
// also leave value 0 and the domain list empty.
TEST_P(AuthenticationMethodTest, ChoosesFirstKnownCandidate) {
  const MethodCase& c = GetParam();
  IHttpsXmlClient::PostResult post = response("<get-authentication-method-resp>" + c.children +
                                              "</get-authentication-method-resp>");
  Result failure;
  const Node* node = kovra_replies::response_node(post, failure);
  ASSERT_NE(node, nullptr);
  kovra_replies::AuthReading r = kovra_replies::authentication_method(node);
  EXPECT_EQ(r.result.is_error, c.is_error);
  EXPECT_FALSE(r.result.is_partial);
  EXPECT_EQ(r.result.context, c.step);
  EXPECT_EQ(r.result.detail, c.reason);
  // The cast lets each row state the expected enum as a plain number. For example,
  // AUTHENTICATION_NOT_REQUIRED gives 1, the same value the password test below names
  // Value_Authenticated.
  EXPECT_EQ(static_cast<int>(r.auth.value), c.value);
  EXPECT_EQ(r.auth.windows_domains, c.domains);
}

const char kPw[] = "<method>AUTHENTICATE_VIA_PASSWORD</method>";
const char kNone[] = "<method>AUTHENTICATION_NOT_REQUIRED</method>";
// Two domains for the password rows; the domain list is read only when the chosen method is the
// password method.
const char kTwoDomains[] = "<domains><domain>CORP</domain><domain>LAB</domain></domains>";
const char kMethodStep[] = "processing authentication method";
const char kDomainStep[] = "processing domain list";

// method elements directly under the response are tried first, and the first one with a known text
// wins. SMART_CARD is skipped, and NOT_REQUIRED placed before PASSWORD gives 1.
// authentication-methods is searched only when no direct method exists. Domains must be a direct
// child of the response, so domains nested inside authentication-methods are not found. Duplicate
// and empty domain entries are kept as they are. Element names and method texts must match
// exactly: case differences or a leading blank make the method unknown.
INSTANTIATE_TEST_SUITE_P(
    Replies, AuthenticationMethodTest,
    ::testing::Values(
        MethodCase{"password_with_domains", cat({kPw, kTwoDomains}), false, "", "", 2, {"CORP", "LAB"}},
        MethodCase{"unknown_then_not_required", cat({"<method>SMART_CARD</method>", kNone}), false, "", "", 1, {}},
        MethodCase{"not_required_before_password", cat({kNone, kPw, kTwoDomains}), false, "", "", 1, {}},
        MethodCase{"methods_element_domains_beside",
                   cat({"<authentication-methods>", kPw, "</authentication-methods>", kTwoDomains}), false, "", "", 2,
                   {"CORP", "LAB"}},
        MethodCase{"methods_element_domains_inside",
                   cat({"<authentication-methods>", kPw, kTwoDomains, "</authentication-methods>"}), true, kDomainStep,
                   "could not find domains tag", 0, {}},
        MethodCase{"direct_method_wins_over_methods_element",
                   cat({"<authentication-methods>", kPw, "</authentication-methods>", kNone, kTwoDomains}), false, "",
                   "", 1, {}},
        MethodCase{"methods_element_without_method", "<authentication-methods><x/></authentication-methods>", true,
                   kMethodStep, "could not find method tags in authentication-methods tag", 0, {}},
        MethodCase{"no_children", "", true, kMethodStep,
                   "could not find method tags at root, no authentication-methods tags to search", 0, {}},
        MethodCase{"neither_element", "<other/>", true, kMethodStep,
                   "could not find method tags at root, no authentication-methods tags to search", 0, {}},
        MethodCase{"password_without_domains", kPw, true, kDomainStep, "could not find domains tag", 0, {}},
        MethodCase{"empty_domains", cat({kPw, "<domains/>"}), true, kDomainStep,
                   "could not find at least one domain tag", 0, {}},
        MethodCase{"repeated_and_empty_domains",
                   cat({kPw, "<domains><domain>A</domain><domain>A</domain><domain/></domains>"}), false, "", "", 2,
                   {"A", "A", ""}},
        MethodCase{"method_text_case_differs", "<method>authenticate_via_password</method>", true, kMethodStep,
                   "no supported authentication method", 0, {}},
        MethodCase{"method_text_with_blank", "<method> AUTHENTICATION_NOT_REQUIRED</method>", true, kMethodStep,
                   "no supported authentication method", 0, {}},
        MethodCase{"element_name_case_differs", "<Method>AUTHENTICATION_NOT_REQUIRED</Method>", true, kMethodStep,
                   "could not find method tags at root, no authentication-methods tags to search", 0, {}},
        MethodCase{"all_candidates_unknown", "<method>A</method><method>B</method>", true, kMethodStep,
                   "no supported authentication method", 0, {}}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return name_of(info.param.name); });

// ---------------------------------------------------------------- password authentication

struct PasswordCase {
  const char* name;
  // Placed inside authenticate-resp by the test.
  std::string children;  // of the response element
  bool is_error;
  std::string reason;
  // Expected auth.value as an int. 1 is the authenticated value asserted by name in
  // EmptyDomainMatchesEmptyEcho, and 0 appears on every error row.
  int value;
};

void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }

class PasswordResultTest : public ::testing::TestWithParam<PasswordCase> {};

// Holds the XML special characters < and &, so a match with the echoed username, sent as
// "a&lt;b&amp;c", shows that the echo is unescaped before it is compared.
const char kSentUser[] = "a<b&c";
const char kSentDomain[] = "CORP";

TEST_P(PasswordResultTest, ReadsResultId) {
  const PasswordCase& c = GetParam();
  IHttpsXmlClient::PostResult post = response("<authenticate-resp>" + c.children + "</authenticate-resp>");
  Result failure;
  const Node* node = kovra_replies::response_node(post, failure);
  ASSERT_NE(node, nullptr);
  // The sent username and domain are passed in so that the broker's echo of them can be compared.
  kovra_replies::AuthReading r = kovra_replies::password_authentication(node, kSentUser, kSentDomain);
  EXPECT_EQ(r.result.is_error, c.is_error);
  EXPECT_FALSE(r.result.is_partial);
  // The context is set only on errors; a successful reading leaves it empty.
  EXPECT_EQ(r.result.context, c.is_error ? "parsing password authentication response" : "");
  EXPECT_EQ(r.result.detail, c.reason);
  EXPECT_EQ(static_cast<int>(r.auth.value), c.value);
  // Password authentication never fills the domain list, whatever the result.
  EXPECT_TRUE(r.auth.windows_domains.empty());
}

// The escaped echo of kSentUser and kSentDomain that most rows prefix to their result element.
const char kEcho[] = "<username>a&lt;b&amp;c</username><domain>CORP</domain>";

// strs is placed inside result after result-id, so a row can supply zero, one or several
// result-str elements.
std::string result_of(const std::string& id, const std::string& strs) {
  return "<result><result-id>" + id + "</result-id>" + strs + "</result>";
}

// Both success ids give 1, and result-str is optional for them. A wrong username or password is
// not an error: it gives value 4 but needs a result-str. The denied, no-resources and expired ids
// become errors whose detail is the result-str text, and with two result-str elements the last one
// wins. An unrecognised id also needs a result-str, but reports a fixed message. The children may
// appear in any order. The username must match exactly after unescaping, so case and blanks count,
// and the domain match is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Replies, PasswordResultTest,
    ::testing::Values(
        PasswordCase{"successful_and_complete", kEcho + result_of("AUTH_SUCCESSFUL_AND_COMPLETE", ""), false, "", 1},
        PasswordCase{"done_previously_without_str", kEcho + result_of("AUTH_DONE_PREVIOUSLY", ""), false, "", 1},
        PasswordCase{"unknown_user_or_password",
                     kEcho + result_of("AUTH_FAILED_UNKNOWN_USERNAME_OR_PASSWORD", "<result-str>no</result-str>"),
                     false, "", 4},
        PasswordCase{"unknown_user_or_password_without_str",
                     kEcho + result_of("AUTH_FAILED_UNKNOWN_USERNAME_OR_PASSWORD", ""), true,
                     "could not find result-str tag", 0},
        PasswordCase{"no_resources",
                     kEcho + result_of("AUTH_FAILED_USER_HAS_NO_RESOURCES", "<result-str>No desktops</result-str>"),
                     true, "No desktops", 0},
        PasswordCase{"access_denied_last_str_wins",
                     kEcho + result_of("AUTH_FAILED_ACCESS_DENIED",
                                       "<result-str>first</result-str><result-str>second</result-str>"),
                     true, "second", 0},
        PasswordCase{"expired_password",
                     kEcho + result_of("AUTH_FAILED_EXPIRED_PASSWORD", "<result-str>Expired</result-str>"), true,
                     "Expired", 0},
        PasswordCase{"unrecognised_id", kEcho + result_of("AUTH_SOMETHING", "<result-str>x</result-str>"), true,
                     "broker's result id cannot be recognized by the client", 0},
        PasswordCase{"unrecognised_id_without_str", kEcho + result_of("AUTH_SOMETHING", ""), true,
                     "could not find result-str tag", 0},
        PasswordCase{"any_order_among_others",
                     "<z/>" + result_of("AUTH_SUCCESSFUL_AND_COMPLETE", "") +
                         "<domain>CORP</domain><x/><username>a&lt;b&amp;c</username>",
                     false, "", 1},
        PasswordCase{"no_username", "<domain>CORP</domain>" + result_of("AUTH_DONE_PREVIOUSLY", ""), true,
                     "could not find username tag", 0},
        PasswordCase{"username_other_case",
                     "<username>A&lt;B&amp;C</username><domain>CORP</domain>" + result_of("AUTH_DONE_PREVIOUSLY", ""),
                     true, "requested and returned usernames do not match", 0},
        PasswordCase{"username_with_blanks",
                     "<username> a&lt;b&amp;c </username><domain>CORP</domain>" + result_of("AUTH_DONE_PREVIOUSLY", ""),
                     true, "requested and returned usernames do not match", 0},
        PasswordCase{"no_domain", "<username>a&lt;b&amp;c</username>" + result_of("AUTH_DONE_PREVIOUSLY", ""), true,
                     "could not find domain tag", 0},
        PasswordCase{"domain_differs",
                     "<username>a&lt;b&amp;c</username><domain>corp</domain>" + result_of("AUTH_DONE_PREVIOUSLY", ""),
                     true, "requested and returned domains do not match", 0},
        PasswordCase{"no_result", kEcho, true, "could not find result tag", 0},
        PasswordCase{"no_result_id", std::string(kEcho) + "<result><result-str>x</result-str></result>", true,
                     "could not find result-id tag", 0}),
    [](const ::testing::TestParamInfo<PasswordCase>& info) { return name_of(info.param.name); });

// An empty domain element counts as an echo of an empty sent domain, so authentication succeeds
// with the named value Value_Authenticated.
TEST(PasswordResult, EmptyDomainMatchesEmptyEcho) {
  IHttpsXmlClient::PostResult post = response("<authenticate-resp><username>u</username><domain/>" +
                                              result_of("AUTH_SUCCESSFUL_AND_COMPLETE", "") + "</authenticate-resp>");
  Result failure;
  kovra_replies::AuthReading r =
      kovra_replies::password_authentication(kovra_replies::response_node(post, failure), "u", "");
  EXPECT_FALSE(r.result.is_error);
  EXPECT_EQ(r.auth.value, Value::Value_Authenticated);
}

// ---------------------------------------------------------------- resource list

struct ListCase {
  const char* name;
  // Placed inside get-resource-list-resp by the test.
  std::string children;
  std::string reason;                 // empty: success
  std::vector<std::string> read_ids;  // desktops read, in reply order
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ResourceListTest : public ::testing::TestWithParam<ListCase> {};

// Builds a valid resource with its required children in the order the reader expects. For example,
// resource("9") gives name "Desk 9" and id "9". extra is inserted after protocols, where optional
// parts such as icons are read.
std::string resource(const std::string& id, const std::string& extra = "") {
  return "<resource><resource-name>Desk " + id + "</resource-name><resource-id>" + id +
         "</resource-id><resource-type>DESKTOP</resource-type><resource-state>READY</resource-state>"
         "<protocols><protocol>KOVRA</protocol></protocols>" +
         extra + "</resource>";
}

// Success result with no result-str, used as the prefix for lists that should be read.
const char kOk[] = "<result><result-id>SUCCESSFUL</result-id></result>";

// desktops is appended to one resource at a time, so on error it still holds the resources read
// before the failure; read_ids checks exactly those.
TEST_P(ResourceListTest, ReadsResources) {
  const ListCase& c = GetParam();
  IHttpsXmlClient::PostResult post = response("<get-resource-list-resp>" + c.children + "</get-resource-list-resp>");
  Result failure;
  const Node* node = kovra_replies::response_node(post, failure);
  ASSERT_NE(node, nullptr);
  std::vector<ConnectionBrokerClient::DesktopInfo> desktops;
  Result r = kovra_replies::resource_list(node, desktops);
  EXPECT_EQ(r.is_error, !c.reason.empty());
  EXPECT_FALSE(r.is_partial);
  EXPECT_EQ(r.context, c.reason.empty() ? "" : "parsing get-resource-list-resp");
  EXPECT_EQ(r.detail, c.reason);
  std::vector<std::string> ids;
  for (const auto& d : desktops) ids.push_back(d.id);
  EXPECT_EQ(ids, c.read_ids);
}

// Resources are kept in reply order, not sorted ("9", "10", "2"). On failure, result-str is read
// inside result and the last one wins. A result-str placed beside result is not found. Reading
// stops at the first bad resource: earlier ones are kept and later ones ("3") are never read.
// Inside each resource the order is name, id, type, state, protocols, and both protocols and a
// present icons element must hold at least one entry.
INSTANTIATE_TEST_SUITE_P(
    Replies, ResourceListTest,
    ::testing::Values(
        ListCase{"reply_order_kept", kOk + resource("9") + resource("10") + resource("2"), "", {"9", "10", "2"}},
        ListCase{"no_result", resource("1"), "could not find result tag", {}},
        ListCase{"no_result_id", "<result/>" + resource("1"), "could not find result-id tag", {}},
        ListCase{"failure_last_str",
                 "<result><result-id>FAILED</result-id><result-str>a</result-str><result-str>b</result-str></result>",
                 "b", {}},
        ListCase{"failure_without_str", "<result><result-id>FAILED</result-id></result><result-str>x</result-str>",
                 "could not find result-str tag", {}},
        ListCase{"no_resource", kOk, "could not find resource tag", {}},
        ListCase{"second_resource_without_name",
                 kOk + resource("1") + "<resource><resource-id>2</resource-id></resource>" + resource("3"),
                 "could not find resource-name tag", {"1"}},
        ListCase{"id_before_name",
                 kOk + resource("1") +
                     "<resource><resource-id>2</resource-id><resource-name>n</resource-name></resource>",
                 "could not find resource-id tag", {"1"}},
        ListCase{"no_type",
                 std::string(kOk) + "<resource><resource-name>n</resource-name><resource-id>1</resource-id>"
                                    "<resource-state>s</resource-state></resource>",
                 "could not find resource-type tag", {}},
        ListCase{"no_state",
                 std::string(kOk) + "<resource><resource-name>n</resource-name><resource-id>1</resource-id>"
                                    "<resource-type>t</resource-type><protocols/></resource>",
                 "could not find resource-state tag", {}},
        ListCase{"no_protocols",
                 std::string(kOk) + "<resource><resource-name>n</resource-name><resource-id>1</resource-id>"
                                    "<resource-type>t</resource-type><resource-state>s</resource-state></resource>",
                 "could not find protocols tag", {}},
        ListCase{"empty_protocols",
                 std::string(kOk) + "<resource><resource-name>n</resource-name><resource-id>1</resource-id>"
                                    "<resource-type>t</resource-type><resource-state>s</resource-state>"
                                    "<protocols/></resource>",
                 "could not find protocol tag", {}},
        ListCase{"empty_icons", kOk + resource("1", "<icons/>"), "could not find icon tag", {}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return name_of(info.param.name); });

// Wraps one resource after kOk and returns the first desktop read. If nothing was read it returns
// a default DesktopInfo, so later field checks fail instead of reading past the vector's end.
ConnectionBrokerClient::DesktopInfo read_one(const std::string& resource_xml) {
  IHttpsXmlClient::PostResult post =
      response(std::string("<get-resource-list-resp>") + kOk + resource_xml + "</get-resource-list-resp>");
  Result failure;
  std::vector<ConnectionBrokerClient::DesktopInfo> desktops;
  Result r = kovra_replies::resource_list(kovra_replies::response_node(post, failure), desktops);
  // Streaming the detail puts the reader's own message into the failure output.
  EXPECT_FALSE(r.is_error) << r.detail;
  return desktops.empty() ? ConnectionBrokerClient::DesktopInfo() : desktops.front();
}

// session-type is taken from the resource-type attribute. The icon without a size attribute is
// dropped from both lists, so sizes and icons stay paired as 16 and 32. CMD_OS_RESET in
// supported-operations sets reset_allowed. Unknown elements such as x are skipped.
TEST(ResourceFields, EveryFieldFromItsElement) {
  ConnectionBrokerClient::DesktopInfo d = read_one(
      "<resource><resource-name>Win 10</resource-name><x/><resource-id>w10</resource-id>"
      "<resource-type session-type=\"RDSH\">APP</resource-type><resource-state>AVAILABLE</resource-state>"
      "<protocols><protocol>KOVRA</protocol><protocol>RDP</protocol></protocols>"
      "<icons><icon size=\"16\">aWNvbjE=</icon><icon>nosize</icon><icon size=\"32\">aWNvbjI=</icon></icons>"
      "<supported-operations><supported-operation>CMD_OS_LOGOFF</supported-operation>"
      "<supported-operation>CMD_OS_RESET</supported-operation></supported-operations></resource>");
  EXPECT_EQ(d.name, "Win 10");
  EXPECT_EQ(d.id, "w10");
  EXPECT_EQ(d.type, "APP");
  EXPECT_EQ(d.state, "AVAILABLE");
  EXPECT_EQ(d.protocols, (std::vector<std::string>{"KOVRA", "RDP"}));
  EXPECT_EQ(d.spare_text, "");
  EXPECT_EQ(d.session_type, "RDSH");
  EXPECT_EQ(d.icon_sizes, (std::vector<std::string>{"16", "32"}));
  EXPECT_EQ(d.icons, (std::vector<std::string>{"aWNvbjE=", "aWNvbjI="}));
  EXPECT_TRUE(d.reset_allowed);
}

// Without a session-type attribute the type defaults to "VDI". Without icons or
// supported-operations, the lists stay empty and reset is not allowed.
TEST(ResourceFields, DefaultsWithoutOptionalParts) {
  ConnectionBrokerClient::DesktopInfo d = read_one(resource("1"));
  EXPECT_EQ(d.session_type, "VDI");
  EXPECT_TRUE(d.icon_sizes.empty());
  EXPECT_TRUE(d.icons.empty());
  EXPECT_FALSE(d.reset_allowed);
}

// An icons element whose only icon lacks a size is not an error, unlike an empty icons element,
// yet it leaves no icon behind.
TEST(ResourceFields, IconWithoutSizeLeavesBothListsEmpty) {
  ConnectionBrokerClient::DesktopInfo d = read_one(resource("1", "<icons><icon>x</icon></icons>"));
  EXPECT_TRUE(d.icon_sizes.empty());
  EXPECT_TRUE(d.icons.empty());
}

// Optional parts are looked for only after protocols, so supported-operations placed first is
// ignored and reset stays off.
TEST(ResourceFields, OptionalPartsBeforeProtocolsAreNotRead) {
  ConnectionBrokerClient::DesktopInfo d = read_one(
      "<resource><supported-operations><supported-operation>CMD_OS_RESET</supported-operation>"
      "</supported-operations><resource-name>n</resource-name><resource-id>1</resource-id>"
      "<resource-type>t</resource-type><resource-state>s</resource-state>"
      "<protocols><protocol>KOVRA</protocol></protocols></resource>");
  EXPECT_FALSE(d.reset_allowed);
}

// ---------------------------------------------------------------- allocation

struct AllocationCase {
  const char* name;
  // Placed inside allocate-resource-resp by the test.
  std::string children;
  std::string reason;  // empty: success
  // Expected fields of target after the call; all three stay empty on every failure row.
  std::string address, port, session_id;
};

void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

class AllocationTest : public ::testing::TestWithParam<AllocationCase> {};

// Besides the result, the test checks that target is left empty whenever allocation fails.
TEST_P(AllocationTest, ReadsTarget) {
  const AllocationCase& c = GetParam();
  IHttpsXmlClient::PostResult post = response("<allocate-resource-resp>" + c.children + "</allocate-resource-resp>");
  Result failure;
  const Node* node = kovra_replies::response_node(post, failure);
  ASSERT_NE(node, nullptr);
  ConnectionBrokerClient::DesktopConnectionResult target;
  Result r = kovra_replies::allocation(node, target);
  EXPECT_EQ(r.is_error, !c.reason.empty());
  EXPECT_EQ(r.context, c.reason.empty() ? "" : "parsing allocate resource response");
  EXPECT_EQ(r.detail, c.reason);
  EXPECT_EQ(target.address, c.address);
  EXPECT_EQ(target.port, c.port);
  EXPECT_EQ(target.session_id, c.session_id);
}

// Puts the given children inside a target element after a success result.
std::string target(const std::string& inner) { return std::string(kOk) + "<target>" + inner + "</target>"; }

// Failure result with no result-str inside it, so rows can place result-str beside it instead.
const char kFailed[] = "<result><result-id>FAILED</result-id></result>";

// session_id is taken from connect-tag ("TAG-9"), yet session-id must still be present. Texts are
// copied unchanged, with no trimming or port check. On failure, result-str is read beside result,
// not inside it, and the first one wins. This differs from password authentication and the
// resource list, where result-str sits inside result and the last one wins. Target children are
// searched in the order ip-address, port, session-id, connect-tag, so a port placed before the
// address is not found.
INSTANTIATE_TEST_SUITE_P(
    Replies, AllocationTest,
    ::testing::Values(
        AllocationCase{"connect_tag_is_session_id",
                       target("<ip-address>10.1.2.3</ip-address><port>4172</port><session-id>S-1</session-id>"
                              "<connect-tag>TAG-9</connect-tag>"),
                       "", "10.1.2.3", "4172", "TAG-9"},
        AllocationCase{"texts_passed_unchanged",
                       target("<ip-address> host </ip-address><x/><port>port?</port><session-id/>"
                              "<connect-tag></connect-tag>"),
                       "", " host ", "port?", ""},
        AllocationCase{"failure_str_beside_result", kFailed + std::string("<result-str>No capacity</result-str>"),
                       "No capacity", "", "", ""},
        AllocationCase{"failure_str_inside_result",
                       "<result><result-id>FAILED</result-id><result-str>inside</result-str></result>",
                       "could not find result-str tag", "", "", ""},
        AllocationCase{"failure_first_str_beside",
                       kFailed + std::string("<result-str>one</result-str><result-str>two</result-str>"), "one", "",
                       "", ""},
        AllocationCase{"no_result", "<target/>", "could not find result tag", "", "", ""},
        AllocationCase{"no_result_id", "<result/>", "could not find result-id tag", "", "", ""},
        AllocationCase{"no_target", kOk, "could not find target tag", "", "", ""},
        AllocationCase{"no_ip_address", target("<port>1</port>"), "could not find ip-address tag", "", "", ""},
        AllocationCase{"port_before_address",
                       target("<port>1</port><ip-address>a</ip-address><session-id>s</session-id>"
                              "<connect-tag>c</connect-tag>"),
                       "could not find port tag", "", "", ""},
        AllocationCase{"no_session_id", target("<ip-address>a</ip-address><port>1</port><connect-tag>c</connect-tag>"),
                       "could not find session-id tag", "", "", ""},
        AllocationCase{"no_connect_tag", target("<ip-address>a</ip-address><port>1</port><session-id>s</session-id>"),
                       "could not find connect-tag tag", "", "", ""}),
    [](const ::testing::TestParamInfo<AllocationCase>& info) { return name_of(info.param.name); });

}  // namespace
