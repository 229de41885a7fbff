// Carrying a call over to the UI thread, as a sent window message does.
#ifndef FERROBOX_UI_QT_UI_THREAD_H_
#define FERROBOX_UI_QT_UI_THREAD_H_

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <string>
#include <string_view>
#include <type_traits>

namespace ui::qt {

// Runs function on the application's thread and returns its result: at once when called there,
// else through a blocking queued call that the UI thread's event loop (any modal loop included)
// dispatches. Without an application, returns an empty value. The application must outlive
// every thread that calls this (the program waits for its workers before it ends).
template <class Function>
auto OnUiThread(Function function) -> decltype(function()) {
  using Result = decltype(function());
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return Result();
  if (QThread::currentThread() == application->thread()) return function();
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(application, function, Qt::BlockingQueuedConnection);
  } else {
    Result result{};
    QMetaObject::invokeMethod(
        application, [&result, &function] { result = function(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

inline std::u16string ToU16(const QString& text) { return text.toStdU16String(); }

}  // namespace ui::qt

#endif  // FERROBOX_UI_QT_UI_THREAD_H_
