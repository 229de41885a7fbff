// Qt's own translations, for the texts of the standard dialogs (folder browser, save dialog and
// its overwrite question) that the program does not write itself.
#ifndef FERROBOX_UI_QT_TRANSLATIONS_H_
#define FERROBOX_UI_QT_TRANSLATIONS_H_

#include <QCoreApplication>
#include <QLocale>
#include <QString>

namespace ui::qt {

// Installs Qt's translations for locale's languages into application, or, when Qt has none for
// them, those for Simplified Chinese, the program's own language. Returns the name of the
// translation installed ("zh_CN", "de", ...), empty when none could be loaded. UI thread.
QString InstallQtTranslations(QCoreApplication* application,
                              const QLocale& locale = QLocale::system());

}  // namespace ui::qt

#endif  // FERROBOX_UI_QT_TRANSLATIONS_H_
