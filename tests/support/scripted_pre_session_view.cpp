/*
 * Fakes the pre-session view for tests: each get_* request is written to a transcript and returns
 * the one scripted interaction kept per Kind, made on first request. Tests queue Answers per Kind
 * with script(); showing an interaction arms it with the next queued answer, and each update()
 * counts the armed answer down and then applies its fields, sets its result and marks the
 * interaction finished. The status interaction is instead armed inside update() by matching its
 * current text. Values the controller writes into interactions are mirrored into the presets, and
 * show, dismiss, finish, status and text lines go into the transcript that requests() and
 * shown_texts() read back.
 */
#include "scripted_pre_session_view.h"

#include <utility>

namespace test_support {

namespace {

// Deep copy of an optional field: a null pointer stays null, otherwise the value is copied into a
// new object.
template <class T>
std::unique_ptr<T> copy_of(const std::unique_ptr<T>& p) {
  return p ? std::make_unique<T>(*p) : nullptr;
}

// Names used in transcript "finish" lines; any value outside the listed cases yields "?".
const char* result_name(Interaction::EResultType result) {
  switch (result) {
    case Interaction::kNone: return "none";
    case Interaction::kRejected: return "rejected";
    case Interaction::kAccepted: return "accepted";
    case Interaction::kBack: return "back";
    case Interaction::kAlternative: return "alternative";
  }
  return "?";
}

}  // namespace

// Kind names as written in the transcript lines, "?" for an unlisted value.
const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::kStatus: return "status";
    case Kind::kError: return "error";
    case Kind::kConnectionManager: return "connection_manager";
    case Kind::kBrokerUrl: return "broker_url";
    case Kind::kRsaPasscode: return "rsa_passcode";
    case Kind::kSmartcardPin: return "smartcard_pin";
    case Kind::kWaitForNextToken: return "wait_for_next_token";
    case Kind::kDomainLogin: return "domain_login";
    case Kind::kCertFail: return "cert_fail";
    case Kind::kVmList: return "vm_list";
    case Kind::kDisclaimer: return "disclaimer";
    case Kind::kEnterPin: return "enter_pin";
    case Kind::kEnterToken: return "enter_token";
  }
  return "?";
}

// ------------------------------------------------------------------ Answer

Answer::Answer(const Answer& o) { *this = o; }

// Copies every optional field through copy_of so the copy never shares storage with the source;
// the guard keeps self-assignment from touching its own fields.
Answer& Answer::operator=(const Answer& o) {
  if (this == &o) return *this;
  result = o.result;
  passes = o.passes;
  when_status = o.when_status;
  ready = o.ready;
  user = copy_of(o.user);
  password = copy_of(o.password);
  domain = copy_of(o.domain);
  passcode = copy_of(o.passcode);
  pin = copy_of(o.pin);
  pin2 = copy_of(o.pin2);
  token = copy_of(o.token);
  desktop_id = copy_of(o.desktop_id);
  address = copy_of(o.address);
  connection_name = copy_of(o.connection_name);
  saved_connection = copy_of(o.saved_connection);
  saved_connection_rank = o.saved_connection_rank;
  direct = copy_of(o.direct);
  return *this;
}

// Each generated setter stores a fresh string; a set field means the answer supplies that value,
// while a null one leaves the interaction's own value in place on apply.
#define DESK_ANSWER_SETTER(fn, field)            \
  Answer& Answer::fn(const std::string& v) {     \
    field = std::make_unique<std::string>(v);    \
    return *this;                                \
  }
DESK_ANSWER_SETTER(with_user, user)
DESK_ANSWER_SETTER(with_password, password)
DESK_ANSWER_SETTER(with_domain, domain)
DESK_ANSWER_SETTER(with_passcode, passcode)
DESK_ANSWER_SETTER(with_token, token)
DESK_ANSWER_SETTER(with_desktop_id, desktop_id)
DESK_ANSWER_SETTER(with_address, address)
DESK_ANSWER_SETTER(with_connection_name, connection_name)
DESK_ANSWER_SETTER(with_saved_connection, saved_connection)
#undef DESK_ANSWER_SETTER

Answer& Answer::with_saved_connection(const std::string& v, std::size_t rank) {
  // Rank is stored first, then the name is set; the connection manager takes the rank only when a
  // saved connection name is present.
  saved_connection_rank = rank;
  return with_saved_connection(v);
}

