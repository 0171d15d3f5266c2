// Texts that HttpsXmlClient's source files share: its log category, the
// contexts of a failed exchange, and why the client closed a connection.
#pragma once

namespace https_xml_texts {

constexpr int kCategory = 134;

// What a failed exchange was doing.
constexpr char kCommunicating[] = "communicating with connection server";
constexpr char kProcessing[] = "processing connection server reply";

// Why this client closed the connection, as the line logged before the next
// request connects again gives it.
constexpr char kConnectDeadlinePassed[] = "the connect deadline passed";
constexpr char kReplaced[] = "a new connection was being made";
constexpr char kCancelled[] = "the connection was cancelled";
constexpr char kConnectingAgainFailed[] = "connecting again for the last request failed";
constexpr char kExchangeFailed[] = "the last exchange failed";
constexpr char kReplyUnreadable[] = "the last reply could not be read";
constexpr char kReplyEndedIt[] = "the last reply ended it";
constexpr char kBytesAfterReply[] = "bytes nobody asked for came after the last reply";
constexpr char kFramedBothWays[] = "the last reply was framed both by chunks and by a length";
constexpr char kHttp10TransferCoded[] = "the last reply was HTTP/1.0 with a Transfer-Encoding";
constexpr char kNoReplyInTime[] = "the last request got no reply in time";

}  // namespace https_xml_texts
