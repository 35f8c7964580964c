// The replay page: what it holds (self-contained, data escaped) and, in a real browser
// (Debian's Chromium, headless, driven by tests/web/browser.py), that it draws what render
// draws, cell for cell, that its keys and fragment work, that it fits the window and
// zooms, and that player names stay text.
#include <unistd.h>

#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "log/Log.h"
#include "web/BrowserSupport.h"
#include "web/ReplayPage.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class ReplayPageTest : public ::testing::Test {
 protected:
  ReplayPageTest() { fs::create_directories(Dir); }
  ~ReplayPageTest() override { fs::remove_all(Dir); }

  int Cli(const std::vector<std::string>& Args) {
    Out.str("");
    Err.str("");
    return RunCli(Args, Out, Err);
  }

  // A game of the sample players; raiders bite, so stunned ants and dropped food occur.
  std::string PlaySamples(int Size, int Ants, int Turns) {
    const std::string Bin = std::getenv("ZUVIRAN_BIN");
    const std::string Log = (Dir / "game.log").string();
    EXPECT_EQ(Cli({"play", "--size", std::to_string(Size), "--ants", std::to_string(Ants),
                   "--turns", std::to_string(Turns), "--log", Log, Bin + "/raider.so",
                   Bin + "/forager.so", Bin + "/walker.so", Bin + "/raider.so"}),
              0)
        << Err.str();
    return Log;
  }

  std::string Page(const std::string& Log, int CellSize, const std::string& Name = "game.html") {
    const std::string Path = (Dir / Name).string();
    EXPECT_EQ(Cli({"html", Log, "-o", Path, "--cell-size", std::to_string(CellSize)}), 0)
        << Err.str();
    return Path;
  }

  QImage Render(const std::string& Log, int Turn, int CellSize, bool Debug) {
    const std::string Png = (Dir / "render.png").string();
    std::vector<std::string> Args = {
        "render", Log, "--turn", std::to_string(Turn), "--cell-size", std::to_string(CellSize),
        "-o",     Png};
    if (Debug) Args.push_back("--debug");
    EXPECT_EQ(Cli(Args), 0) << Err.str();
    return QImage(QString::fromStdString(Png)).convertToFormat(QImage::Format_RGB32);
  }

  fs::path Dir = fs::temp_directory_path() / ("zuviran-web-" + std::to_string(getpid()));
  std::ostringstream Out, Err;
};

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary | std::ios::ate);
  std::string Text(static_cast<size_t>(std::max<std::streamoff>(0, In.tellg())), '\0');
  In.seekg(0);
  In.read(Text.data(), static_cast<std::streamsize>(Text.size()));
  return Text;
}

// Names no page may read as markup or script.
const std::vector<std::string> kNastyNames = {
    "</script><script>window.zvInjected = 1</script>",
    "<img src=x onerror=\"window.zvInjected = 2\">",
    "Муравей \"кавычки\" & 'апостроф' ✓ 蟻",
    "<!-- --> ]]> \\u003c/script> <b>жирный</b>",
};

std::string NastyLog() {
  std::string Text = "InitMap 9\r\nAddFood 4 4 3\r\n";
  const char* const Corners[] = {"0 0", "8 8", "8 0", "0 8"};
  for (size_t i = 0; i < kNastyNames.size(); ++i) {
    std::string Escaped;
    for (const char c : kNastyNames[i]) {
      if (c == '"' || c == '\\') Escaped += '\\';
      Escaped += c;
    }
    Text += std::string("AddHill ") + Corners[i] + " \"" + Escaped + "\"\r\n";
  }
  Text += "EndTurn\r\nAddAnt 0 0 0\r\nM 0 R\r\nEndTurn\r\nEndGame\r\n";
  return Text;
}

