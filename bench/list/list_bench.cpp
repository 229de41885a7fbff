// Times the desktop program's file list on a large folder, through the Qt backend: the main
// dialog's real list control (template 129, shown on the current platform, e.g. offscreen) and
// CPluginFileList over it.
// Usage: list_bench FOLDER [RUNS]
// Prints, per step, the median over RUNS of its time on the UI thread, and the longest gap
// between two ticks of a 10 ms UI-thread timer seen over all runs of that step (painting that the
// step causes included):
//   walk           a CRecursiveFind over FOLDER alone, no list
//   scan           CPluginFileList::ScanFolder (walk and fill)
//   fill           scan minus walk
//   rows alone     the rows of the same files made from records held in memory (no walk), as
//                  the scan makes them: a cleaner figure for the fill
//   refresh        Refresh with nothing changed on disk
//   scan, walker   BeginScan, the rows taken in by a 25 ms UI-thread timer that gives each tick
//                  40 ms, as the main dialog does: the walk on a thread of its own
//   refresh, walker  BeginRefresh the same way
//   clear all      SetAllChecks(false)
//   tick all       SetAllChecks(true)
//   checked names  GetCheckedNames from a worker thread, while the UI thread dispatches
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/exclusion_rules.h"
#include "catalogue/file_texts.h"
#include "catalogue/plugin_file_list.h"
#include "catalogue/recursive_find.h"
#include "resources/resource.h"
#include "ui/qt/dialog_template.h"
#include "ui/qt/qt_dialog.h"
#include "window/window_services.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// A main dialog whose logic handles nothing: the bench drives the list itself.
class BareMainDialog : public ui::DialogLogic {
 public:
  int TemplateId() const override { return IDD_MAIN; }
  bool ProcessWindowMessage(const std::shared_ptr<ui::DialogWindow>&, const ui::DialogMessage&,
                            int*) override {
    return false;
  }
};

// Records the longest gap between ticks of a 10 ms timer on the UI thread.
class StallWatch {
 public:
  StallWatch() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const Clock::time_point now = Clock::now();
      m_longest = std::max(m_longest, now - m_last);
      m_last = now;
    });
    m_timer.start(10);
  }
  // Starts a new measurement.
  void Reset() {
    m_last = Clock::now();
    m_longest = {};
  }
  Clock::duration Longest() const { return m_longest; }

 private:
  QTimer m_timer;
  Clock::time_point m_last = Clock::now();
  Clock::duration m_longest{};
};

struct StepFigures {
  std::vector<double> times;
  double longestStall = 0;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int CountWalk(const std::u16string& folder) {
  CRecursiveFind find;
  find.Begin(folder, u"*.*");
  catalogue::FoundFile found;
  int count = 0;
  while (find.Next(&found)) ++count;
  return count;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: list_bench FOLDER [RUNS]\n");
    return 2;
  }
  const std::u16string folder = QString::fromLocal8Bit(argv[1]).toStdU16String();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

  BareMainDialog logic;
  ui::qt::QtDialog dialog(*ui::qt::FindDialogTemplate(IDD_MAIN), logic, nullptr);
  dialog.Open();
  CPluginFileList fileList;
  const std::shared_ptr<ui::ListView> list = dialog.ListViewFor(IDC_FILE_LIST);
  fileList.Init(list);
  // The records of one walk, for the rows made without walking.
  std::vector<catalogue::FoundFile> records;
  {
    CRecursiveFind find;
    find.Begin(folder, u"*.*");
    for (catalogue::FoundFile found; find.Next(&found);) records.push_back(found);
  }

  // Steps in order, each run once per round; a step's time is measured on the UI thread, its
  // stall until the event loop has gone idle again after it (paint included).
  const char* const names[] = {"walk",      "scan",         "rows alone",
                               "refresh",   "scan, walker", "refresh, walker",
                               "clear all", "tick all",     "checked names"};
  std::map<std::string, StepFigures> figures;
  int walked = 0;
  int listed = 0;
  std::size_t checkedCount = 0;
  std::atomic<bool> workerDone{false};
  std::thread worker;

