// The run itself, apart from the rest of the controller: starting the
// machine needs the whole state tree linked in.
#include <boost/core/demangle.hpp>
#include <string>
#include <typeinfo>

#include "pre_session_controller.h"
#include "pre_session_machine.h"
#include "zorv_event.h"

#include "outer_states.h"
#include "pre_session_states.h"

int PreSessionController::set_up_session(const PreSessionOptions& options, boost::optional<int>) {
  PreSessionMachine& machine = *m_machine;
  machine.setBrokeredConnection(!options.is_direct_connection);
  if (!m_use_state_machine) return run_sequential(options);
  mZORV_EVENT_LOG_MESSAGE(134, 2, 0, "Initiating state machine");
  machine.initialize(options);
  machine.initiate();
  // The run is over: the machine's copies of the password and PIN are not
  // needed again.
  machine.forget_secrets();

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
}
