// The broker's disclaimer. Its text comes from
// PreSessionView::get_disclaimer_interaction; accepted goes on, rejected
// cancels.
#pragma once

#include "security_indicator_interaction.h"

class DisclaimerInteraction : public SecurityIndicatorInteraction {};
