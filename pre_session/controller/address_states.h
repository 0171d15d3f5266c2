// From an address to a broker client: the address dialog, the probe, and
// forgetting the address when the user backs out of the broker connection.
#pragma once

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/transition.hpp>

#include "pre_session_states.h"

// Asks for the server address, a connection name and whether it is a host
// reached directly, unless an address is preset.
struct GettingUrl : PreSessionBase<GettingUrl, PreSessionState> {
  typedef boost::mpl::list<boost::statechart::transition<EvNext, ProbeUrl>, boost::statechart::custom_reaction<EvBack>>
      reactions;

  explicit GettingUrl(my_context ctx);
  ~GettingUrl() override;

  // Back to the saved connections when they are offered; otherwise ignored.
  boost::statechart::result react(const EvBack&);
};

// Finds out what answers at the address and makes its broker client.
struct ProbeUrl : PreSessionBase<ProbeUrl, PreSessionState> {
  typedef boost::mpl::list<boost::statechart::transition<EvBrokerDetected, ConnectingToBroker>,
                           boost::statechart::transition<EvHardhostDetected, ResolvingHardhostName>,
                           boost::statechart::transition<EvBack, GettingUrl>>
      reactions;

  explicit ProbeUrl(my_context ctx);
  ~ProbeUrl() override;
};

// Forgets the address (and the connection's name) and shows the empty dialog.
struct ClearingUrl : PreSessionBase<ClearingUrl, PreSessionState> {
  typedef boost::statechart::transition<EvBack, GettingUrl> reactions;

  explicit ClearingUrl(my_context ctx);
  ~ClearingUrl() override;
};
