// Every interaction family at once, for the view implementations and the
// states that use many of them.
#pragma once

#include "broker_url_interaction.h"
#include "cert_fail_interaction.h"
#include "connection_manager_interaction.h"
#include "disclaimer_interaction.h"
#include "domain_login_interaction.h"
#include "enter_pin_interaction.h"
#include "enter_token_interaction.h"
#include "error_interaction.h"
#include "interaction.h"
#include "rsa_passcode_interaction.h"
#include "security_indicator_interaction.h"
#include "smartcard_pin_interaction.h"
#include "status_interaction.h"
#include "vm_list_interaction.h"
#include "wait_for_next_token_interaction.h"
