// The locale choice and the translation catalogues of a skin's application
// object, with their log lines.
#pragma once

#include <QLocale>
#include <string>

class QCoreApplication;
class QTranslator;

// The locale to use: the system locale, unless the argument is non-empty,
// differs from the system locale's name and is a (case-sensitive) prefix of
// the name of some locale Qt knows; the first such locale, in Qt's order,
// then becomes the default locale.
QLocale choose_locale(const std::string& requested);

// Loads ":/localization/desk_client_<name>" into app_translator and
// ":/localization/qt_<name>" into qt_translator with QTranslator's standard
// fall-backs (de_DE finds de), and installs each one that loaded.
void install_translations(QCoreApplication& app, QTranslator& app_translator,
                          QTranslator& qt_translator, const QLocale& locale);