// Sets both PIN fields to the same value, giving the enter-PIN interaction a matching pair.
Answer& Answer::with_pin(const std::string& v) { return with_pins(v, v); }

Answer& Answer::with_pins(const std::string& first, const std::string& second) {
  pin = std::make_unique<std::string>(first);
  pin2 = std::make_unique<std::string>(second);
  return *this;
}

Answer& Answer::with_direct(bool v) {
  direct = std::make_unique<bool>(v);
  return *this;
}

Answer& Answer::after(int view_passes) {
  // Number of counted update passes before finishing: update() decrements before testing, so 0 or
  // 1 finishes on the first pass and after(3) on the third.
  passes = view_passes;
  return *this;
}

Answer& Answer::while_status(const std::string& text) {
  // Only consulted for Kind::kStatus answers in update(); an empty text matches any status.
  when_status = text;
  return *this;
}

Answer& Answer::once(std::function<bool()> condition) {
  // Checked on every update before the countdown; passes where it is false are not counted.
  ready = std::move(condition);
  return *this;
}

// ------------------------------------------------------------ interactions

// The part every scripted interaction shares: shown and finished flags, the
// result, and the answer armed for the current showing.
class ScriptedInteractionState {
 public:
  ScriptedInteractionState(ScriptedPreSessionView& view, Kind kind) : view(view), kind(kind) {}
  virtual ~ScriptedInteractionState() = default;
  // Writes the answer's fields into the interaction.
  virtual void apply(const Answer&) {}

  ScriptedPreSessionView& view;
  const Kind kind;
  // Set by show_interaction and cleared by hide_interaction; update() only advances shown,
  // unfinished interactions.
  bool shown = false;
  bool finished = false;
  Interaction::EResultType result = Interaction::kNone;
  // Answer for the current showing; null when none is armed, and reset once it is used.
  std::unique_ptr<Answer> armed;
  // Remaining update passes before the armed answer is applied.
  int passes_left = 0;
};

namespace {

// Joins an interaction interface with the shared state so the view can drive any interaction
// through the state it registered in get().
template <class Family>
class Scripted : public Family, public ScriptedInteractionState {
 public:
  template <class... Args>
  Scripted(ScriptedPreSessionView& view, Kind kind, Args&&... args)
      : Family(std::forward<Args>(args)...), ScriptedInteractionState(view, kind) {}

  void show_interaction() override {
    // finished is not cleared here, so update() keeps skipping a finished interaction until
    // setFinished(false) is called.
    shown = true;
    view.arm(*this);
  }
  void hide_interaction() override { shown = false; }
  Interaction::EResultType result_interaction() const override { return result; }
  bool isFinished() const override { return finished; }
  void setFinished(bool f) override { finished = f; }
  // Finishes as rejected without touching the armed answer, which arm() then keeps for the next
  // showing.
  void setRejected() override {
    result = Interaction::kRejected;
    finished = true;
  }
};

template <class Family>
class ScriptedIndicator : public Scripted<Family> {
 public:
  using Scripted<Family>::Scripted;
  // Mirrors the level and server into the presets so tests can check what the controller set; the
  // level stays kSecurityError until this is called.
  void setSecurityIndicator(SecurityIndicatorInteraction::ESecurityLevel level,
                            const std::string& server) override {
    m_level = level;
    m_server = server;
    this->view.mutable_presets().security_level = level;
    this->view.mutable_presets().security_server = server;
  }
  SecurityIndicatorInteraction::ESecurityLevel security_level() const override { return m_level; }
  std::string security_text() const override { return m_server; }

 private:
  SecurityIndicatorInteraction::ESecurityLevel m_level = SecurityIndicatorInteraction::kSecurityError;
  std::string m_server;
};

class ScriptedStatus : public Scripted<StatusInteraction> {
 public:
  using Scripted::Scripted;
  // Routed through the view, which tracks the current status used to match while_status; the
  // second argument is ignored.
  void set_my_status_text(const std::string& text, const std::string&) override { view.note_status(text); }
};

class ScriptedError : public Scripted<ErrorInteraction> {
 public:
  using Scripted::Scripted;
  void setOptions(unsigned) override {}
  // Error, info and warning text all get the same "text error" prefix, so the transcript does not
  // tell them apart.
  void setErrorMsg(const std::string& text) override { view.note("text error " + text); }
  void setInfoMsg(const std::string& text) override { view.note("text error " + text); }
  void setWarningMsg(const std::string& text) override { view.note("text error " + text); }
};

class ScriptedConnectionManager : public Scripted<ConnectionManagerInteraction> {
 public:
  using Scripted::Scripted;
  // The preset name list is rebuilt on each call; a null list leaves it empty.
  void setSavedConnections(const std::vector<SavedConnectionInfo>* connections) override {
    auto& names = view.mutable_presets().saved_connection_names;
    names.clear();
    if (connections)
      for (const auto& c : *connections) names.push_back(c.nice_name_);
  }
  std::string selectedSavedConnectionName() override { return m_selected; }
  std::size_t selectedSavedConnectionRank() override { return m_rank; }
  void display() override {}
  void apply(const Answer& a) override {
    // Only a supplied saved connection changes the selection, and it brings its rank with it.
    if (a.saved_connection) {
      m_selected = *a.saved_connection;
      m_rank = a.saved_connection_rank;
    }
  }

