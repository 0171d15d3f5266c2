// The start of a run: whether it begins from the saved connections or from
// the address dialog, and the choice of a saved connection.
#pragma once

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/transition.hpp>
#include <cstddef>
#include <vector>

#include "pre_session_states.h"
#include "saved_connection_info.h"

// Posts EvNext, or, when reached by going back, that EvBack again so that
// react() decides where back leads.
struct DecideSavedConnections : PreSessionBase<DecideSavedConnections, PreSessionState> {
  typedef boost::mpl::list<boost::statechart::custom_reaction<EvNext>, boost::statechart::custom_reaction<EvBack>>
      reactions;

  explicit DecideSavedConnections(my_context ctx);
  ~DecideSavedConnections() override;

  // To the saved connections when they are offered, else the address dialog.
  boost::statechart::result react(const EvNext&);
  // Back to the saved connections when the address came from one (forgetting
  // its address, name and desktop), else to the address dialog.
  boost::statechart::result react(const EvBack&);
};

// Holds the saved connections while the user chooses among them.
struct ConnectionManagement : PreSessionBase<ConnectionManagement, PreSessionState, LoadSavedConnections> {
  typedef boost::mpl::list<boost::statechart::custom_reaction<EvBack>,
                           boost::statechart::custom_reaction<EvNewConnection>>
      reactions;

  explicit ConnectionManagement(my_context ctx);
  ~ConnectionManagement() override;

  // Back starts the whole run anew (a fresh PreSessionState, no client).
  boost::statechart::result react(const EvBack&);
  // To the address dialog.
  boost::statechart::result react(const EvNewConnection&);

  std::vector<SavedConnectionInfo>& saved_connections() { return m_saved_connections; }

 private:
  std::vector<SavedConnectionInfo> m_saved_connections;
};

// Reads the stored connections; none goes straight to the address dialog.
struct LoadSavedConnections : PreSessionBase<LoadSavedConnections, ConnectionManagement> {
  typedef boost::statechart::transition<EvNext, SavedConnections> reactions;

  explicit LoadSavedConnections(my_context ctx);
  ~LoadSavedConnections() override;
};

// The user chooses a saved connection (or asks for a new one); the choice
// is copied into the machine and probed.
struct SavedConnections : PreSessionBase<SavedConnections, ConnectionManagement> {
  typedef boost::statechart::transition<EvNext, ProbeUrl> reactions;

  explicit SavedConnections(my_context ctx);
  ~SavedConnections() override;

 private:
  // The stored connection of that name, byte for byte, and rank (0 the
  // first of the name), into the machine; false when there is none any more.
  bool take(const std::string& name, std::size_t rank);
};
