// A PreSessionView for headless tests: every interaction answers from a
// script, and everything the flow asks of the view is recorded in order.
//
// A script is a queue of answers per interaction kind. When a run loop shows
// an interaction, the next answer of its kind is armed; after the given
// number of view passes (update() calls) while it is shown, the answer's
// field values are written and the interaction finishes with the answer's
// result. With no answer queued, an error message is closed (accepted) after
// one pass; any other interaction stays unfinished: the status interaction
// then simply waits for a broker completion, and a dialog waits for ever (a
// test sees the machine stuck and fails on its deadline or on the
// transcript).
//
// The status interaction can also be answered only while it shows a given
// text (Answer::when_status), e.g. to press back while "Connecting".
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interactions.h"
#include "pre_session_view.h"

namespace test_support {

enum class Kind {
  kStatus,
  kError,
  kConnectionManager,
  kBrokerUrl,
  kRsaPasscode,
  kSmartcardPin,
  kWaitForNextToken,
  kDomainLogin,
  kCertFail,
  kVmList,
  kDisclaimer,
  kEnterPin,
  kEnterToken,
};

const char* kind_name(Kind kind);

// Field values are written only when set (a field left unset keeps what the
// flow preset).
struct Answer {
  Interaction::EResultType result = Interaction::kAccepted;
  int passes = 1;  // view passes while shown before the answer is given
  std::string when_status;  // status interaction only: answer while this text shows
  std::function<bool()> ready;  // when set: no answer before it holds (checked on each pass)

  std::unique_ptr<std::string> user, password, domain, passcode, pin, pin2, token, desktop_id,
      address, connection_name, saved_connection;
  std::unique_ptr<bool> direct;
  std::size_t saved_connection_rank = 0;  // of the saved connection chosen among those of its name

  Answer() = default;
  Answer(Interaction::EResultType r, int n = 1) : result(r), passes(n) {}
  Answer(const Answer& other);
  Answer& operator=(const Answer& other);

  // Chainable field setters.
  Answer& with_user(const std::string& v);
  Answer& with_password(const std::string& v);
  Answer& with_domain(const std::string& v);
  Answer& with_passcode(const std::string& v);
  Answer& with_pin(const std::string& v);  // smart-card PIN, or both new SecurID PINs
  Answer& with_pins(const std::string& first, const std::string& second);
  Answer& with_token(const std::string& v);
  Answer& with_desktop_id(const std::string& v);
  Answer& with_address(const std::string& v);
  Answer& with_connection_name(const std::string& v);
  Answer& with_direct(bool v);
  Answer& with_saved_connection(const std::string& v);
  Answer& with_saved_connection(const std::string& v, std::size_t rank);
  Answer& after(int view_passes);
  Answer& while_status(const std::string& text);
  // The user takes their time: the answer waits until the condition holds.
  Answer& once(std::function<bool()> condition);
};

class ScriptedInteractionState;

class ScriptedPreSessionView : public PreSessionView {
 public:
  ScriptedPreSessionView();
  ~ScriptedPreSessionView() override;

  // Queues an answer for the next showing of that kind.
  ScriptedPreSessionView& script(Kind kind, const Answer& answer);
  // Answers still queued (a test can check the script was used up).
  std::size_t pending_answers(Kind kind) const;

  // In order: "request <operation>", "show <kind>", "dismiss <kind>",
  // "finish <kind> <result>", "status <text>", "text <kind> <text>".
  const std::vector<std::string>& transcript() const { return m_transcript; }
  // The requests alone ("get_broker_url_interaction", ...).
  std::vector<std::string> requests() const;
  // Texts shown to the user by error, disclaimer and certificate interactions.
  std::vector<std::string> shown_texts() const;
  std::vector<std::string> status_texts() const { return m_status_texts; }
  // The last error kind requested, and every kind requested in order.
  std::vector<int> error_kinds() const { return m_error_kinds; }
  int update_count() const { return m_updates; }
  // Called on every pass before the answers are checked (tests hook network
  // double work here, or count passes).
  void on_update(std::function<void()> hook) { m_hook = std::move(hook); }
  // Every interaction that is shown and not finished finishes rejected (its
  // answer, if armed, is dropped), as closing its window would end it.
  void reject_shown();

  // What the flow preset on the interactions (last values set).
  struct Presets {
    std::string broker_url, connection_name;
    bool direct = false, back_enabled = false;
    std::vector<std::string> saved_connection_names;  // as handed to either list
    std::string user, domain, password;  // password: its length only, as "<n>"
    std::vector<std::string> domains;
    int domain_index = -1;
    std::string selected_domain;
    bool readonly_user = false;
    std::vector<std::string> desktop_ids;
    std::string preselected_desktop;
    bool cert_allow_to_continue = false;
    std::string cert_host;
    int security_level = -1;
    std::string security_server;
  };
  const Presets& presets() const { return m_presets; }
  // False: the address dialog is one for hosts reached directly alone.
  bool takes_brokers = true;

  // PreSessionView
  void update() override;
  void show(Interaction* interaction) override;
  void dismiss(Interaction* interaction) override;
  StatusInteraction* get_status_interaction() override;
  ErrorInteraction* get_error_interaction(const std::string& text, ErrorInteraction::ErrorType kind) override;
  ConnectionManagerInteraction* get_connection_manager_interaction(std::weak_ptr<SettingsManager> settings) override;
  BrokerUrlInteraction* get_broker_url_interaction(PreSessionController* controller) override;
  bool address_dialog_takes_brokers() const override { return takes_brokers; }
  RsaPasscodeInteraction* get_rsa_passcode_interaction() override;
  Interaction* get_smartcard_cert_select_interaction(std::shared_ptr<SCard> card) override;
  SmartcardPinInteraction* get_smartcard_pin_interaction(std::weak_ptr<SettingsManager> settings) override;
  WaitForNextTokenInteraction* get_wait_for_next_token_interaction(std::weak_ptr<SettingsManager> settings) override;
  DomainLoginInteraction* get_domain_login_interaction(std::weak_ptr<SettingsManager> settings) override;
  CertFailInteraction* get_cert_fail_interaction(bool allow_to_continue, const std::string& message,
                                                 Security::X509CertInfo certificate,
                                                 const std::string& host) override;
  VmListInteraction* get_vm_list_interaction() override;
  DisclaimerInteraction* get_disclaimer_interaction(const std::string& text) override;
  EnterPinInteraction* get_enter_pin_interaction(std::weak_ptr<SettingsManager> settings) override;
  EnterTokenInteraction* get_enter_token_interaction() override;
  Interaction* get_password_change_interaction() override;

  // For the interactions.
  void note(const std::string& line) { m_transcript.push_back(line); }
  void note_status(const std::string& text);
  Presets& mutable_presets() { return m_presets; }
  void arm(ScriptedInteractionState& state);

 private:
  void request(const char* operation) { note(std::string("request ") + operation); }
  ScriptedInteractionState* state_of(Interaction* interaction) const;
  template <class T, class... Args>
  T* get(Kind kind, Args&&... args);

  std::map<Kind, std::deque<Answer>> m_script;
  // One interaction per kind, made on first request and handed out again.
  std::map<Kind, std::unique_ptr<Interaction>> m_interactions;
  std::map<Interaction*, ScriptedInteractionState*> m_states;
  std::vector<std::string> m_transcript;
  std::vector<std::string> m_status_texts;
  std::vector<int> m_error_kinds;
  Presets m_presets;
  int m_updates = 0;
  std::function<void()> m_hook;
  std::string m_current_status;
};

}  // namespace test_support
