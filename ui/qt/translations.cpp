/*
 * Loads a qtbase catalogue from Qt's own translations folder, one candidate locale at a time, and
 * stops at the first that loads and installs.
 */
#include "ui/qt/translations.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace ui::qt {

QString InstallQtTranslations(QCoreApplication* application, const QLocale& locale) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const QLocale& candidate : {locale, QLocale(QLocale::Chinese, QLocale::China)}) {
    // Owned by application, because an installed translator must outlive this call.
    auto* translator = new QTranslator(application);
    if (translator->load(candidate, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
        QCoreApplication::installTranslator(translator)) {
      // "qtbase_zh_CN.qm" -> "zh_CN"
      return QFileInfo(translator->filePath()).completeBaseName().section(u'_', 1);
    }
    delete translator;
  }
  return {};
}

}  // namespace ui::qt
