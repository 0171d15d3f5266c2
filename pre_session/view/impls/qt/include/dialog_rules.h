// The rules of the widget dialogs that need no screen: the recent-servers
// list, the focus choices, the PIN match, the certificate texts and the
// disclaimer's formatting. The dialogs apply them to their widgets; the tests
// check them as tables.
#pragma once

#include <QString>
#include <QStringList>

namespace dialog_rules {

// --- Recent servers --------------------------------------------------------
// The address combo box as the user left it: its entries, the current entry
// (-1 for none) and the text of its edit field.
struct AddressChoices {
  QStringList entries;
  int current = -1;
  QString edit_text;
};

// Puts an edited address at the top: a non-empty edit text that differs
// (case-sensitively) from the current entry is inserted at position 0 and
// made current. With no entry current, a non-empty text is inserted as well,
// so the first address typed into an empty list is kept.
AddressChoices commit_edit(AddressChoices choices);

// The list to store: the current entry first, then the others from the top;
// empty texts are left out. The settings keep the first five.
QStringList list_to_store(const AddressChoices& committed);

// --- Focus -------------------------------------------------------------------
enum class Focus { user_name, secret, second_secret, domain, buttons, unchanged };

// Domain login: an empty user name, else an empty password, else the buttons
// when the domain list has entries, else the domain field.
Focus login_focus(bool user_name_empty, bool password_empty, int domain_count);
// SecurID user name and passcode: the same without the domain.
Focus passcode_focus(bool user_name_empty, bool passcode_empty);
// New PIN: the first PIN field when it is empty, else the buttons.
Focus new_pin_focus(bool first_pin_empty);
// Next token: the token field when empty; otherwise the focus stays.
Focus token_focus(bool token_empty);
// Smart-card PIN: the PIN field when empty, else the buttons.
Focus smartcard_pin_focus(bool pin_empty);

// --- New PIN -----------------------------------------------------------------
struct PinCheck {
  bool mismatch_shown;
  bool ok_enabled;
};
// Texts that differ (byte-wise) show the mismatch and disable OK; equal texts
// hide it and enable OK unless both are empty.
PinCheck check_pins(const QString& pin1, const QString& pin2);

// --- Certificate texts -------------------------------------------------------
QString remove_all_spaces(const QString& text);
// Pieces of n characters, each followed by one space (n < 1 gives the text).
QString add_spaces(const QString& text, int n);
// A fingerprint as shown: spaces removed, then blocks of four.
QString format_fingerprint(const QString& text);
// The first character in upper case, the rest unchanged.
QString capitalise_first(const QString& text);

// --- Disclaimer --------------------------------------------------------------
// The broker's disclaimer as the dialog shows it. Plain text stays plain
// (is_rich false). Text that looks like markup keeps only simple formatting
// tags without attributes (paragraphs, line breaks, bold, italic, underline,
// lists, headings); every other tag is dropped with its attributes, and the
// contents of script, style, head and title elements are dropped too, so
// nothing is loaded from anywhere and no link can be followed.
struct Disclaimer {
  QString text;
  bool is_rich;
};
Disclaimer prepare_disclaimer(const QString& text);

}  // namespace dialog_rules
