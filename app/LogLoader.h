// TLogLoader: loads a saved log for Show log on a thread of its own, together with the
// timeline of its turns and the log's sidecar (its failures and notes, read at once), so
// the window stays responsive and can show how far the load has come. A load that is no longer
// wanted is cancelled: it stops at its next piece of the file or its next turn, and what it had
// loaded is freed on its own thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>

namespace zv {

class TGameMeta;
class TLog;
class TNoteBook;
class TTimeline;

class TLogLoader : public QThread {
  Q_OBJECT

 public:
  // The loads of Path once started; Path is opened as the log file, read and parsed.
  explicit TLogLoader(QString Path);
  // Waits for the thread (after cancelling it when it still runs).
  ~TLogLoader() override;

  const QString& Path() const { return Path_; }
  // Starts the load on its own thread; where the system starts no thread (a process
  // limit), loads on the calling thread instead and returns true once done: the
  // finished notification then never comes.
  bool Launch();
  // Asks the load to stop; safe from any thread.
  void Cancel() { Cancel_.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return Cancel_.load(std::memory_order_relaxed); }
  // How far the load has come, 0 to 1000 (reading the file up to 800, the turns after).
  int32_t Progress() const { return Progress_.load(std::memory_order_relaxed); }

  // Once the thread has finished: the error that stopped the load (its own text; empty
  // when it loaded or was cancelled), and the loaded log and its timeline, handed over
  // to the caller (none after a failure or a cancel). The timeline refers to the log.
  const QString& Error() const { return Error_; }
  std::unique_ptr<TLog> TakeLog();
  std::unique_ptr<TTimeline> TakeTimeline();
  // Once the log has loaded: its sidecar's game and failures (empty when there is no
  // sidecar or it cannot be read) and its notes (empty as well, or when only they cannot
  // be read), and what the user is to be told of the sidecar, in Russian, in order (a
  // sidecar cut short, one that cannot be read, notes that cannot be read; none when
  // all is well). The log replays whatever the sidecar held.
  std::unique_ptr<TGameMeta> TakeMeta();
  std::unique_ptr<TNoteBook> TakeNotes();
  const QStringList& MetaWarnings() const { return MetaWarnings_; }

 protected:
  void run() override;

 private:
  // Reads the sidecar of the log at Path into Meta_, Notes_ and MetaWarnings_.
  void LoadSidecar_(const std::string& Path);

  QString Path_;
  std::atomic<bool> Cancel_{false};
  std::atomic<int32_t> Progress_{0};
  QString Error_;
  std::unique_ptr<TLog> Log_;
  std::unique_ptr<TTimeline> Timeline_;
  std::unique_ptr<TGameMeta> Meta_;
  std::unique_ptr<TNoteBook> Notes_;
  QStringList MetaWarnings_;
};

}  // namespace zv