 private:
  std::string m_selected;
  std::size_t m_rank = 0;
};

class ScriptedBrokerUrl : public Scripted<BrokerUrlInteraction> {
 public:
  using Scripted::Scripted;
  // The chained assignment sets both the returned value and the preset.
  void setBrokerUrl(const std::string& url) override { m_url = view.mutable_presets().broker_url = url; }
  void setSavedConnections(const std::vector<SavedConnectionInfo>* connections) override {
    auto& names = view.mutable_presets().saved_connection_names;
    names.clear();
    if (connections)
      for (const auto& c : *connections) names.push_back(c.nice_name_);
  }
  void setConnectionName(const std::string& name) override {
    m_name = view.mutable_presets().connection_name = name;
  }
  void setDirectConnection(bool direct) override { m_direct = view.mutable_presets().direct = direct; }
  void enableBackButton(bool enable) override { view.mutable_presets().back_enabled = enable; }
  std::string getBrokerUrl() override { return m_url; }
  std::string getConnectionName() override { return m_name; }
  bool isDirectConnection() override { return m_direct; }
  void load_recent_servers() override {}
  void save_recent_servers() override {}
  void display() override {}
  // Fields the answer leaves null keep what the controller set, so a URL passed to setBrokerUrl is
  // returned unchanged unless the answer overrides it.
  void apply(const Answer& a) override {
    if (a.address) m_url = *a.address;
    if (a.connection_name) m_name = *a.connection_name;
    if (a.direct) m_direct = *a.direct;
  }
 private:
  std::string m_url, m_name;
  bool m_direct = false;
};

class ScriptedRsaPasscode : public ScriptedIndicator<RsaPasscodeInteraction> {
 public:
  using ScriptedIndicator::ScriptedIndicator;
  void set_readonly_username(bool on) override { view.mutable_presets().readonly_user = on; }
  std::string username() const override { return m_user; }
  void set_username(const std::string& u) override { m_user = view.mutable_presets().user = u; }
  std::string passcode() const override { return m_passcode; }
  void set_passcode(const std::string& p) override { m_passcode = p; }
  void set_widget_focus() override {}
  void apply(const Answer& a) override {
    if (a.user) m_user = *a.user;
    if (a.passcode) m_passcode = *a.passcode;
  }

 private:
  std::string m_user, m_passcode;
};

class ScriptedSmartcardPin : public ScriptedIndicator<SmartcardPinInteraction> {
 public:
  using ScriptedIndicator::ScriptedIndicator;
  std::string pin() const override { return m_pin; }
  void set_pin(const std::string& p) override { m_pin = p; }
  void set_widget_focus() override {}
  void apply(const Answer& a) override {
    if (a.pin) m_pin = *a.pin;
  }

