/*
 * Implements the screen-free dialog rules as functions on Qt strings and small structs. Each takes
 * the widgets' state as values and returns what to show, so the dialogs only copy the answer back
 * to their widgets.
 */
#include "dialog_rules.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>

namespace dialog_rules {

// Only the current entry is compared with the edit text. Example: entries [a, b], current 1 and
// edit text c give [c, a, b] with current 0; edit text b leaves the choices as they are.
AddressChoices commit_edit(AddressChoices choices) {
  const QString text = choices.edit_text;
  if (text.isEmpty()) return choices;
  const bool has_current = choices.current >= 0 && choices.current < choices.entries.size();
  if (has_current && choices.entries.at(choices.current) == text) return choices;
  choices.entries.prepend(text);
  choices.current = 0;
  return choices;
}

QStringList list_to_store(const AddressChoices& committed) {
  QStringList out;
  const int current = committed.current;
  // Example: entries [x, empty, y] with current 2 give [y, x].
  if (current >= 0 && current < committed.entries.size() && !committed.entries.at(current).isEmpty())
    out << committed.entries.at(current);
  for (int i = 0; i < committed.entries.size(); ++i) {
    if (i == current || committed.entries.at(i).isEmpty()) continue;
    out << committed.entries.at(i);
  }
  return out;
}

Focus login_focus(bool user_name_empty, bool password_empty, int domain_count) {
  if (user_name_empty) return Focus::user_name;
  if (password_empty) return Focus::secret;
  return domain_count > 0 ? Focus::buttons : Focus::domain;
}

Focus passcode_focus(bool user_name_empty, bool passcode_empty) {
  if (user_name_empty) return Focus::user_name;
  if (passcode_empty) return Focus::secret;
  return Focus::buttons;
}

Focus new_pin_focus(bool first_pin_empty) {
  return first_pin_empty ? Focus::secret : Focus::buttons;
}

Focus token_focus(bool token_empty) {
  return token_empty ? Focus::secret : Focus::unchanged;
}

Focus smartcard_pin_focus(bool pin_empty) {
  return pin_empty ? Focus::secret : Focus::buttons;
}

PinCheck check_pins(const QString& pin1, const QString& pin2) {
  // Example: 12 and 12 give no mismatch and OK enabled; two empty texts give neither; 1 and 12
  // give the mismatch only.
  if (pin1 != pin2) return {true, false};
  return {false, !pin1.isEmpty()};
}

QString remove_all_spaces(const QString& text) {
  QString out = text;
  out.remove(QLatin1Char(' '));
  return out;
}

QString add_spaces(const QString& text, int n) {
  if (n < 1) return text;
  QString out;
  // Each piece is followed by one space, the last one included: ABCDEFGH with n 4 gives "ABCD EFGH
  // ".
  out.reserve(text.size() + text.size() / n + 1);
  for (int i = 0; i < text.size(); i += n) {
    out += text.mid(i, n);
    out += QLatin1Char(' ');
  }
  return out;
}

QString format_fingerprint(const QString& text) {
  return add_spaces(remove_all_spaces(text), 4);
}

QString capitalise_first(const QString& text) {
  if (text.isEmpty()) return text;
  return text.left(1).toUpper() + text.mid(1);
}

Disclaimer prepare_disclaimer(const QString& text) {
  if (!Qt::mightBeRichText(text)) return {text, false};

  static const QSet<QString> kept = {"p", "br", "b", "strong", "i", "em", "u", "ul", "ol", "li",
                                     "h1", "h2", "h3", "h4", "h5", "h6", "hr", "center", "div",
                                     "span", "blockquote", "pre", "tt", "code", "small", "big",
                                     "sub", "sup"};
  static const QSet<QString> dropped_with_content = {"script", "style", "head", "title"};
  // There are three alternatives: a comment; a tag with its optional slash in group 1 and its name
  // in group 2; or any other complete angle-bracket run, which leaves group 2 empty.
  static const QRegularExpression tag(
      QStringLiteral("<!--.*?-->|<(/?)\\s*([A-Za-z][A-Za-z0-9]*)\\b[^>]*>|<[^>]*>"),
      QRegularExpression::DotMatchesEverythingOption);

  QString out;
  int pos = 0;
  QString skipping;  // inside an element whose content is dropped
  // Text between tags keeps its entities; a '<' that opens no complete tag
  // is escaped so that it cannot start one.
  auto text_between = [&text](int from, int to) {
    return text.mid(from, to - from).replace(QLatin1Char('<'), QLatin1String("&lt;"));
  };
  auto it = tag.globalMatch(text);
  // Each match first copies the text before it, unless inside a dropped element. A known tag is
  // then rebuilt in lower case without its attributes, so <P class=x>Hi</p> becomes <p>Hi</p>.
  while (it.hasNext()) {
    const auto m = it.next();
    if (skipping.isEmpty()) out += text_between(pos, m.capturedStart());
    pos = m.capturedEnd();
    const QString name = m.captured(2).toLower();
    const bool closing = !m.captured(1).isEmpty();
    if (!skipping.isEmpty()) {
      // Only a closing tag of the same name ends the skip. An unclosed script element, for
      // instance, drops the rest of the text.
      if (closing && name == skipping) skipping.clear();
      continue;
    }
    if (name.isEmpty()) continue;  // a comment, a declaration or a stray '<'
    if (dropped_with_content.contains(name)) {
      // A self-closed element such as <script/> has no content, so it starts no skip.
      if (!closing && !m.captured(0).endsWith(QLatin1String("/>"))) skipping = name;
      continue;
    }
    if (kept.contains(name)) out += closing ? "</" + name + ">" : "<" + name + ">";
  }
  if (skipping.isEmpty()) out += text_between(pos, text.size());
  return {out, true};
}

}  // namespace dialog_rules