// A log may add any number of hills; the page shows the four colonies a game can have and
// says once that the log holds more, its newborns still standing where the log puts them.
TEST_F(ReplayPageTest, ThePageShowsAtMostFourColoniesAndSaysSo) {
  const struct {
    int Hills;
    int Shown;
    bool Note;
  } Cases[] = {{1, 1, false}, {4, 4, false}, {5, 4, true}, {20000, 4, true}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Hills);
    std::string Text = "InitMap 11\r\n";
    for (int i = 0; i < c.Hills; ++i)
      Text += "AddHill " + std::to_string(i % 11) + " 3 \"h" + std::to_string(i) + "\"\r\n";
    Text += "EndTurn\r\nAddAnt " + std::to_string((c.Hills - 1) % 11) + " 3 " +
            std::to_string(c.Hills - 1) + "\r\nEndTurn\r\nEndGame\r\n";
    TLog Log;
    Log.LoadFromText(Text);
    const nlohmann::json Meta = PageMeta(MakeReplayPage(Log, 8));
    EXPECT_EQ(Meta["colonies"], c.Shown);
    EXPECT_EQ(Meta["standings"].size(), static_cast<size_t>(c.Shown));
    EXPECT_EQ(Meta.contains("note"), c.Note);
    if (c.Note) {
      EXPECT_EQ(Meta["note"], "В логе муравейников: " + std::to_string(c.Hills) +
                                  ", а в игре их не больше четырёх: показаны первые четыре.");
    }
  }
}

TEST_F(ReplayPageTest, PageHoldsEverythingAndNoNameAsMarkup) {
  TLog Log;
  Log.LoadFromText(NastyLog());
  const std::string Page = MakeReplayPage(Log, 8);
  // Nothing outside the page is asked for (the data, names included, is no reference).
  const std::string Open = "id=\"zv-meta\">";
  const size_t DataBegin = Page.find(Open) + Open.size();
  const std::string Markup =
      Page.substr(0, DataBegin) + Page.substr(Page.find("</script>", DataBegin));
  for (const char* Reference : {"http:", "https:", "src=", "href=", "@import", "url("}) {
    SCOPED_TRACE(Reference);
    EXPECT_EQ(Markup.find(Reference), std::string::npos);
  }
  // Three scripts: the data as JSON, the data as base64, the code; no name opens another.
  size_t Scripts = 0;
  for (size_t At = Page.find("<script"); At != std::string::npos; At = Page.find("<script", At + 1))
    ++Scripts;
  EXPECT_EQ(Scripts, 3u);
  for (const std::string& Name : kNastyNames) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(Page.find(Name), std::string::npos);
  }
  EXPECT_EQ(Page.find("<b>"), std::string::npos);
  EXPECT_EQ(Page.find("<img"), std::string::npos);
}

TEST_F(ReplayPageTest, BadInputIsRefusedWithAMessage) {
  std::ofstream(Dir / "bad.log", std::ios::binary) << "InitMap 5\r\nFoo 1\r\n";
  std::ofstream(Dir / "empty.log", std::ios::binary) << "";
  std::ofstream(Dir / "nomap.log", std::ios::binary) << "EndTurn\r\n";
  struct Case {
    std::vector<std::string> Args;
    int Code;
    const char* Message;
  };
  const std::string Target = (Dir / "out.html").string();
  const Case Cases[] = {
      {{"html", (Dir / "bad.log").string(), "-o", Target},
       1,
       "Ошибка при загрузке лога в строке 2"},
      {{"html", (Dir / "empty.log").string(), "-o", Target},
       1,
       "пуст: в нём нет ни одного события"},
      {{"html", (Dir / "nomap.log").string(), "-o", Target}, 1, "В логе нет карты"},
      {{"html", (Dir / "missing.log").string(), "-o", Target}, 1, "missing.log"},
      {{"html", (Dir / "bad.log").string(), "-o", Target, "--cell-size", "1"}, 2, "от 2 до 32"},
      {{"html", (Dir / "bad.log").string()}, 2, "--output"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Args[1]);
    EXPECT_EQ(Cli(c.Args), c.Code);
    EXPECT_NE(Err.str().find(c.Message), std::string::npos) << Err.str();
    EXPECT_FALSE(fs::exists(Target));
  }
}

TEST_F(ReplayPageTest, ReadsACompressedLog) {
  const std::string Log = PlaySamples(11, 4, 30);
  ASSERT_EQ(std::system(("gzip -k -9 '" + Log + "'").c_str()), 0);
  const std::string Plain = ReadFile(Page(Log, 6, "plain.html"));
  const std::string Packed = ReadFile(Page(Log + ".gz", 6, "packed.html"));
  EXPECT_FALSE(Plain.empty());
  EXPECT_EQ(Plain, Packed);
}

// ---- In the browser.

