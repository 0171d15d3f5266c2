// A dialog or page that the user finishes. The pre-session flow never blocks
// inside one: it shows the interaction, pumps until isFinished() turns true,
// then reads the result and the entered values.
#pragma once

#include <string>

class Interaction {
 public:
  // How the user finished an interaction. The numbers are fixed: the run
  // loops, the controllers and both skins compare against them.
  enum EResultType {
    kNone = 0,         // not finished, or closed without a decision
    kRejected = 1,     // cancel, quit, dialog rejected, main window closed
    kAccepted = 2,     // OK, next, connect, dialog accepted
    kBack = 3,         // the page's back action
    kAlternative = 4,  // new connection (saved connections), reset desktop (desktop list)
  };

  Interaction() = default;
  virtual ~Interaction() = default;

  // Makes the dialog or page visible and returns at once.
  virtual void show_interaction() = 0;
  virtual void hide_interaction() = 0;
  // Meaningful only while isFinished() is true.
  virtual EResultType result_interaction() const = 0;
  // No interaction replaces this.
  virtual void set_result_interaction(EResultType result);
  virtual bool isFinished() const = 0;
  // The run loops clear the flag before each showing; implementations set it
  // when the user acts.
  virtual void setFinished(bool finished) = 0;
  // Interactions that can be closed from outside (the declarative pages, when
  // the main window closes) record kRejected and finish; the base ignores it.
  virtual void setRejected();

  // The text translated in the context "QWidget", as UTF-8; unchanged when the
  // installed catalogues have no translation (or no application exists).
  static std::string translate(const char* text);

 private:
  Interaction(const Interaction&) = delete;
  Interaction& operator=(const Interaction&) = delete;
};
