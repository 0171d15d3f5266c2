// A broker certificate that cannot be trusted. Its content comes from
// PreSessionView::get_cert_fail_interaction; the flow reads only the result:
// accepted connects insecurely, rejected cancels.
#pragma once

#include "security_indicator_interaction.h"

class CertFailInteraction : public SecurityIndicatorInteraction {};