  StallWatch stalls;
  int round = 0;
  std::size_t step = 0;
  std::function<void()> next;
  // Runs step `step` of round `round`, then lets the loop settle for 200 ms before the next one.
  next = [&] {
    if (step == std::size(names)) {
      step = 0;
      if (++round == runs) {
        QCoreApplication::exit(0);  // quit() would ask the dialog to close first
        return;
      }
    }
    const std::string name = names[step];
    const auto settleThen = [&, name](double seconds) {
      figures[name].times.push_back(seconds);
      std::fprintf(stderr, "round %d %s: %.3f s\n", round + 1, name.c_str(), seconds);
      QTimer::singleShot(200, [&, name] {
        figures[name].longestStall =
            std::max(figures[name].longestStall, Seconds(stalls.Longest()));
        ++step;
        next();
      });
    };
    stalls.Reset();
    const Clock::time_point start = Clock::now();
    if (name == "walk") {
      walked = CountWalk(folder);
      settleThen(Seconds(Clock::now() - start));
    } else if (name == "scan") {
      fileList.ScanFolder(folder);
      listed = list->GetItemCount();
      settleThen(Seconds(Clock::now() - start));
    } else if (name == "rows alone") {
      list->DeleteAllItems();
      for (int row = 0; row < int(records.size()); ++row) {
        list->InsertItem(row, records[row].cFileName);
        list->SetItemText(row, 1, catalogue::SizeText(records[row]));
        list->SetItemText(row, 2, catalogue::DateText(records[row]));
        list->SetItemState(row,
                           catalogue::PassesExclusionRules(records[row].cFileName)
                               ? ui::kStateChecked
                               : ui::kStateUnchecked,
                           ui::kStateImageMask);
      }
      settleThen(Seconds(Clock::now() - start));
    } else if (name == "refresh") {
      fileList.Refresh();
      settleThen(Seconds(Clock::now() - start));
    } else if (name == "scan, walker" || name == "refresh, walker") {
      if (name == "scan, walker") {
        fileList.BeginScan(folder);
      } else {
        fileList.BeginRefresh();
      }
      auto* tick = new QTimer;
      QObject::connect(tick, &QTimer::timeout, [&, tick, start, settleThen] {
        if (!fileList.ContinueWalk(std::chrono::milliseconds(40))) return;
        tick->stop();
        tick->deleteLater();
        settleThen(Seconds(Clock::now() - start));
      });
      tick->start(25);
    } else if (name == "clear all") {
      fileList.SetAllChecks(false);
      settleThen(Seconds(Clock::now() - start));
    } else if (name == "tick all") {
      fileList.SetAllChecks(true);
      settleThen(Seconds(Clock::now() - start));
    } else {
      workerDone = false;
      worker = std::thread([&] {
        catalogue::FileNameList checked;
        fileList.GetCheckedNames(&checked);
        checkedCount = checked.size();
        workerDone = true;
      });
      // The UI thread keeps dispatching (and answering the worker) while it waits.
      auto* poll = new QTimer;
      QObject::connect(poll, &QTimer::timeout, [&, poll, start, settleThen] {
        if (!workerDone) return;
        poll->stop();
        poll->deleteLater();
        worker.join();
        settleThen(Seconds(Clock::now() - start));
      });
      poll->start(1);
    }
  };
  QTimer::singleShot(0, next);
  application.exec();

  std::printf("folder: %s\nfiles walked: %d, rows listed: %d, checked names: %zu, runs: %d\n",
              argv[1], walked, listed, checkedCount, runs);
  std::printf("%-16s %10s %12s\n", "step", "median s", "longest stall s");
  for (const char* name : names) {
    const StepFigures& figure = figures[name];
    std::printf("%-16s %10.3f %12.3f\n", name, Median(figure.times), figure.longestStall);
    if (std::string(name) == "scan") {
      std::vector<double> fills;
      const std::vector<double>& walks = figures["walk"].times;
      for (std::size_t i = 0; i < figure.times.size() && i < walks.size(); ++i) {
        fills.push_back(figure.times[i] - walks[i]);
      }
      std::printf("%-16s %10.3f %12s\n", "fill", Median(fills), "-");
    }
  }
  return 0;
}
