// What the authentication and desktop states share around their waits: the
// mapping of a wait's outcome to the next event, and messages shown outside
// the state's own wait (a completion has usually ended that one already, so
// the message gets a short wait of its own over the view alone).
#pragma once

#include <string>

#include "error_interaction.h"
#include "pre_session_events.h"
#include "pre_session_run_loop.h"

class PreSessionView;

// Shows the text with the given severity and returns when the user has
// closed it.
void show_message(PreSessionView& view, const std::string& text, ErrorInteraction::ErrorType type);

// The message for an authentication step this client does not handle.
void show_unsupported_method(PreSessionView& view);

// The outcome of a wait as every state maps it: back posts EvBack, cancel
// posts EvCancel. True when the state goes on (after a wait on the status
// interaction, the completion has then posted the next event).
template <class State>
bool goes_on(State& state, int outcome) {
  switch (outcome) {
    case PreSessionRunLoop::kBack:
      state.post_event(EvBack());
      return false;
    case PreSessionRunLoop::kCancel:
      state.post_event(EvCancel());
      return false;
    default:
      return true;
  }
}