 private:
  std::string m_pin;
};

class ScriptedWaitForNextToken : public Scripted<WaitForNextTokenInteraction> {
 public:
  using Scripted::Scripted;
  void set_widget_focus() override {}
};

class ScriptedDomainLogin : public ScriptedIndicator<DomainLoginInteraction> {
 public:
  using ScriptedIndicator::ScriptedIndicator;
  void set_readonly_username(bool r) override { view.mutable_presets().readonly_user = r; }
  std::string username() const override { return m_user; }
  void set_username(const std::string& u) override { m_user = view.mutable_presets().user = u; }
  std::string password() const override { return m_password; }
  void set_password(const std::string& p) override {
    m_password = p;
    // Presets keep only the length in angle brackets, so "secret" shows as "<6>".
    view.mutable_presets().password = "<" + std::to_string(p.size()) + ">";
  }
  std::string domain() const override { return m_domain; }
  void set_domains(const std::vector<std::string>& domains, int index) override {
    // Choices accumulate across calls: {"A"} then {"B"} gives {"A","B"}, and the index selects
    // from that whole list; an out-of-range index leaves the current domain unchanged.
    m_choices.insert(m_choices.end(), domains.begin(), domains.end());
    view.mutable_presets().domains = m_choices;
    view.mutable_presets().domain_index = index;
    if (index >= 0 && index < static_cast<int>(m_choices.size())) m_domain = m_choices[index];
  }
  int select_domain(const std::string& domain) override {
    for (std::size_t i = 0; i < m_choices.size(); ++i) {
      // An empty domain never matches, so it returns -1 without changing the selection.
      if (!domain.empty() && m_choices[i] == domain) {
        m_domain = domain;
        view.mutable_presets().selected_domain = domain;
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  void load_recent_login_details() override {}
  void set_widget_focus() override {}
  void apply(const Answer& a) override {
    if (a.user) m_user = *a.user;
    if (a.password) m_password = *a.password;
    // The answered domain is used as is, whether or not it is among the offered choices.
    if (a.domain) m_domain = *a.domain;
  }

 private:
  std::string m_user, m_password, m_domain;
  std::vector<std::string> m_choices;
};

class ScriptedCertFail : public ScriptedIndicator<CertFailInteraction> {
 public:
  using ScriptedIndicator::ScriptedIndicator;
};

class ScriptedVmList : public ScriptedIndicator<VmListInteraction> {
 public:
  using ScriptedIndicator::ScriptedIndicator;
  void set_desktop_list(const ConnectionBrokerClient::DesktopInfoList& desktops) override {
    desktop_ids.clear();
    // Only the ids are kept, both locally and in the presets.
    for (const auto& d : desktops) desktop_ids.push_back(d.id);
    view.mutable_presets().desktop_ids = desktop_ids;
  }
  void set_desktop_id(const std::string& id) override {
    m_chosen = view.mutable_presets().preselected_desktop = id;
  }
  std::string desktop_id() const override { return m_chosen; }
  void apply(const Answer& a) override {
    if (a.desktop_id) m_chosen = *a.desktop_id;
  }

 private:
  std::string m_chosen;
};

class ScriptedDisclaimer : public ScriptedIndicator<DisclaimerInteraction> {
 public:
  using ScriptedIndicator::ScriptedIndicator;
};

class ScriptedEnterPin : public Scripted<EnterPinInteraction> {
 public:
  using Scripted::Scripted;
  std::string pin1() const override { return m_pin1; }
  void set_pin1(const std::string& p) override { m_pin1 = p; }
  std::string pin2() const override { return m_pin2; }
  void set_pin2(const std::string& p) override { m_pin2 = p; }
  void set_widget_focus() override {}
  void verify_matching_PINs() override {}
  void apply(const Answer& a) override {
    if (a.pin) m_pin1 = *a.pin;
    if (a.pin2) m_pin2 = *a.pin2;
  }

 private:
  std::string m_pin1, m_pin2;
};

class ScriptedEnterToken : public Scripted<EnterTokenInteraction> {
 public:
  using Scripted::Scripted;
  std::string token() const override { return m_token; }
  void set_token(const std::string& t) override { m_token = t; }
  void set_widget_focus() override {}
  void apply(const Answer& a) override {
    if (a.token) m_token = *a.token;
  }

 private:
  std::string m_token;
};

}  // namespace

// ------------------------------------------------------------------- view

ScriptedPreSessionView::ScriptedPreSessionView() = default;
ScriptedPreSessionView::~ScriptedPreSessionView() = default;

ScriptedPreSessionView& ScriptedPreSessionView::script(Kind kind, const Answer& answer) {
  // Answers of one kind are used in the order queued, one per showing, or for status by the first
  // whose text matches.
  m_script[kind].push_back(answer);
  return *this;
}

std::size_t ScriptedPreSessionView::pending_answers(Kind kind) const {
  auto it = m_script.find(kind);
  return it == m_script.end() ? 0 : it->second.size();
}

std::vector<std::string> ScriptedPreSessionView::requests() const {
  std::vector<std::string> out;
  const std::string prefix = "request ";
  for (const auto& line : m_transcript)
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

std::vector<std::string> ScriptedPreSessionView::shown_texts() const {
  std::vector<std::string> out;
  const std::string prefix = "text ";
  for (const auto& line : m_transcript) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    // Text lines carry a kind word after "text "; everything after the next space is the message.
    const std::size_t space = line.find(' ', prefix.size());
    out.push_back(line.substr(space + 1));
  }
  return out;
}

void ScriptedPreSessionView::note_status(const std::string& text) {
  // update() compares the status answers' while_status against this latest text.
  m_current_status = text;
  m_status_texts.push_back(text);
  note("status " + text);
}

ScriptedInteractionState* ScriptedPreSessionView::state_of(Interaction* interaction) const {
  auto it = m_states.find(interaction);
  return it == m_states.end() ? nullptr : it->second;
}

void ScriptedPreSessionView::update() {
  ++m_updates;
  // The hook runs before any answer is evaluated, so it can change the script or conditions for
  // this very pass.
  if (m_hook) m_hook();
  for (auto& entry : m_states) {
    ScriptedInteractionState& s = *entry.second;
    if (!s.shown || s.finished) continue;
    // Status answers are armed here rather than on show: the first queued answer whose text is
    // empty or equals the current status is taken and the rest stay queued. With queue
    // ["Connecting", ""] and status "Authenticating", the second is taken.
    if (!s.armed && s.kind == Kind::kStatus) {
      auto& queue = m_script[Kind::kStatus];
      for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->when_status.empty() || it->when_status == m_current_status) {
          s.armed = std::make_unique<Answer>(*it);
          s.passes_left = it->passes;
          queue.erase(it);
          break;
        }
      }
    }
    if (!s.armed) continue;
    if (s.armed->ready && !s.armed->ready()) continue;
    // Decrement first, so an answer armed with one pass finishes on the first counted update.
    if (--s.passes_left > 0) continue;
    // Copied before the reset so the fields survive it; resetting lets the next showing arm a
    // fresh answer.
    const Answer answer = *s.armed;
    s.armed.reset();
    s.apply(answer);
    s.result = answer.result;
    s.finished = true;
    note(std::string("finish ") + kind_name(s.kind) + " " + result_name(answer.result));
  }
}

void ScriptedPreSessionView::reject_shown() {
  // Closes every shown, unfinished interaction as rejected; their armed answers are discarded, not
  // returned to the queue.
  for (auto& entry : m_states) {
    ScriptedInteractionState& s = *entry.second;
    if (!s.shown || s.finished) continue;
    s.armed.reset();
    s.result = Interaction::kRejected;
    s.finished = true;
    note(std::string("finish ") + kind_name(s.kind) + " rejected");
  }
}

void ScriptedPreSessionView::show(Interaction* interaction) {
  ScriptedInteractionState* s = state_of(interaction);
  // Interactions this view did not make have no state and are ignored.
  if (!s) return;
  note(std::string("show ") + kind_name(s->kind));
  interaction->show_interaction();
}

void ScriptedPreSessionView::arm(ScriptedInteractionState& s) {
  // A new showing after a finish takes the next answer of its kind; the
  // status interaction is armed by text in update().
  if (s.kind == Kind::kStatus || s.armed) return;
  // The next answer of this kind is taken when the interaction is shown, not when it is requested.
  auto& queue = m_script[s.kind];
  if (queue.empty()) {
    // A message nobody scripted is read and closed.
    if (s.kind == Kind::kError) {
      // The armed accepted answer has passes_left 1, so the next update() closes the error.
      s.armed = std::make_unique<Answer>(Interaction::kAccepted, 1);
      s.passes_left = 1;
    }
    // Other unscripted kinds stay unanswered until reshown after an answer is queued, or until
    // reject_shown.
    return;
  }
  // Copied before popping so the queue entry can be dropped.
  s.armed = std::make_unique<Answer>(queue.front());
  s.passes_left = queue.front().passes;
  queue.pop_front();
}

void ScriptedPreSessionView::dismiss(Interaction* interaction) {
  ScriptedInteractionState* s = state_of(interaction);
  if (!s) return;
  if (s->shown) note(std::string("dismiss ") + kind_name(s->kind));
  // Hiding clears shown only; finished and result stay as they were.
  interaction->hide_interaction();
}

template <class T, class... Args>
T* ScriptedPreSessionView::get(Kind kind, Args&&... args) {
  auto it = m_interactions.find(kind);
  // One interaction per kind: later requests return the same object and their constructor
  // arguments are not used.
  if (it == m_interactions.end()) {
    // Made on the first request, with that request's arguments, as a skin
    // that reuses its dialogs does.
    std::unique_ptr<T> made(new T(*this, kind, std::forward<Args>(args)...));
    // Registering the state is what lets update(), show() and dismiss() find this interaction.
    m_states[made.get()] = made.get();
    it = m_interactions.emplace(kind, std::move(made)).first;
  }
  // Each kind must always be requested with the same T, since the stored object is cast without a
  // check.
  return static_cast<T*>(it->second.get());
}

StatusInteraction* ScriptedPreSessionView::get_status_interaction() {
  return get<ScriptedStatus>(Kind::kStatus);
}

ErrorInteraction* ScriptedPreSessionView::get_error_interaction(const std::string& text,
                                                                ErrorInteraction::ErrorType kind) {
  request("get_error_interaction");
  // Every error kind is kept in order; the text is noted only when non-empty.
  m_error_kinds.push_back(kind);
  if (!text.empty()) note("text error " + text);
  return get<ScriptedError>(Kind::kError);
}

ConnectionManagerInteraction* ScriptedPreSessionView::get_connection_manager_interaction(
    std::weak_ptr<SettingsManager> settings) {
  request("get_connection_manager_interaction");
  return get<ScriptedConnectionManager>(Kind::kConnectionManager, settings);
}

BrokerUrlInteraction* ScriptedPreSessionView::get_broker_url_interaction(PreSessionController* controller) {
  request("get_broker_url_interaction");
  return get<ScriptedBrokerUrl>(Kind::kBrokerUrl, controller);
}

RsaPasscodeInteraction* ScriptedPreSessionView::get_rsa_passcode_interaction() {
  request("get_rsa_passcode_interaction");
  return get<ScriptedRsaPasscode>(Kind::kRsaPasscode);
}

Interaction* ScriptedPreSessionView::get_smartcard_cert_select_interaction(std::shared_ptr<SCard>) {
  request("get_smartcard_cert_select_interaction");
  // Only the request is recorded; no interaction is returned.
  return nullptr;
}

SmartcardPinInteraction* ScriptedPreSessionView::get_smartcard_pin_interaction(
    std::weak_ptr<SettingsManager> settings) {
  request("get_smartcard_pin_interaction");
  return get<ScriptedSmartcardPin>(Kind::kSmartcardPin, settings);
}

WaitForNextTokenInteraction* ScriptedPreSessionView::get_wait_for_next_token_interaction(
    std::weak_ptr<SettingsManager> settings) {
  request("get_wait_for_next_token_interaction");
  return get<ScriptedWaitForNextToken>(Kind::kWaitForNextToken, settings);
}

DomainLoginInteraction* ScriptedPreSessionView::get_domain_login_interaction(
    std::weak_ptr<SettingsManager> settings) {
  request("get_domain_login_interaction");
  return get<ScriptedDomainLogin>(Kind::kDomainLogin, settings);
}

CertFailInteraction* ScriptedPreSessionView::get_cert_fail_interaction(bool allow_to_continue,
                                                                       const std::string& message,
                                                                       Security::X509CertInfo,
                                                                       const std::string& host) {
  request("get_cert_fail_interaction");
  // The certificate info itself is not kept, only the continue flag, host and message.
  m_presets.cert_allow_to_continue = allow_to_continue;
  m_presets.cert_host = host;
  note("text cert_fail " + message);
  return get<ScriptedCertFail>(Kind::kCertFail);
}

VmListInteraction* ScriptedPreSessionView::get_vm_list_interaction() {
  request("get_vm_list_interaction");
  return get<ScriptedVmList>(Kind::kVmList);
}

DisclaimerInteraction* ScriptedPreSessionView::get_disclaimer_interaction(const std::string& text) {
  request("get_disclaimer_interaction");
  note("text disclaimer " + text);
  return get<ScriptedDisclaimer>(Kind::kDisclaimer);
}

EnterPinInteraction* ScriptedPreSessionView::get_enter_pin_interaction(std::weak_ptr<SettingsManager> settings) {
  request("get_enter_pin_interaction");
  return get<ScriptedEnterPin>(Kind::kEnterPin, settings);
}

EnterTokenInteraction* ScriptedPreSessionView::get_enter_token_interaction() {
  request("get_enter_token_interaction");
  return get<ScriptedEnterToken>(Kind::kEnterToken);
}

Interaction* ScriptedPreSessionView::get_password_change_interaction() {
  request("get_password_change_interaction");
  // Records the request and returns no interaction.
  return nullptr;
}

}  // namespace test_support
