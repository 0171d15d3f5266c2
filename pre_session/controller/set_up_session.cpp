// The run itself, apart from the rest of the controller: starting the
// machine needs the whole state tree linked in.
#include <boost/core/demangle.hpp>
#include <string>
#include <typeinfo>

#include "pre_session_controller.h"
#include "pre_session_machine.h"
#include "zorv_event.h"

// The state groups land one after the other; until every one is in, a run
// reports that it cannot start instead of failing to link.
#if __has_include("outer_states.h") && __has_include("address_states.h") && __has_include("broker_states.h") && \
    __has_include("smartcard_states.h") && __has_include("authentication_states.h") &&                         \
    __has_include("password_states.h") && __has_include("securid_states.h") && __has_include("endpoint_states.h")
#define DESK_STATE_TREE_COMPLETE 1
#include "outer_states.h"
#include "pre_session_states.h"
#endif

int PreSessionController::set_up_session(const PreSessionOptions& options, boost::optional<int>) {
  PreSessionMachine& machine = *m_machine;
  machine.setBrokeredConnection(!options.is_direct_connection);
#ifndef DESK_STATE_TREE_COMPLETE
  mZORV_EVENT_LOG_MESSAGE(134, 1, -500, "The pre-session state machine is not complete in this build");
  return 0;
#else
  if (!m_use_state_machine) {
    mZORV_EVENT_LOG_MESSAGE(134, 1, -500, "The pre-session flow runs on the state machine only");
    return 0;
  }
  mZORV_EVENT_LOG_MESSAGE(134, 2, 0, "Initiating state machine");
  machine.initialize(options);
  machine.initiate();

  if (machine.terminated()) {
    mZORV_EVENT_LOG_MESSAGE(134, 2, 0, "State machine has terminated");
  } else {
    std::string names;
    for (auto it = machine.state_begin(); it != machine.state_end(); ++it) {
      names += " ";
      names += boost::core::demangle(typeid(*it).name());
    }
    mZORV_EVENT_LOG_MESSAGE(134, 2, 0, "State machine is currently in the following state(s):%s.", names.c_str());
  }
  if (!machine.is_session_established()) return 0;
  return machine.isBrokeredConnection() ? 1 : 2;
#endif
}
