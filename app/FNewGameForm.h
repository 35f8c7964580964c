// TNewGameForm: the new game dialog. The user composes the list of up to four players,
// each a player library loaded from a file, and sets the map size, the ants per anthill
// and the game's duration; the dialog keeps the last choices in the settings file and,
// after OK, builds the game options and hands its players over.
//
// The main window uses it once per New game: construct it with itself as owner, exec();
// after OK, CreateOptions (none: stop; else adopt its food initializer), then loads the
// game's own players from PlayerFiles() as PlayerOptions() say; destroy it, which
// releases the players of the list. (TakePlayer hands over a player of the list
// instead, loaded as the options said when its entry was added.)
//
// Whether players run in host processes of their own is the check box
// isolateCheckBox ("Игроки в отдельных процессах", stored as "isolate"), the time a call
// may take the field callTimeoutUpDown (milliseconds, stored as "callTimeout"), both in
// section "settings".
//
// Parts keep their designed names. Each number field is one QSpinBox that is edit and
// up-down at once: sizeUpDown, antsPerHillUpDown and durationUpDown, labelled by
// sizeLabel, antsPerHillLabel and durationLabel.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/ActionUpdater.h"
#include "sim/Game.h"
#include "sim/PlayerOptions.h"

class QFileDialog;

namespace Ui {
class TNewGameForm;
}

namespace zv {

class TPlayer;

class TNewGameForm : public QDialog {
  Q_OBJECT

 public:
  // The most entries the list holds.
  static constexpr int32_t kMaxPlayers = 4;

  // Builds the dialog, centred on Owner (may be null), and loads the stored settings
  // and players (LoadSettings); a stored player that fails to load is reported in a
  // message box and left out.
  explicit TNewGameForm(QWidget* Owner = nullptr);
  // Releases every player still in the list (one never taken over by a game).
  ~TNewGameForm() override;

  // New options for the current numbers, owned by the caller. Their FoodInitializer is
  // a new fractal food initializer for the map size, which the caller takes over as
  // well (the options only point at it): adopt it into its own owner at once and keep
  // it until the game has started. An even map size gives none, after the message
  // "Размер игрового поля должен быть нечётным.".
  std::unique_ptr<TGameOptions> CreateOptions();

  // The number of entries in the list; taking a player over does not change it.
  int32_t PlayerCount() const;
  // The player of entry Index (0 is the top), still owned by the list. Raises
  // EListError outside 0 .. PlayerCount() - 1; an entry whose player was taken fails
  // an assertion.
  TPlayer& GetPlayer(int32_t Index) const;
  // Hands the player of entry Index over to the caller (for the game); the entry stays
  // in the list without a player. Raises like GetPlayer.
  std::unique_ptr<TPlayer> TakePlayer(int32_t Index);

  // The file of each entry's player, in list order.
  std::vector<std::string> PlayerFiles() const;
  // How the game's players are loaded: isolated as isolateCheckBox says, with the call
  // limit of callTimeoutUpDown; the other limits keep their defaults, and OutputPrefix
  // is left empty for the caller.
  TPlayerOptions PlayerOptions() const;

  // The current numbers of sizeUpDown, antsPerHillUpDown and durationUpDown.
  int32_t MapSize() const;
  int32_t AntsPerHill() const;
  int32_t Duration() const;

  // Puts the stored numbers into the fields (defaults 31, 20, 400; a number out of a
  // field's range is brought to the nearest end of the range), the stored isolation
  // (default 1: checked) and call limit (default 1000 ms) and adds the stored
  // players 0 .. count - 1 (count at most 4) whose files exist. Without a "players"
  // section at all (a first start) the sample players beside the program stand in.
  void LoadSettings();
  // Stores the numbers, the isolation and the call limit, the count of entries and the
  // path of each entry's player, and
  // removes the player keys from count up to 4. A file that cannot be written raises
  // EInOutError.
  void SaveSettings();
  // Loads the player library at Path (as PlayerOptions say now) and appends its entry
  // "<name> (<path>)". A library
  // that fails to load, or a full list, is reported in a message box and nothing is
  // added. Returns whether the entry was added.
  bool AddPlayerFile(const QString& Path);
  // Removes entry Index and releases its player (which unloads the library). Raises
  // EListError outside the list.
  void DeletePlayer(int32_t Index);
  // Adds the chosen Files in order as the add action does after its file dialog: once
  // the list is full, "Игроков не может быть более четырёх." is shown once and the
  // remaining files are ignored.
  void AddPlayerFiles(const QStringList& Files);

 private:
  // Handlers of the designed parts.
  void FormCreate();
  void AddPlayerActionExecute();
  void delPlayerActionExecute();
  void moveUpActionExecute();
  void moveDownActionExecute();
  void okButtonClick();
  void addPlayerActionUpdate();
  void delPlayerActionUpdate();
  void moveUpActionUpdate();
  void moveDownActionUpdate();

  // Exchanges entries A and B, texts, players and selection together.
  void ExchangeEntries(int A, int B);
  QWidget* MessageParent();

  std::unique_ptr<Ui::TNewGameForm> Ui_;
  // The player of each entry, in list order; this list owns them.
  std::vector<std::unique_ptr<TPlayer>> Players_;
  // Created on the first add, so it remembers the folder last browsed.
  QFileDialog* OpenDialog = nullptr;
  // Last, so the rules stop before the parts they look at are gone.
  TActionUpdater Updater_;
};

}  // namespace zv