// Every cell's centre, and every pixel of the map area, of the page's canvas equal render's.
void ExpectSamePicture(const QImage& Page, const QImage& Render, int Size, int CellSize, int Left,
                       int Top) {
  ASSERT_EQ(Page.size(), Render.size());
  int Centres = 0;
  for (int y = 0; y < Size; ++y)
    for (int x = 0; x < Size; ++x) {
      const int px = Left + x * CellSize + (CellSize - 1) / 2;
      const int py = Top + y * CellSize + (CellSize - 1) / 2;
      if (Page.pixel(px, py) != Render.pixel(px, py)) {
        if (++Centres <= 5)
          ADD_FAILURE() << "cell (" << x << ", " << y << "): page " << std::hex
                        << Page.pixel(px, py) << ", render " << Render.pixel(px, py);
      }
    }
  EXPECT_EQ(Centres, 0);
  int Pixels = 0;
  for (int y = Top - 1; y <= Top + Size * CellSize; ++y)
    for (int x = Left - 1; x <= Left + Size * CellSize; ++x)
      if (Page.pixel(x, y) != Render.pixel(x, y)) ++Pixels;
  EXPECT_EQ(Pixels, 0) << "pixels of the map and its frame that differ";
}

TEST_F(ReplayPageTest, BrowserDrawsWhatRenderDrawsAtEveryTestedTurn) {
  const int Turns = 240;
  const std::string Log = PlaySamples(25, 12, Turns);
  struct Case {
    int CellSize;
    bool Debug;
    std::vector<int> Turns;
  };
  const Case Cases[] = {{8, false, {0, 1, 2, 37, 99, 100, 173, Turns}},
                        {5, false, {60, Turns}},
                        {3, false, {120}},
                        {2, false, {Turns}},
                        {32, true, {77}},
                        {8, true, {0, 1, 51, 150, Turns}}};
  for (const Case& c : Cases) {
    SCOPED_TRACE("cell size " + std::to_string(c.CellSize) + (c.Debug ? ", debug" : ""));
    const std::string Html = Page(Log, c.CellSize);
    const nlohmann::json Meta = PageMeta(ReadFile(Html));
    nlohmann::json Steps = nlohmann::json::array();
    for (const int t : c.Turns) {
      Steps.push_back({{"open", FileUrl(Html) + "#t=" + std::to_string(t)}});
      if (c.Debug) Steps.push_back({{"debug", true}});
      Steps.push_back({{"canvas", (Dir / ("page" + std::to_string(t) + ".png")).string()}});
    }
    const TBrowserRun Run = RunBrowser(Steps, Dir);
    if (Run.Skipped) GTEST_SKIP() << Run.Message;
    ASSERT_TRUE(Run.Ok) << Run.Message;
    for (const int t : c.Turns) {
      SCOPED_TRACE("turn " + std::to_string(t));
      const QImage Shown =
          QImage(QString::fromStdString((Dir / ("page" + std::to_string(t) + ".png")).string()))
              .convertToFormat(QImage::Format_RGB32);
      ExpectSamePicture(Shown, Render(Log, t, c.CellSize, c.Debug), Meta["size"], c.CellSize,
                        Meta["left"], Meta["top"]);
    }
  }
}

// Logs no engine writes but the view draws all the same: an ant moving twice in a turn,
// smell marks in the set-up and two in one turn, a carried food dropped by a bite, a
// stunned ant whose cross stays on the kept picture after the stun wore off (until debug
// mode draws it afresh); with kBadCells also six hills (the sixth has no colour: no label,
// its ants are not drawn) and negative food, cells the view's drawing stops at.
const char* const kBadFood = "AddFood 1 1 -3\r\n";
const char* const kBadHill = "AddHill 0 3 \"f\"\r\n";
const char* const kOddLog =
    "InitMap 7\r\nAddFood 3 3 2\r\n@FOOD@AddFood 5 5 7\r\n"
    "AddHill 0 0 \"a\"\r\nAddHill 6 6 \"b\"\r\nAddHill 6 0 \"c\"\r\nAddHill 0 6 \"d\"\r\n"
    "AddHill 3 0 \"e\"\r\n@HILL@AddAnt 6 0 2\r\nS 0 9\r\nEndTurn\r\n"
    "AddAnt 0 0 0\r\nAddAnt 6 6 1\r\nAddAnt 0 3 5\r\nM 1 R\r\nM 2 L\r\nM 3 R\r\nEndTurn\r\n"
    "M 1 D\r\nS 1 5\r\nM 1 R\r\nS 1 6\r\nM 2 U\r\nS 3 7\r\nEndTurn\r\n"
    "M 1 R\r\nM 1 D\r\nM 1 D\r\nG 1\r\nM 1 U\r\nM 2 U\r\nM 2 U\r\nM 2 U\r\nM 2 L\r\n"
    "EndTurn\r\nB 2 L\r\nG 0\r\nP 0\r\nEndTurn\r\n"
    "EndTurn\r\nEndTurn\r\nEndTurn\r\nEndTurn\r\nEndTurn\r\nEndTurn\r\nEndTurn\r\n"
    "EndTurn\r\nEndTurn\r\nEndTurn\r\nM 2 R\r\nEndTurn\r\nEndTurn\r\nEndGame\r\n";

