// Text from outside the client (a broker's desktop names, messages,
// disclaimer and domains; names given on the command line or kept from an
// earlier session) shown within the client's own words.
#pragma once

#include <string>

#include "connection_broker_client.h"

// The text set apart for display beside the client's own words: its
// bidirectional embeddings, overrides and isolates (U+202A to U+202E,
// U+2066 to U+2069) are removed and it is wrapped in a first-strong isolate
// (U+2068 ... U+2069). Its own direction still shows (a Hebrew name reads
// right to left), but nothing in it can turn the words around it; an empty
// text stays empty. UTF-8 in and out.
std::string isolated_outside_text(const std::string& text);

// A failed request as the user is shown it: the step that failed, ": ", and
// the reason set apart as outside text.
std::string shown_failure(const ConnectionBrokerClient::Result& result);
