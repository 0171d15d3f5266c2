// Unlocking a smart card, inside UnlockingSmartcard. This build has no
// smart-card support: InitializingSmartcard tells the user so and ends the
// run; the other states complete the tree and its reactions.
#pragma once

#include <boost/mpl/list.hpp>
#include <boost/statechart/result.hpp>
#include <boost/statechart/transition.hpp>

#include "pre_session_states.h"

struct InitializingSmartcard : UnlockingSmartcardBase<InitializingSmartcard, UnlockingSmartcard> {
  typedef boost::statechart::transition<EvNext, EnterPin> reactions;

  explicit InitializingSmartcard(my_context ctx);
  ~InitializingSmartcard() override;

  // False in this build, after telling the user.
  bool initialize_smartcard();
};

// Asks for the PIN (a preset PIN is tried once, without asking).
struct EnterPin : UnlockingSmartcardBase<EnterPin, UnlockingSmartcard> {
  typedef boost::statechart::transition<EvAccessSmartcard, AccessingSmartcard> reactions;

  explicit EnterPin(my_context ctx);
  ~EnterPin() override;
};

// Waits for the card's answer to the PIN.
struct AccessingSmartcard : UnlockingSmartcardBase<AccessingSmartcard, UnlockingSmartcard> {
  typedef boost::mpl::list<boost::statechart::transition<EvSmartcardUnlocked, ConnectingToUrl>,
                           boost::statechart::custom_reaction<EvCardLocked>,
                           boost::statechart::transition<EvLastChance, WarnLastChance>,
                           boost::statechart::transition<EvInvalidPin, EnterPin>>
      reactions;

  explicit AccessingSmartcard(my_context ctx);
  ~AccessingSmartcard() override;

  // A locked card ends the run.
  boost::statechart::result react(const EvCardLocked&);
};

// One wrong PIN more locks the card: says so before asking again.
struct WarnLastChance : UnlockingSmartcardBase<WarnLastChance, UnlockingSmartcard> {
  typedef boost::statechart::transition<EvNext, EnterPin> reactions;

  explicit WarnLastChance(my_context ctx);
  ~WarnLastChance() override;
};