TEST_F(ReplayPageTest, BrowserDrawsOddLogsAsRenderDoesAtEveryTurn) {
  // The view's debug rebuild that stops at a cell it cannot draw also stops its turn
  // counter, and the page does not follow a world that differs by mode: the cells it
  // cannot draw are compared without debug mode only.
  for (const bool Debug : {false, true})
    for (const bool Bad : {false, true}) {
      if (Debug && Bad) continue;
      SCOPED_TRACE(std::string(Debug ? "debug" : "plain") + (Bad ? ", cells not drawn" : ""));
      std::string Text = kOddLog;
      Text.replace(Text.find("@FOOD@"), 6, Bad ? kBadFood : "");
      Text.replace(Text.find("@HILL@"), 6, Bad ? kBadHill : "");
      std::ofstream(Dir / "odd.log", std::ios::binary) << Text;
      const std::string Log = (Dir / "odd.log").string();
      const std::string Html = Page(Log, 9);
      const nlohmann::json Meta = PageMeta(ReadFile(Html));
      const int Turns = Meta["turns"];
      ASSERT_EQ(Turns, 17);
      nlohmann::json Steps = {{{"open", FileUrl(Html)}}, {{"debug", Debug}}};
      for (int t = 0; t <= Turns; ++t) {
        Steps.push_back(
            {{"read", "seek"}, {"js", "window.zuviran.seek(" + std::to_string(t) + ")"}});
        Steps.push_back({{"canvas", (Dir / ("odd" + std::to_string(t) + ".png")).string()}});
      }
      const TBrowserRun Run = RunBrowser(Steps, Dir);
      if (Run.Skipped) GTEST_SKIP() << Run.Message;
      ASSERT_TRUE(Run.Ok) << Run.Message;
      for (int t = 0; t <= Turns; ++t) {
        SCOPED_TRACE("turn " + std::to_string(t));
        const QImage Shown =
            QImage(QString::fromStdString((Dir / ("odd" + std::to_string(t) + ".png")).string()))
                .convertToFormat(QImage::Format_RGB32);
        ExpectSamePicture(Shown, Render(Log, t, 9, Debug), 7, 9, Meta["left"], Meta["top"]);
      }
    }
}

TEST_F(ReplayPageTest, KeysAndFragmentMoveTheCounter) {
  const std::string Html = Page(PlaySamples(15, 5, 40), 8);
  const nlohmann::json Steps = {
      {{"open", FileUrl(Html) + "#t=10"}},
      {{"read", "counter"}, {"js", "document.getElementById('zv-counter').textContent"}},
      {{"key", "ArrowRight"}},
      {{"key", "ArrowLeft"}},
      {{"key", "ArrowLeft"}},
      {{"read", "url"}, {"js", "location.hash"}},
      {{"key", "End"}},
      {{"read", "standings"}, {"js", "!document.getElementById('zv-standings-box').hidden"}},
      {{"key", "Home"}},
      {{"read", "standings"}, {"js", "!document.getElementById('zv-standings-box').hidden"}},
      {{"open", FileUrl(Html) + "#t=999"}},
      {{"read", "counter"}, {"js", "document.getElementById('zv-counter').textContent"}},
      {{"open", FileUrl(Html) + "#t=5"}},
      {{"key", " "}},
      {{"read", "playing"}, {"js", "document.getElementById('zv-play').textContent"}},
      {{"wait", 0.5}},
      {{"key", " "}},
      {{"read", "playing"}, {"js", "document.getElementById('zv-play').textContent"}},
  };
  const TBrowserRun Run = RunBrowser(Steps, Dir);
  if (Run.Skipped) GTEST_SKIP() << Run.Message;
  ASSERT_TRUE(Run.Ok) << Run.Message;
  const nlohmann::json& r = Run.Results;
  EXPECT_EQ(r[1]["counter"], "Ход 10 из 40");
  EXPECT_EQ(r[2]["counter"], "Ход 11 из 40");
  EXPECT_EQ(r[3]["counter"], "Ход 10 из 40");
  EXPECT_EQ(r[4]["counter"], "Ход 9 из 40");
  EXPECT_EQ(r[5]["url"], "#t=9");  // a paused page can be linked where it stands
  EXPECT_EQ(r[6]["counter"], "Ход 40 из 40");
  EXPECT_EQ(r[7]["standings"], true);
  EXPECT_EQ(r[8]["counter"], "Ход 0 из 40");
  EXPECT_EQ(r[9]["standings"], false);
  EXPECT_EQ(r[11]["counter"], "Ход 40 из 40");  // past the end: the last turn
  EXPECT_EQ(r[14]["playing"], "||");
  EXPECT_EQ(r[17]["playing"], "▶");
  // Half a second at ten turns a second, from turn 5.
  EXPECT_GT(std::stoi(r[16]["counter"].get<std::string>().substr(std::string("Ход ").size())), 5);
}

