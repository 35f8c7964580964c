// Вид → Запахи, in debug mode: the smells of all colonies as the debug drawing shows them,
// or one colony's smell at a time as a translucent heat layer over the view. Whose mark a
// cell holds comes from the log: a mirror of its own follows the view's turn and notes
// the colony of every ant that marks a cell.
#pragma once

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace zv {

class TActionUpdater;
class TLog;
class TSmellOwners;
class TWorldMirror;
class TWorldView;

// The heat layer of one colony, a transparent child over the view that paints whenever
// the view does, at the place where the view puts its buffer.
class TSmellOverlay : public QWidget {
 public:
  // CurrentLog gives the log the view replays (nullptr: none). View is the parent.
  TSmellOverlay(TWorldView* View, std::function<const TLog*()> CurrentLog);
  ~TSmellOverlay() override;

  // The colony shown (a hill index), or -1 for none (the overlay is hidden).
  int32_t Hill() const { return Hill_; }
  void SetHill(int32_t Hill);
  // The layer of the last paint (the view's buffer size); null when nothing was shown.
  const QImage& Layer() const { return Layer_; }
  // Brings the owners up to the view's turn and makes the layer, as a paint does.
  void Refresh();
  // The turns between the copies of the owners (and of the world they follow) kept for
  // the way back: a view going back starts again from the copy before its turn.
  static constexpr int32_t kKeyframeStride = 250;
  void SetKeyframeStride(int32_t Turns) { Stride_ = Turns; }
  std::size_t KeyframeCount() const { return Keyframes_.size(); }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Follow();
  void Start(const TLog* Log);
  struct TKeyframe;

  TWorldView* View_;
  std::function<const TLog*()> CurrentLog_;
  int32_t Hill_ = -1;
  const TLog* Log_ = nullptr;  // the log the owners follow
  int32_t Applied_ = 0;        // its events applied so far
  std::unique_ptr<TWorldMirror> Mirror_;
  std::unique_ptr<TSmellOwners> Owners_;
  QImage Layer_;
  int32_t Stride_ = kKeyframeStride;
  std::vector<std::unique_ptr<TKeyframe>> Keyframes_;  // by turn, ascending
};

// Adds the submenu Запахи to Menu when View is in debug mode: "Все колонии" (checked at
// first) and "Колония 1" to "Колония 4", each enabled while the view's world has that
// hill. Choosing a colony turns the view's own smell drawing off and shows that colony's
// layer; "Все колонии" turns it on again. The menu owns its actions and the view the
// overlay; View and Updater must outlive them. Returns the overlay, or nullptr outside
// debug mode.
TSmellOverlay* AddSmellMenu(QMenu* Menu, TActionUpdater& Updater,
                            std::function<const TLog*()> CurrentLog, TWorldView* View);

}  // namespace zv
