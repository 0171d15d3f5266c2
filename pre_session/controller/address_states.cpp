/*
 * Takes the pre-session machine from an address to a broker client. GettingUrl gets the address,
 * connection name and direct flag from a dialog, or skips the dialog for a preset address.
 * ProbeUrl asks the controller's factory for a client and posts EvHardhostDetected or
 * EvBrokerDetected by its type, or EvBack to GettingUrl when none is made. ClearingUrl empties the
 * address and name and goes back to GettingUrl, which then shows an empty dialog. All three share
 * the address, name and brokered flag kept on the machine, and events they post are handled only
 * once their constructor returns.
 */
#include "address_states.h"

#include <iostream>

#include "broker_states.h"
#include "broker_url_interaction.h"
#include "endpoint_states.h"
#include "hardhost_broker_client.h"
#include "outer_states.h"
#include "pre_session_controller.h"
#include "pre_session_view.h"
#include "settings_manager.h"
#include "state_messages.h"
#include "status_interaction.h"
#include "zorv_event.h"

namespace sc = boost::statechart;

namespace {
const int kCategory = 134;
}

// ---------------------------------------------------------------- GettingUrl

GettingUrl::GettingUrl(my_context ctx) : PreSessionBase(ctx) {
  PreSessionMachine& machine = outermost_context();
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Entered GettingUrl state");
  machine.setIsSavedConnection(false);
  // Arriving by EvBack means the probe failed or the user backed out, so the dialog is shown even
  // with an address set, letting the user correct it.
  if (!machine.get_server_url().empty() && !dynamic_cast<const EvBack*>(triggering_event())) {
    post_event(EvNext());  // a preset address goes to the probe without a dialog
    return;
  }

  PreSessionView& view = machine.get_pre_session_view();
  BrokerUrlInteraction* dialog = view.get_broker_url_interaction(&machine.get_pre_session_controller());
  std::vector<SavedConnectionInfo> stored;
  // The settings manager is held weakly; when it is gone, no saved connections are listed and the
  // back button below stays off.
  if (std::shared_ptr<SettingsManager> settings = machine.settingsManager().lock())
    stored = settings->get_saved_connection_info(SettingsManager::kConnectionApplication);
  dialog->setSavedConnections(&stored);
  dialog->enableBackButton(machine.shouldShowSavedConnections() && !stored.empty());
  // A broker's address (after a failed probe) is not handed to a dialog
  // that would take it for a host: that dialog starts empty.
  if (!machine.get_server_url().empty() &&
      (!machine.isBrokeredConnection() || view.address_dialog_takes_brokers())) {
    dialog->setBrokerUrl(machine.get_server_url());
    if (!machine.getConnectionName().empty()) dialog->setConnectionName(machine.getConnectionName());
    dialog->setDirectConnection(!machine.isBrokeredConnection());
  }

  // Nothing is stored or posted unless goes_on accepts how the dialog's run ended; the dialog is
  // dismissed in either case.
  if (goes_on(*this, run_loop.run(*dialog))) {
    const std::string address = dialog->getBrokerUrl();
    const std::string name = dialog->getConnectionName();
    const bool direct = dialog->isDirectConnection();
    if (!name.empty()) {
      // A named connection first gets an empty saved-connection record, which setConnectionName
      // then names.
      machine.createEmptySavedConnectionInfo();
      machine.setConnectionName(name);
    }
    // The address and type must be on the machine before EvNext, because ProbeUrl reads them back
    // from there.
    machine.setServerUrl(address);
    machine.setBrokeredConnection(!direct);
    mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Direct Connection checkbox was %s", direct ? "selected" : "not selected");
    post_event(EvNext());
  }
  view.dismiss(dialog);
}

GettingUrl::~GettingUrl() {}

sc::result GettingUrl::react(const EvBack&) {
  PreSessionMachine& machine = outermost_context();
  // Without saved connections there is nowhere to go back to, so the event is dropped and the
  // dialog stays.
  if (!machine.shouldShowSavedConnections()) return discard_event();
  // Clearing the address matters: a GettingUrl entered later with a non-empty address would skip
  // its dialog and probe again.
  machine.setServerUrl(std::string());
  machine.setConnectionName(std::string());
  return transit<ConnectionManagement>();
}

// ---------------------------------------------------------------- ProbeUrl

ProbeUrl::ProbeUrl(my_context ctx) : PreSessionBase(ctx) {
  PreSessionMachine& machine = outermost_context();
  PreSessionView& view = machine.get_pre_session_view();
  view.get_status_interaction()->set_status_text(Interaction::translate("Determining endpoint type"),
                                                 "PreSessionController");
  std::string address = machine.get_server_url();
  std::cout << "ProbeUrl::ProbeUrl(my_context)" << " I found " << address << " for a server url\n";

  // Direct asks the factory for a host client outright; otherwise the factory works out the broker
  // type itself.
  const bool direct = !machine.isBrokeredConnection();
  std::shared_ptr<ConnectionBrokerClient> client = machine.get_pre_session_controller().connectionBrokerClientFactory(
      address, direct ? QueryBrokerClient::BROKER_TYPE_HARDHOST : QueryBrokerClient::BROKER_TYPE_UNDETERMINED);
  // With no client, EvBack returns to GettingUrl, which, as it was entered by EvBack, shows the
  // dialog again with the failed address in it when the dialog accepts that kind of address.
  if (!client) {
    show_message(view,
                 Interaction::translate(direct ? "Unable to establish a connection to the host card. Please enter a "
                                                 "new name or IP address."
                                               : "Unable to find connection broker. Please enter a new name or IP "
                                                 "address."),
                 ErrorInteraction::kError);
    post_event(EvBack());
    return;
  }

  // The client is stored on the enclosing PreSessionState before any event is posted, so the
  // states that follow find it there.
  context<PreSessionState>().set_connection_broker_client(client);
  // Only a HardhostBrokerClient counts as a host reached directly; any other client type is taken
  // as a broker.
  if (std::dynamic_pointer_cast<HardhostBrokerClient>(client)) {
    mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Detected a hard hostdirect connection, setting connection type to "
                                             "'direct connect'");
    post_event(EvHardhostDetected());
  } else {
    mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Detected a brokered connection, setting connection type to 'brokered'");
    post_event(EvBrokerDetected());
  }
  view.dismiss(view.get_status_interaction());
}

ProbeUrl::~ProbeUrl() {}

// ---------------------------------------------------------------- ClearingUrl

ClearingUrl::ClearingUrl(my_context ctx) : PreSessionBase(ctx) {
  PreSessionMachine& machine = outermost_context();
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Clearing URL..");
  // With the address empty, the GettingUrl that EvBack leads to neither skips its dialog nor fills
  // it in.
  machine.setServerUrl(std::string());
  machine.setConnectionName(std::string());
  post_event(EvBack());
}

ClearingUrl::~ClearingUrl() {}