// Where the page shows the map and its labels in the window: the viewport's size, the
// scale the picture is shown at, each label's box in the viewport, and how far the page
// reaches (it scrolls where that is more than the viewport).
const char* const kWhereShown = R"((() => {
  const meta = JSON.parse(document.getElementById('zv-meta').textContent);
  const c = document.getElementById('zv-map'), r = c.getBoundingClientRect(), k = r.width / c.width;
  return { inner: [innerWidth, innerHeight], scale: k,
           reach: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
           labels: meta.hills.filter((h) => h.label).map((h) =>
             [r.left + h.label[0] * k, r.top + h.label[1] * k, r.left + h.label[2] * k,
              r.top + h.label[3] * k]) };
})())";

// Whether every label of Shown lies inside its viewport, and the page does not scroll.
::testing::AssertionResult AllInside(const nlohmann::json& Shown, size_t Labels) {
  if (Shown["labels"].size() != Labels)
    return ::testing::AssertionFailure() << Shown["labels"].size() << " labels in " << Shown;
  const double Width = Shown["inner"][0], Height = Shown["inner"][1];
  for (const nlohmann::json& Box : Shown["labels"])
    if (Box[0] < 0 || Box[1] < 0 || Box[2] > Width || Box[3] > Height)
      return ::testing::AssertionFailure() << "label " << Box << " outside " << Shown["inner"];
  if (Shown["reach"][0] > Width || Shown["reach"][1] > Height)
    return ::testing::AssertionFailure() << "the page scrolls: " << Shown;
  return ::testing::AssertionSuccess();
}

TEST_F(ReplayPageTest, TheMapFitsTheWindowWithItsFourLabelsAndZooms) {
  const std::string Large = Page(PlaySamples(99, 5, 10), 8, "large.html");
  const std::string Small = Page(PlaySamples(11, 5, 10), 8, "small.html");
  const nlohmann::json Where = {{"read", "shown"}, {"js", kWhereShown}};
  const nlohmann::json Steps = {
      {{"window", {1366, 768}}},
      {{"open", FileUrl(Large)}},
      Where,
      {{"read", "zoom"}, {"js", "document.getElementById('zv-zoom').value"}},
      {{"read", "scale"}, {"js", "window.zuviran.zoom(1)"}},
      Where,
      {{"key", "+"}},
      {{"read", "scale"}, {"js", "window.zuviran.scale()"}},
      {{"key", "-"}},
      {{"key", "-"}},
      {{"read", "scale"}, {"js", "window.zuviran.scale()"}},
      {{"read", "scale"}, {"js", "window.zuviran.zoom('fit')"}},
      {{"window", {640, 480}}},
      Where,
      {{"window", {1366, 768}}},
      {{"open", FileUrl(Small)}},
      Where,
  };
  const TBrowserRun Run = RunBrowser(Steps, Dir);
  if (Run.Skipped) GTEST_SKIP() << Run.Message;
  ASSERT_TRUE(Run.Ok) << Run.Message;
  const nlohmann::json& r = Run.Results;
  ASSERT_EQ(r.size(), Steps.size());
  const nlohmann::json& Fitted = r[2]["shown"];
  EXPECT_TRUE(AllInside(Fitted, 4));
  EXPECT_LT(Fitted["scale"], 1.0);  // smaller than drawn, to stand whole in the window
  EXPECT_EQ(r[3]["zoom"], "fit");
  // At its own size the picture runs off the window, which then scrolls to it.
  EXPECT_EQ(r[4]["scale"], 1.0);
  EXPECT_EQ(r[5]["shown"]["scale"], 1.0);
  EXPECT_FALSE(AllInside(r[5]["shown"], 4));
  EXPECT_EQ(r[7]["scale"], 1.5);
  EXPECT_EQ(r[10]["scale"], 0.75);
  // Fitting again follows the window as it changes.
  EXPECT_TRUE(AllInside(r[13]["shown"], 4));
  EXPECT_LT(r[13]["shown"]["scale"], Fitted["scale"]);
  // A small map is shown larger than drawn, whole.
  EXPECT_TRUE(AllInside(r[16]["shown"], 4));
  EXPECT_GT(r[16]["shown"]["scale"], 2.0);
}

