// Messages that the pre-session states show outside their own wait: a
// completion has usually stopped the state's run loop already, so the
// message gets a short wait of its own over the view alone.
#pragma once

#include <string>

#include "error_interaction.h"

class PreSessionView;

// Shows the text with the given severity and returns when the user has
// closed it.
void show_message(PreSessionView& view, const std::string& text, ErrorInteraction::ErrorType type);

// The message for an authentication step this client does not handle.
void show_unsupported_method(PreSessionView& view);
