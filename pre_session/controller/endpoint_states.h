// From an authenticated broker session, or from a host reached directly, to
// the details of an established session; inside ConnectingToEndpoint.
//
// Brokered: GettingVmList -> ChoosingVm -> ConnectingToDesktop.
// Direct:   ResolvingHardhostName -> ConnectingToDesktop.
// ConnectingToDesktop hands the session details to the controller and moves
// on to WritingSavedConnection.
#pragma once

#include <boost/mpl/list.hpp>
#include <boost/statechart/transition.hpp>
#include <string>

#include "completion_guard.h"
#include "connection_broker_client.h"
#include "pre_session_events.h"
#include "pre_session_states.h"
#include "state_bases.h"

struct GettingVmList : ConnectingToEndpointBase<GettingVmList, ConnectingToEndpoint> {
  typedef boost::statechart::transition<EvVmListReceived, ChoosingVm> reactions;

  explicit GettingVmList(my_context ctx);
  ~GettingVmList() override;

  void vm_list_handler(ConnectionBrokerClient::Result result);

 private:
  LivenessToken m_alive;
};

struct ChoosingVm : ConnectingToEndpointBase<ChoosingVm, ConnectingToEndpoint> {
  typedef boost::statechart::transition<EvVmChosen, ConnectingToDesktop> reactions;

  explicit ChoosingVm(my_context ctx);
  ~ChoosingVm() override;

  // The first desktop whose id (or name) equals the preset exactly.
  void chooseVmById(const std::string& id, ConnectionBrokerClient::DesktopInfoList list);
  void chooseVm(const std::string& name, ConnectionBrokerClient::DesktopInfoList list);

 private:
  void choose(const std::string& preset, const ConnectionBrokerClient::DesktopInfoList& list,
              std::string ConnectionBrokerClient::DesktopInfo::*field);
};

struct ResolvingHardhostName : ConnectingToEndpointBase<ResolvingHardhostName, ConnectingToEndpoint> {
  typedef boost::statechart::transition<EvNext, ConnectingToDesktop> reactions;

  explicit ResolvingHardhostName(my_context ctx);
  ~ResolvingHardhostName() override;

 private:
  void report_failure(const std::string& step, const std::string& reason);
};

struct ConnectingToDesktop : ConnectingToEndpointBase<ConnectingToDesktop, ConnectingToEndpoint> {
  typedef boost::mpl::list<boost::statechart::transition<EvBack, ChoosingVm>,
                           boost::statechart::transition<EvRestart, DisconnectingFromBroker>,
                           boost::statechart::transition<EvNext, WritingSavedConnection>>
      reactions;

  explicit ConnectingToDesktop(my_context ctx);
  ~ConnectingToDesktop() override;

  void handle_start_session(ConnectionBrokerClient::Result result,
                            ConnectionBrokerClient::DesktopConnectionResult details);
  // The answer to the logout after a connect is of no interest.
  void logout_handler(ConnectionBrokerClient::Result result);

 private:
  LivenessToken m_alive;
};