// A game an error stopped: its page says why it ends early and marks the last turn.
TEST_F(ReplayPageTest, AStoppedGameIsMarkedStopped) {
  const std::string Bin = std::getenv("ZUVIRAN_BIN");
  const std::string Log = (Dir / "stopped.log").string();
  ASSERT_EQ(Cli({"play", "--size", "11", "--turns", "40", "--log", Log,
                 std::string(std::getenv("ZUVIRAN_TEST_PLAYERS")) + "/action_code10.so",
                 Bin + "/walker.so"}),
            1);
  const std::string Html = Page(Log, 8, "stopped.html");
  const int Turns = PageMeta(ReadFile(Html))["turns"];
  ASSERT_LT(Turns, 40);
  const nlohmann::json Steps = {
      {{"open", FileUrl(Html)}},
      {{"read", "why"}, {"js", "document.getElementById('zv-stopped').textContent"}},
      {{"key", "End"}},
      {{"read", "counter"}, {"js", "document.getElementById('zv-counter').textContent"}},
      {{"key", "Home"}},
      {{"read", "counter"}, {"js", "document.getElementById('zv-counter').textContent"}},
  };
  const TBrowserRun Run = RunBrowser(Steps, Dir);
  if (Run.Skipped) GTEST_SKIP() << Run.Message;
  ASSERT_TRUE(Run.Ok) << Run.Message;
  const nlohmann::json& r = Run.Results;
  const std::string T = std::to_string(Turns);
  EXPECT_EQ(r[1]["why"].get<std::string>().rfind(
                "Игра остановлена ошибкой после хода " + T + ": Игрок 1 (action_code10", 0),
            0u)
      << r[1]["why"];
  EXPECT_EQ(r[3]["counter"], "Ход " + T + " из " + T + " (игра остановлена)");
  EXPECT_EQ(r[5]["counter"], "Ход 0 из " + T);
}

TEST_F(ReplayPageTest, NamesWithMarkupAndQuotesAreShownAsText) {
  std::ofstream(Dir / "nasty.log", std::ios::binary) << NastyLog();
  const std::string Html = Page((Dir / "nasty.log").string(), 8);
  const nlohmann::json Steps = {
      {{"open", FileUrl(Html)}},
      {{"read", "legend"},
       {"js",
        "Array.from(document.querySelectorAll('#zv-legend tbody tr'))"
        ".map(r => r.cells[1].textContent)"}},
      {{"read", "injected"}, {"js", "window.zvInjected === undefined ? 0 : window.zvInjected"}},
      {{"read", "elements"}, {"js", "document.querySelectorAll('b, img, script').length"}},
      {{"read", "state"}, {"js", "document.body.dataset.state"}},
  };
  const TBrowserRun Run = RunBrowser(Steps, Dir);
  if (Run.Skipped) GTEST_SKIP() << Run.Message;
  ASSERT_TRUE(Run.Ok) << Run.Message;
  EXPECT_EQ(Run.Results[0]["state"], "ready");
  EXPECT_EQ(Run.Results[1]["legend"], nlohmann::json(kNastyNames));
  EXPECT_EQ(Run.Results[2]["injected"], 0);
  EXPECT_EQ(Run.Results[3]["elements"], 3);
  EXPECT_EQ(Run.Results[4]["state"], "ready");
}

}  // namespace
}  // namespace zv
